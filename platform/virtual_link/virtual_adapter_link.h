// The library's end of the wire to a virtual adapter process: an open device
// that answers report requests and delivers input reports, like hidraw.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/linux/linux_hid_device.h"
#include "platform/hid/report_read.h"
#include "platform/linux/unique_fd.h"
#include "platform/virtual_link/virtual_link_protocol.h"

namespace zav::platform {

class VirtualAdapterLink {
public:
    // Connects and reads the adapter's greeting. Null when nothing listens,
    // the peer is another user, or the adapter is held by another program.
    static std::unique_ptr<VirtualAdapterLink> Open(const std::string& socketPath);

    const virtual_link::Hello& Info() const { return hello_; }
    // Readable when input may have arrived; with input already held here it
    // need not be, so take input before waiting on it.
    int PollFd() const { return socket_.Get(); }

    bool GetFeature(std::uint8_t* buffer, std::uint32_t length);
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length);
    bool WriteOutput(const std::uint8_t* buffer, std::uint32_t length);
    // An output report whose answer is waited for at most `timeoutMs` (and
    // never past the reply deadline). An adapter that does not answer in
    // time keeps the link: its answer is passed over when it comes.
    WaitResult WriteOutputWithin(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t timeoutMs);
    bool GetInputReport(std::uint8_t* buffer, std::uint32_t length);
    // Discards every input report queued so far, here and in the adapter.
    bool Flush();
    // Takes the oldest input report into `report` (zero-padded or cut to
    // `length`), waiting up to `timeoutMs` for one to arrive.
    ReportRead TakeInput(std::uint8_t* report, std::uint32_t length, int timeoutMs);

    // Input reports this end holds, like hidraw's per-file queue.
    static constexpr std::uint32_t kQueueDepth = kHidrawQueueDepth;

private:
    explicit VirtualAdapterLink(UniqueFd socket);
    using Clock = std::chrono::steady_clock;
    enum class Answer { Reply, Refused, TimedOut, Failed };

    bool Request(virtual_link::MessageType type, const std::uint8_t* payload, std::uint32_t length,
                 std::uint8_t* answer, std::uint32_t answerLength);
    // Sends one whole message, as soon as the socket takes it and by
    // `deadline`; false on time-out (nothing sent) or failure.
    bool Send(virtual_link::MessageType type, const std::uint8_t* payload, std::uint32_t length,
              Clock::time_point deadline, bool& timedOut);
    // Waits for the answer to the request sent last, queueing input that
    // comes first and passing over answers to requests given up on.
    Answer Await(Clock::time_point deadline, std::uint8_t* answer, std::uint32_t answerLength);
    // An answer nobody waits for: one owed to a request given up on (true),
    // or a fault.
    bool OwedAnswer();

    // Reads one message, waiting until `deadline` at most; false on time-out
    // or failure.
    bool Receive(Clock::time_point deadline, bool& timedOut);
    void Queue(const virtual_link::Message& input);
    void Fail();

    UniqueFd socket_;
    virtual_link::Hello hello_;
    virtual_link::MessageReader reader_;
    std::uint8_t stream_[4096];
    std::size_t streamBegin_ = 0;
    std::size_t streamEnd_ = 0;
    std::uint8_t outgoing_[virtual_link::kHeaderSize + virtual_link::kMaxPayload];
    std::vector<std::uint8_t> queue_;  // kQueueDepth reports of the input length
    std::uint32_t queueHead_ = 0;
    std::uint32_t queueCount_ = 0;
    std::uint32_t answersOwed_ = 0;  // to requests given up on
    bool failed_ = false;
};

}  // namespace zav::platform
