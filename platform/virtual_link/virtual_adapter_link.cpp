/*
 * Carries report requests and input reports over one stream socket. A request goes out through
 * Send, and Await then reads messages with Receive until the answer comes; input reports met on
 * the way go into a ring, which TakeInput empties. Answers are matched to requests by order alone,
 * so answersOwed_ counts those given up on and OwedAnswer drops them as they arrive. Fail closes
 * the socket for good: a link never reconnects, and a new one must be opened.
 */
#include "platform/virtual_link/virtual_adapter_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zav::platform {
namespace vl = virtual_link;
namespace {

// A virtual adapter answers a request at once; this only bounds a hung one.
// It is one deadline for the whole request: input that arrives meanwhile
// does not extend it. An output report waits the caller's write time-out,
// at most this.
constexpr std::chrono::milliseconds kReplyTimeout{1000};

// The kernel supplies the peer's user, not the peer itself. If it cannot be read, the answer is
// no.
bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

}  // namespace

VirtualAdapterLink::VirtualAdapterLink(UniqueFd socket) : socket_(std::move(socket)) {}

std::unique_ptr<VirtualAdapterLink> VirtualAdapterLink::Open(const std::string& socketPath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its NUL, which the copy below includes: a 108-byte sun_path
    // takes at most 107 characters.
    if (socketPath.size() >= sizeof address.sun_path) return nullptr;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid() || connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !SameUser(socket.Get())) {
        return nullptr;
    }
    std::unique_ptr<VirtualAdapterLink> link(new VirtualAdapterLink(std::move(socket)));
    bool timedOut = false;
    // The greeting must come before anything else. Its report length sizes the ring and each copy
    // into it, so zero or more than a message can carry is refused here, once for all later use.
    if (!link->Receive(Clock::now() + kReplyTimeout, timedOut) || !vl::DecodeHello(link->reader_.Current(), link->hello_) ||
        link->hello_.inputReportLength == 0 || link->hello_.inputReportLength > vl::kMaxPayload) {
        return nullptr;
    }
    // One flat block: at 64 bytes a report, slot 3 starts at byte 192.
    link->queue_.assign(std::size_t{kQueueDepth} * link->hello_.inputReportLength, 0);
    return link;
}

bool VirtualAdapterLink::GetFeature(std::uint8_t* buffer, std::uint32_t length) {
    // The same buffer can serve both ways because Send encodes the request into outgoing_ before
    // the answer is copied over it. The answer must be exactly `length` bytes.
    return Request(vl::MessageType::GetFeature, buffer, length, buffer, length);
}

bool VirtualAdapterLink::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    return Request(vl::MessageType::SetFeature, buffer, length, nullptr, 0);
}

bool VirtualAdapterLink::WriteOutput(const std::uint8_t* buffer, std::uint32_t length) {
    return Request(vl::MessageType::Output, buffer, length, nullptr, 0);
}

bool VirtualAdapterLink::GetInputReport(std::uint8_t* buffer, std::uint32_t length) {
    return Request(vl::MessageType::GetInput, buffer, length, buffer, length);
}

bool VirtualAdapterLink::Flush() {
    // Inputs that arrive before the reply were queued before the flush.
    const bool ok = Request(vl::MessageType::Flush, nullptr, 0, nullptr, 0);
    // Emptied only after the request, as Await may have queued more meanwhile, and even if it
    // failed. Input that follows the reply in stream_ is kept for later.
    queueHead_ = 0;
    queueCount_ = 0;
    return ok;
}

ReportRead VirtualAdapterLink::TakeInput(std::uint8_t* report, std::uint32_t length, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The ring is looked at before failed_, so reports received before the adapter went away are
    // still handed out. With a time-out of 0, input already waiting in the socket is still found.
    while (queueCount_ == 0) {
        if (failed_) return ReportRead::Failed;
        bool timedOut = false;
        if (!Receive(deadline, timedOut)) {
            return timedOut ? ReportRead::Empty : ReportRead::Failed;
        }
        if (OwedAnswer()) continue;
        if (reader_.Current().type != vl::MessageType::Input) {
            Fail();  // a reply nobody asked for
            return ReportRead::Failed;
        }
        Queue(reader_.Current());
    }
    const std::uint32_t size = hello_.inputReportLength;
    const std::uint8_t* oldest = queue_.data() + std::size_t{queueHead_} * size;
    const std::uint32_t copied = std::min(length, size);
    std::memcpy(report, oldest, copied);
    std::memset(report + copied, 0, length - copied);
    queueHead_ = (queueHead_ + 1) % kQueueDepth;
    --queueCount_;
    return ReportRead::Report;
}

WaitResult VirtualAdapterLink::WriteOutputWithin(const std::uint8_t* buffer, std::uint32_t length,
                                                 std::uint32_t timeoutMs) {
    if (failed_) return WaitResult::Failed;
    // A time-out of 5000 ms becomes 1000 ms, one of 20 ms stays.
    const Clock::duration wait = std::min<Clock::duration>(std::chrono::milliseconds(timeoutMs), kReplyTimeout);
    const Clock::time_point deadline = Clock::now() + wait;
    bool timedOut = false;
    // A time-out here means that not a byte went out, so no answer is owed.
    if (!Send(vl::MessageType::Output, buffer, length, deadline, timedOut)) {
        return timedOut ? WaitResult::TimedOut : WaitResult::Failed;
    }
    switch (Await(deadline, nullptr, 0)) {
        case Answer::Reply: return WaitResult::Signalled;
        case Answer::TimedOut:
            // A stopped adapter answers once it runs again.
            ++answersOwed_;
            return WaitResult::TimedOut;
        case Answer::Refused:
        case Answer::Failed: break;
    }
    return WaitResult::Failed;
}

bool VirtualAdapterLink::Request(vl::MessageType type, const std::uint8_t* payload, std::uint32_t length,
                                 std::uint8_t* answer, std::uint32_t answerLength) {
    if (failed_) return false;
    const Clock::time_point deadline = Clock::now() + kReplyTimeout;
    bool timedOut = false;
    if (!Send(type, payload, length, deadline, timedOut)) {
        // Unlike in WriteOutputWithin, a time-out ends the link. A refusal only fails this request
        // and leaves the link open.
        if (timedOut) Fail();
        return false;
    }
    const Answer got = Await(deadline, answer, answerLength);
    if (got == Answer::TimedOut) Fail();
    return got == Answer::Reply;
}

bool VirtualAdapterLink::Send(vl::MessageType type, const std::uint8_t* payload, std::uint32_t length,
                              Clock::time_point deadline, bool& timedOut) {
    timedOut = false;
    const std::size_t size = vl::Encode(type, payload, length, outgoing_);
    if (size == 0) return false;
    for (std::size_t sent = 0; sent < size;) {
        // A stopped adapter stops reading: once its socket is full a plain
        // send would wait for good.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{socket_.Get(), POLLOUT, 0};
        // Clamped at 0 because poll takes a negative time-out as "wait for ever"; a deadline
        // already past still gets one look at the socket.
        const int ready = poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        // Only before the first byte is a time-out harmless. With 10 of 70 bytes sent, the adapter
        // would read the next message as the missing 60, so that case falls through to Fail.
        if (ready == 0 && sent == 0) {
            timedOut = true;
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // process. The socket may take only part of the message; the loop sends the rest.
        const ssize_t n = ready > 0 ? send(socket_.Get(), outgoing_ + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT) : -1;
        if (n < 0 && ready > 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            Fail();  // gone, or half a message that cannot be taken back
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

VirtualAdapterLink::Answer VirtualAdapterLink::Await(Clock::time_point deadline, std::uint8_t* answer,
                                                     std::uint32_t answerLength) {
    for (;;) {
        bool timedOut = false;
        if (!Receive(deadline, timedOut)) return timedOut ? Answer::TimedOut : Answer::Failed;
        const vl::Message& message = reader_.Current();
        // Comes before the switch, or a late answer would be taken for the one to this request.
        if (OwedAnswer()) continue;
        switch (message.type) {
            case vl::MessageType::Input: Queue(message); break;
            case vl::MessageType::Refused: return Answer::Refused;
            case vl::MessageType::Reply:
                if (answer != nullptr) {
                    // A reply of another length means that the two ends disagree, so the link is
                    // closed before anything is copied into the caller's buffer.
                    if (message.length != answerLength) {
                        Fail();
                        return Answer::Failed;
                    }
                    std::memcpy(answer, message.payload.data(), answerLength);
                }
                return Answer::Reply;
            default: Fail(); return Answer::Failed;
        }
    }
}

bool VirtualAdapterLink::OwedAnswer() {
    const vl::MessageType type = reader_.Current().type;
    if (answersOwed_ == 0 || (type != vl::MessageType::Reply && type != vl::MessageType::Refused)) return false;
    --answersOwed_;
    return true;
}

bool VirtualAdapterLink::Receive(Clock::time_point deadline, bool& timedOut) {
    timedOut = false;
    for (;;) {
        // Bytes already read come first, since poll would not report them. If one recv brings 200
        // bytes and the first message takes 70, the next call goes on at byte 70 without touching
        // the socket.
        while (streamBegin_ < streamEnd_) {
            std::size_t used = 0;
            const auto status = reader_.Feed(stream_ + streamBegin_, streamEnd_ - streamBegin_, used);
            streamBegin_ += used;
            if (status == vl::MessageReader::Status::Ready) return true;
            if (status == vl::MessageReader::Status::Malformed) {
                Fail();
                return false;
            }
        }
        if (failed_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{socket_.Get(), POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            timedOut = true;
            return false;
        }
        const ssize_t got = ready > 0 ? recv(socket_.Get(), stream_, sizeof stream_, 0) : -1;
        if (got <= 0) {
            Fail();  // the adapter went away: unplugged
            return false;
        }
        // The loop above has used up the whole buffer, so it can be filled from the start. A
        // message cut off at its end continues in reader_, even across a time-out.
        streamBegin_ = 0;
        streamEnd_ = static_cast<std::size_t>(got);
    }
}

void VirtualAdapterLink::Queue(const vl::Message& input) {
    // A full queue drops new reports, as hidraw does.
    if (queueCount_ == kQueueDepth) return;
    const std::uint32_t size = hello_.inputReportLength;
    // The first free slot, wrapping round: with a depth of 8, head 6 and count 3 give slot 1.
    std::uint8_t* slot = queue_.data() + std::size_t{(queueHead_ + queueCount_) % kQueueDepth} * size;
    const std::uint32_t copied = std::min<std::uint32_t>(input.length, size);
    std::memcpy(slot, input.payload.data(), copied);
    // Slots are reused, so a short report is padded with zeros or the tail of an older one would
    // show through.
    std::memset(slot + copied, 0, size - copied);
    ++queueCount_;
}

// Leaves the ring alone, so reports already queued can still be taken.
void VirtualAdapterLink::Fail() {
    failed_ = true;
    socket_.Reset();
}

}  // namespace zav::platform
