/*
 * Binds a Unix stream socket, accepts a single client at a time and passes its requests to the
 * adapter model. Listen must succeed before Serve is called in a loop. Each Serve round waits in
 * poll, takes a newcomer, reads the client's bytes and lastly sends input that has fallen due.
 * Bytes go from ReadClient through the message reader to Handle and HandleRequest, whose answers
 * come back through Send. A failed read or write, or a broken message, ends in DropClient, which
 * frees the place and leaves the model as it is.
 */
#include "adapter_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/virtual_link/socket_name.h"

namespace zav::virtual_adapter {
namespace vl = platform::virtual_link;
namespace {

// A client that stops reading must not stall the adapter for long.
constexpr int kSendTimeoutMs = 1000;
// How long a new connection waits for the held one's last requests to be
// served: far below the second a program waits for its greeting, and far
// above what a program that just closed can have left unread.
constexpr auto kHeldDrainLimit = std::chrono::milliseconds(250);

using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so that setting the system time neither shortens nor stretches the
// hold on delayed input.
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// The terminating zero must fit too: on Linux sun_path has 108 bytes, so a path of 107 passes and
// one of 108 is refused rather than cut.
bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The kernel supplies the peer's user id, the peer cannot state it itself. If it cannot be read,
// the peer counts as a stranger.
bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// Whether something answers on the socket at `path`.
bool SomeoneListens(const sockaddr_un& address) {
    // This is a real connection, so a running adapter sees a program that connects and leaves at
    // once.
    platform::UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe.Valid() &&
           connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

AdapterServer::AdapterServer(adapter::AdapterModel& model, std::string name)
    : model_(model), name_(std::move(name)) {}

// The socket file is removed only if this object bound it. After a failed Listen the path may
// belong to another running adapter, whose socket must stay.
AdapterServer::~AdapterServer() {
    client_.Reset();
    listener_.Reset();
    if (ownsSocket_) unlink(socketPath_.c_str());
}

std::string AdapterServer::Listen() {
    const std::string directory = vl::RuntimeDirectory(true);
    if (directory.empty()) {
        return "no private runtime directory: $XDG_RUNTIME_DIR is unset or unsafe, and /tmp/zav-" +
               std::to_string(geteuid()) + " could not be made ours with mode 0700";
    }
    if (!name_.empty() && !vl::IsValidAdapterName(name_)) return "bad adapter name '" + name_ + "'";
    socketPath_ = vl::SocketPath(directory, name_);
    sockaddr_un address{};
    if (!FillAddress(socketPath_, address)) return "socket path too long: " + socketPath_;

    // lstat does not follow links, so a symbolic link at this path is reported as "not a socket"
    // and left alone.
    struct stat existing {};
    if (lstat(socketPath_.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            return socketPath_ + " exists and is not a socket; remove it if it is not needed";
        }
        if (SomeoneListens(address)) return "another virtual adapter is already running at " + socketPath_;
        unlink(socketPath_.c_str());  // left behind by one that was killed
    }

    // Non-blocking, so that accept4 returns at once if the waiting connection has gone between
    // poll and accept.
    listener_.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_.Valid()) return std::string("socket: ") + std::strerror(errno);
    // bind creates the file with the rights the umask leaves, here none for group and others. The
    // umask belongs to the whole process, so it is put back before the result is looked at.
    const mode_t previous = umask(077);
    const int bound = bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    umask(previous);
    if (bound != 0) return "bind " + socketPath_ + ": " + std::strerror(errno);
    // Set before listen, so that the destructor also removes the file when listen fails.
    ownsSocket_ = true;
    if (listen(listener_.Get(), 4) != 0) return std::string("listen: ") + std::strerror(errno);
    return {};
}

void AdapterServer::Serve(int timeoutMs) {
    pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {client_.Get(), POLLIN, 0}};
    const nfds_t count = client_.Valid() ? 2 : 1;
    if (poll(fds, count, PollTimeout(timeoutMs)) > 0) {
        if (fds[0].revents & POLLIN) Accept();
        // Any event counts, since a hang-up or error is noticed by reading. Accept may have put a
        // new client in place of the polled one; the non-blocking recv then finds nothing yet and
        // keeps it.
        if (count == 2 && fds[1].revents != 0) ReadClient();
    }
    // Runs after a timeout as well, because the poll may have been cut short just for this input.
    SendDueInput();
}

int AdapterServer::PollTimeout(int timeoutMs) {
    const std::uint64_t now = NowMs();
    model_.SetTime(now);
    const std::optional<std::uint64_t> held = model_.HeldUntil();
    if (!client_.Valid() || !held) return timeoutMs;
    // With input due at 5010, now at 5000 and a timeout of 33, the poll waits 10 ms.
    return static_cast<int>(std::min<std::uint64_t>(*held - now, static_cast<std::uint64_t>(timeoutMs)));
}

void AdapterServer::SendDueInput() {
    if (!client_.Valid()) return;
    model_.SetTime(NowMs());
    SendQueuedInput(model_, *this);
}

void AdapterServer::Accept() {
    platform::UniqueFd incoming(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!incoming.Valid() || !SameUser(incoming.Get())) return;
    // A program that closed and at once opens again must find the adapter
    // free, as with hardware: finish with what the held connection sent. Only
    // for a while: one that keeps sending must not keep the newcomer waiting.
    const Clock::time_point deadline = Clock::now() + kHeldDrainLimit;
    // The zero poll timeout ends the loop once nothing is waiting, so an idle holder costs the
    // newcomer no delay. A closed connection also polls as readable; ReadClient then drops it and
    // the place is free.
    pollfd held{client_.Get(), POLLIN, 0};
    while (client_.Valid() && Clock::now() < deadline && poll(&held, 1, 0) > 0) ReadClient();
    if (client_.Valid()) {
        std::uint8_t busy[vl::kHeaderSize];
        const std::size_t size = vl::Encode(vl::MessageType::Busy, nullptr, 0, busy);
        (void)!send(incoming.Get(), busy, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        return;
    }
    // When a send runs into this limit it fails, and Send drops the client.
    const timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    setsockopt(incoming.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    client_ = std::move(incoming);
    // A message the last client left half sent must not run into the first bytes of this one.
    reader_ = platform::virtual_link::MessageReader{};
    // After an unplug the model stays off the bus until the next connection, which finds it
    // plugged in again.
    if (!model_.Attached()) model_.Replug();

    vl::Hello hello{adapter::kVendorId, adapter::kProductId, adapter::kInputReportLength,
                    adapter::kOutputReportLength, adapter::kFeatureReportLength};
    std::uint8_t payload[vl::kHelloSize];
    vl::EncodeHello(hello, payload);
    Send(vl::MessageType::Hello, payload, sizeof payload);
}

void AdapterServer::ReadClient() {
    std::uint8_t bytes[4096];
    const ssize_t got = recv(client_.Get(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        DropClient();
        return;
    }
    std::size_t offset = 0;
    // One read may hold several messages or part of one. Handle can drop the client midway, and
    // the bytes after that are discarded.
    while (got > 0 && offset < static_cast<std::size_t>(got) && client_.Valid()) {
        std::size_t used = 0;
        const auto status = reader_.Feed(bytes + offset, static_cast<std::size_t>(got) - offset, used);
        offset += used;
        if (status == vl::MessageReader::Status::Malformed) {
            ++protocolErrors_;
            std::fprintf(stderr, "zav-virtual-adapter: malformed message from the client; connection closed\n");
            DropClient();
            return;
        }
        if (status == vl::MessageReader::Status::Ready) Handle(reader_.Current());
    }
}

void AdapterServer::Handle(const vl::Message& request) {
    model_.SetTime(NowMs());
    // False means the message was no request. A reply that could not be sent still gives true, as
    // Send has then dropped the client already.
    if (!HandleRequest(model_, request, *this)) {
        ++protocolErrors_;
        std::fprintf(stderr, "zav-virtual-adapter: unexpected message from the client; connection closed\n");
        DropClient();
        return;
    }
    // Dropping off the bus: the program sees its handle fail, as on unplug.
    if (!model_.Attached()) DropClient();
}

bool AdapterServer::Send(vl::MessageType type, const std::uint8_t* payload, std::size_t length) {
    if (!client_.Valid()) return false;
    std::uint8_t message[vl::kHeaderSize + vl::kMaxPayload];
    const std::size_t size = vl::Encode(type, payload, length, message);
    std::size_t sent = 0;
    // The kernel may take only part of a message. If the rest cannot follow, the connection is
    // closed, since the client would take the next header for the missing bytes.
    while (sent < size) {
        const ssize_t n = send(client_.Get(), message + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            DropClient();
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void AdapterServer::DropClient() {
    client_.Reset();
    reader_ = platform::virtual_link::MessageReader{};
}

}  // namespace zav::virtual_adapter
