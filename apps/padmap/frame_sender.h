// The adapter link on a thread of its own, so that the input loop never waits
// on the adapter (a connect to a silent adapter takes over a second, a send
// up to its 200 ms echo time-out). The loop posts states to a small mailbox:
// of the period's frames only the newest two wait (the older ones not yet
// sent are dropped, and one equal to the last waiting adds nothing), but a
// state an input change made is sent, in order, so that a button pressed
// and released between two sends still reaches the console. While the
// adapter is away only the newest state waits: a connect leaves the console
// neutral, and what it needs then is the state as it is now.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter_link.h"

namespace zav::padmap {

enum class FrameKind : std::uint8_t {
    Period,  // the period's frame: only the newest two wait
    Change,  // an input changed the state: kept while the link is up
};

// What the status line shows of the link.
struct SenderFigures {
    double framesPerSecond = 0.0;  // confirmed over the last second
    std::chrono::microseconds roundTrip{0};
    std::int32_t status = STATUS_NOT_CONNECTED;
    std::uint64_t confirmed = 0;
    std::uint64_t failed = 0;
};

class FrameSender {
public:
    explicit FrameSender(AdapterCalls calls = {});
    // Closes when not closed yet.
    ~FrameSender();
    FrameSender(const FrameSender&) = delete;
    FrameSender& operator=(const FrameSender&) = delete;

    // Never waits on the adapter.
    void Post(const Xbox360InputState& state, FrameKind kind);

    // Drops what is still waiting, leaves the console with everything
    // released (connecting once if the adapter is away) and disconnects.
    // Waits for the call in progress and that last connect and send (the
    // library's own time-outs bound them). Whether the released state was
    // confirmed.
    bool Close();

    // The link's messages since the last call, for the loop to print.
    std::vector<std::string> TakeMessages();
    SenderFigures Figures();

private:
    struct Pending {
        Xbox360InputState state;
        FrameKind kind;
    };

    void Run();
    // After a failed or impossible send: a change goes out again once the
    // link is back, unless a newer state already waits.
    void PutBack(const Pending& pending);
    // The mailbox is full: drops the oldest state whose presses the one
    // after it (or next, for the last) still holds.
    void MakeRoom(const Xbox360InputState& next);

    AdapterLink link_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> pending_;
    bool closing_ = false;
    bool leftReleased_ = false;
    // The last send failed or found the adapter away, until one is confirmed.
    bool linkDown_ = false;
    std::vector<std::string> messages_;
    std::deque<Clock::time_point> confirmedTimes_;
    SenderFigures figures_;
    std::thread thread_;
};

}  // namespace zav::padmap
