// Lets go of the held devices when padmap's loop stops coming back for their
// events (its thread stalled, its terminal paused): a held keyboard must not
// be lost to the desktop for longer than that, as Windows passes input on
// when a hook does not answer in time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "input_source.h"

namespace zav::padmap {

class GrabWatchdog {
public:
    using Release = std::function<void(int fd)>;

    // release lets go of one device (EVIOCGRAB 0 unless a test says otherwise).
    explicit GrabWatchdog(std::chrono::milliseconds limit, Release release = {});
    ~GrabWatchdog();
    GrabWatchdog(const GrabWatchdog&) = delete;
    GrabWatchdog& operator=(const GrabWatchdog&) = delete;

    // The loop waits for events: it serves the devices. Those the watchdog
    // let go of since the loop last served them and that were not held again
    // meanwhile (the loop may take one again while still away).
    std::vector<int> Serving();
    // The loop went off to do its work; it must be back within the limit.
    void Away();

    void Held(int fd);
    void Released(int fd);

private:
    void Run();

    std::chrono::milliseconds limit_;
    Release release_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> held_;
    bool away_ = false;
    Clock::time_point awaySince_{};
    std::vector<int> letGo_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zav::padmap
