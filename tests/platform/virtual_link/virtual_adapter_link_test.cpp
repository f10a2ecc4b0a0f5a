// The library's link and the virtual adapter's server, talking over a real
// Unix socket in a private runtime directory.
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "adapter_server.h"
#include "platform/virtual_link/virtual_adapter_link.h"
#include "platform/virtual_link/virtual_adapter_source.h"

namespace zav::virtual_adapter {
namespace {

using platform::ReportRead;
using platform::WaitResult;
using platform::UniqueFd;
using platform::VirtualAdapterLink;
namespace vl = platform::virtual_link;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The link's reply deadline, and room for a loaded machine on top of it.
constexpr auto kReplyTimeout = 1000ms;
constexpr auto kSlack = 2000ms;
// How long the misbehaving peers below keep at it: far longer than any
// bounded wait, so that an unbounded one shows.
constexpr auto kPeerPersists = 10s;

// The address starts zeroed and at most size - 1 bytes are copied, so the path stays terminated; a
// longer path would be cut short.
sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Connects without VirtualAdapterLink, so that a test can choose the raw bytes itself. On failure
// the descriptor returned is empty.
UniqueFd ConnectTo(const std::string& path) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = Address(path);
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fd.Reset();
    return fd;
}

// Reads exactly `size` bytes, waiting at most `limit`.
bool ReadExactly(int fd, std::uint8_t* bytes, std::size_t size, std::chrono::milliseconds limit) {
    // One deadline covers the whole read: each round waits only for what is left of it, so a peer
    // that sends a byte at a time cannot stretch the limit.
    const Clock::time_point deadline = Clock::now() + limit;
    for (std::size_t got = 0; got < size;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&watched, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t n = recv(fd, bytes + got, size - got, 0);
        // Zero means the peer closed the connection before all the bytes came, which counts as a
        // failure just as an error does.
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Runs the open handshake and set-up, and takes the neutral frame: the
// adapter then echoes what it is sent.
void SetUpAdapter(VirtualAdapterLink& link) {
    // Each row starts with the report ID and is padded with zeros to nine bytes; the lengths below
    // say how many bytes of it are sent.
    const std::uint8_t requests[][9] = {{0x40, 0x02}, {0x41, 0x00}, {0x45, 0x01}, {0x4B, 0xFB, 0x04}, {0x4B, 0x04, 0x04}};
    const std::uint32_t lengths[] = {2, 2, 2, 3, 3};
    // A failed ASSERT here leaves only this helper, not the test that called it, which goes on
    // with the failure recorded.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(link.SetFeature(requests[i], lengths[i])) << i;
    std::uint8_t report[64];
    ASSERT_EQ(link.TakeInput(report, sizeof report, 1000), ReportRead::Report);
}

// Runs an AdapterServer on a thread of its own while the test acts as the library's side. The
// serving flag and the thread can be stopped and started apart from the server object, so a test
// can choose between an adapter that is silent but connected and one that is gone.
class VirtualAdapterLinkTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name into the array, so it cannot be a string constant, and makes
    // the directory with mode 0700. The variable has to be set before a server is made or a path
    // looked up.
    void SetUp() override {
        char pattern[] = "/tmp/zav-link-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }

    // The thread is joined before the server is destroyed, since its loop still calls the server
    // until then.
    void TearDown() override {
        StopServing();
        server_.reset();
        std::filesystem::remove_all(runtime_);
        unsetenv("XDG_RUNTIME_DIR");
    }

    // Listening happens on the test's thread, before the serving thread starts, so a test can
    // connect as soon as this returns. The flag is raised first, as the new thread would otherwise
    // find it false and end at once.
    void StartServing() {
        server_ = std::make_unique<AdapterServer>(model_);
        ASSERT_EQ(server_->Listen(), "");
        serving_ = true;
        thread_ = std::thread([this] {
            while (serving_) server_->Serve(10);
        });
    }

    // The flag is read only between two Serve calls, so the join waits for the current one to
    // return. Calling this twice does no harm, which TearDown relies on. The server and its
    // connection stay as they are.
    void StopServing() {
        serving_ = false;
        if (thread_.joinable()) thread_.join();
    }

    // The same server, its connection kept, runs again: a stopped process
    // continued.
    void ResumeServing() {
        // StopServing must have come first: assigning to a thread that is still joinable ends the
        // program.
        serving_ = true;
        thread_ = std::thread([this] {
            while (serving_) server_->Serve(10);
        });
    }

    std::string SocketPath() const { return runtime_ + "/zav-virtual-adapter.sock"; }

    // Declared before the server that is built on it, so it is destroyed after it. Tests set its
    // options before serving starts and read its counters to learn what arrived.
    adapter::AdapterModel model_;
    std::string runtime_;
    std::unique_ptr<AdapterServer> server_;
    std::atomic<bool> serving_{false};
    std::thread thread_;
};

TEST_F(VirtualAdapterLinkTest, OpensWithTheAdaptersIdentityAndIsHeldExclusively) {
    StartServing();
    auto link = VirtualAdapterLink::Open(SocketPath());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Info().vendorId, 0x10C4);
    EXPECT_EQ(link->Info().productId, 0x8253);
    EXPECT_EQ(link->Info().inputReportLength, 64);
    EXPECT_EQ(link->Info().outputReportLength, 64);
    EXPECT_EQ(link->Info().featureReportLength, 9);

    EXPECT_EQ(VirtualAdapterLink::Open(SocketPath()), nullptr) << "a held adapter opened twice";
    // Closed and at once opened again: free, as hardware is.
    for (int round = 0; round < 20; ++round) {
        // The old link has to go first. In a plain assignment Open would run while the old link
        // still held the adapter, and would be refused.
        link.reset();
        link = VirtualAdapterLink::Open(SocketPath());
        ASSERT_NE(link, nullptr) << "round " << round;
    }
}

TEST_F(VirtualAdapterLinkTest, HandshakeAndEchoTravelTheLink) {
    StartServing();
    auto link = VirtualAdapterLink::Open(SocketPath());
    ASSERT_NE(link, nullptr);
    std::uint8_t feature[9] = {0x40, 0x02};
    ASSERT_TRUE(link->SetFeature(feature, 2));
    // The second byte starts as 0xEE so that the zero expected below can only come from the
    // answer.
    std::uint8_t state[2] = {0x42, 0xEE};
    ASSERT_TRUE(link->GetFeature(state, 2));
    EXPECT_EQ(state[1], 0);
    const std::uint8_t setup[][9] = {{0x41, 0x00}, {0x45, 0x01}, {0x4B, 0xFB, 0x04}, {0x4B, 0x04, 0x04}};
    const std::uint32_t lengths[] = {2, 2, 3, 3};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(link->SetFeature(setup[i], lengths[i])) << i;

    std::uint8_t report[64];
    ASSERT_EQ(link->TakeInput(report, sizeof report, 1000), ReportRead::Report);
    EXPECT_EQ(report[0], 0x86);
    EXPECT_EQ(report[1], 0xFF);
    EXPECT_EQ(report[6], 0x01);

    // Seven bytes are given and the rest of the 64 are zero; the echo is compared over those
    // seven.
    std::uint8_t output[64] = {0x86, 0xF7, 0xFF, 0xF1, 0xF1, 0x79, 0x79};
    ASSERT_TRUE(link->WriteOutput(output, sizeof output));
    ASSERT_EQ(link->TakeInput(report, sizeof report, 1000), ReportRead::Report);
    EXPECT_EQ(0, std::memcmp(report, output, 7));
    // One frame written gives one echo: nothing further is waiting after it.
    EXPECT_EQ(link->TakeInput(report, sizeof report, 20), ReportRead::Empty);
    EXPECT_EQ(model_.Counters().framesReceived, 1u);
}

TEST_F(VirtualAdapterLinkTest, RefusedRequestsFailWithoutBreakingTheLink) {
    // Set before the serving thread exists, so the two threads do not touch the options at once.
    model_.Options().refuseEnable = true;
    StartServing();
    auto link = VirtualAdapterLink::Open(SocketPath());
    ASSERT_NE(link, nullptr);
    const std::uint8_t enable[2] = {0x45, 0x01};
    EXPECT_FALSE(link->SetFeature(enable, 2));
    std::uint8_t state[2] = {0x42};
    // A refusal is an answer too, so the next request must still find the link in step.
    EXPECT_TRUE(link->GetFeature(state, 2));
}

TEST_F(VirtualAdapterLinkTest, AServerThatGoesAwayFailsTheLink) {
    StartServing();
    auto link = VirtualAdapterLink::Open(SocketPath());
    ASSERT_NE(link, nullptr);
    StopServing();
    // Unlike StopServing alone, destroying the server closes the connection. The read must then
    // report Failed rather than Empty, which would look like an adapter with nothing to say.
    server_.reset();
    std::uint8_t report[64];
    EXPECT_EQ(link->TakeInput(report, sizeof report, 1000), ReportRead::Failed);
    const std::uint8_t control[2] = {0x40, 0x02};
    EXPECT_FALSE(link->SetFeature(control, 2));
}

TEST_F(VirtualAdapterLinkTest, AMalformedMessageClosesOnlyThatConnection) {
    StartServing();
    {
        platform::UniqueFd raw(socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, SocketPath().c_str());
        ASSERT_EQ(connect(raw.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The first byte stands where the message type belongs, and 0xEE is none the server
        // accepts.
        const std::uint8_t garbage[] = {0xEE, 0xFF, 0xFF, 0xFF, 1, 2, 3};
        ASSERT_EQ(send(raw.Get(), garbage, sizeof garbage, 0), static_cast<ssize_t>(sizeof garbage));
        std::uint8_t buffer[256];
        ssize_t got = 0;
        do {
            got = recv(raw.Get(), buffer, sizeof buffer, 0);  // the greeting, then the close
        } while (got > 0);
        // Zero is an orderly close by the server; a negative result would be a socket error
        // instead. Waiting for it also means that the server has dealt with the message before its
        // error count is read.
        EXPECT_EQ(got, 0);
    }
    EXPECT_EQ(server_->ProtocolErrors(), 1u);
    EXPECT_NE(VirtualAdapterLink::Open(SocketPath()), nullptr);
}

TEST_F(VirtualAdapterLinkTest, AFilePlantedAtTheSocketPathIsLeftAloneAndReported) {
    { std::ofstream planted(SocketPath()); }
    AdapterServer server(model_);
    // Listen returns an empty string on success and the reason otherwise. The server is a local
    // one because StartServing insists on success.
    EXPECT_NE(server.Listen().find("not a socket"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(SocketPath()));
}

TEST_F(VirtualAdapterLinkTest, ASymbolicLinkPlantedAtTheSocketPathIsLeftAloneAndReported) {
    const std::string target = runtime_ + "/elsewhere";
    { std::ofstream planted(target); }
    ASSERT_EQ(symlink(target.c_str(), SocketPath().c_str()), 0);
    AdapterServer server(model_);
    EXPECT_NE(server.Listen().find("not a socket"), std::string::npos);
    // is_symlink looks at the link itself, so this would fail if the server had removed it or put
    // a socket in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(SocketPath()));
}

// A symbolic link at the socket path is not followed, even to a live adapter.
TEST_F(VirtualAdapterLinkTest, TheLibraryDoesNotFollowASymbolicLinkToAnAdapter) {
    StartServing();
    const std::string moved = runtime_ + "/moved.sock";
    // A bound Unix socket goes on answering under its new name, so the adapter is alive behind the
    // link.
    ASSERT_EQ(rename(SocketPath().c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(moved.c_str(), SocketPath().c_str()), 0);
    // Shows that a refusal below is due to the path and not to a dead adapter. The link returned
    // is dropped at the end of the statement, which frees the adapter again.
    ASSERT_NE(VirtualAdapterLink::Open(moved), nullptr) << "the adapter itself still answers";

    platform::VirtualAdapterSource source;
    std::vector<std::string> paths;
    source.AppendPaths(paths);
    // Neither entry is listed: the symbolic link is no socket, and moved.sock is no adapter's file
    // name.
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(source.Open(SocketPath()), nullptr);
}

// Named adapters each listen at a socket of their own beside the unnamed
// one; a name already running, or one that is no safe file name, is refused.
TEST_F(VirtualAdapterLinkTest, NamedAdaptersListenBesideTheUnnamedOne) {
    StartServing();
    adapter::AdapterModel otherModel;
    // No thread serves this adapter; that it listens is enough for the second one of the same name
    // to be refused.
    AdapterServer a(otherModel, "a");
    ASSERT_EQ(a.Listen(), "");
    EXPECT_EQ(a.SocketPath(), runtime_ + "/zav-virtual-adapter-a.sock");
    AdapterServer again(otherModel, "a");
    EXPECT_NE(again.Listen().find("already running at " + a.SocketPath()), std::string::npos);
    AdapterServer unsafe(otherModel, "../a");
    EXPECT_NE(unsafe.Listen().find("bad adapter name"), std::string::npos);

    auto link = VirtualAdapterLink::Open(SocketPath());
    ASSERT_NE(link, nullptr) << "the unnamed adapter is not disturbed";
}

// A path the library did not list is not opened, though an adapter answers
// there: the source opens only sockets of ours in the runtime directory.
TEST_F(VirtualAdapterLinkTest, TheLibraryOpensOnlySocketsItWouldList) {
    StartServing();
    const std::string below = runtime_ + "/below";
    ASSERT_EQ(mkdir(below.c_str(), 0700), 0);
    // Three ways to miss: a right name in a directory below, a wrong name in the right directory,
    // and the right socket with its path spelled another way.
    for (const std::string& moved : {below + "/zav-virtual-adapter.sock", runtime_ + "/zav-virtual-adapter-a.b.sock",
                                     runtime_ + "/./zav-virtual-adapter.sock"}) {
        SCOPED_TRACE(moved);
        ASSERT_EQ(rename(SocketPath().c_str(), moved.c_str()), 0);
        ASSERT_NE(VirtualAdapterLink::Open(moved), nullptr) << "the adapter itself still answers";
        EXPECT_EQ(platform::VirtualAdapterSource().Open(moved), nullptr);
        // Moved back so that the next round, and the check after the loop, find the socket at its
        // usual place.
        ASSERT_EQ(rename(moved.c_str(), SocketPath().c_str()), 0);
    }
    EXPECT_NE(platform::VirtualAdapterSource().Open(SocketPath()), nullptr);
}

// A socket of another user, even at a path the library is handed, is not
// talked to: the peer's credentials are checked after the connect.
TEST_F(VirtualAdapterLinkTest, AnAdapterOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "listening as another user needs root";
    const std::string shared = runtime_ + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    // The mode given to mkdir is cut down by the umask, so it is set again here. The other user
    // needs write permission to create a socket in this directory.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    // Search permission alone lets the other user reach the shared directory without being able to
    // list this one.
    chmod(runtime_.c_str(), 0711);
    const std::string path = shared + "/zav-virtual-adapter.sock";
    // The child writes one byte once it is listening, so the parent does not connect too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        // Another user's adapter: it listens and greets like ours would.
        close(ready[0]);
        // The group goes first: once the user ID is given up, the process may no longer change its
        // group. The child leaves by _exit, which skips the exit handlers and buffered output it
        // copied from the test program.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            chmod(path.c_str(), 0777) != 0 || listen(listener, 4) != 0) {
            _exit(1);
        }
        (void)!write(ready[1], "1", 1);
        for (;;) {
            const int client = accept(listener, nullptr, nullptr);
            std::uint8_t hello[platform::virtual_link::kHeaderSize + platform::virtual_link::kHelloSize];
            std::uint8_t payload[platform::virtual_link::kHelloSize];
            // The same identity and lengths as a real adapter's greeting, so that its content
            // gives no reason for the refusal.
            platform::virtual_link::EncodeHello({0x10C4, 0x8253, 64, 64, 9}, payload);
            const std::size_t size =
                platform::virtual_link::Encode(platform::virtual_link::MessageType::Hello, payload, sizeof payload, hello);
            (void)!write(client, hello, size);
        }
    }
    // With the parent's copy of the write end closed, the read below returns zero if the child
    // ends early, instead of waiting without end.
    close(ready[1]);
    char byte = 0;
    const bool listening = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    // An EXPECT and not an ASSERT, so that the child is still stopped and collected below.
    EXPECT_TRUE(listening);
    if (listening) {
        EXPECT_EQ(VirtualAdapterLink::Open(path), nullptr);
    }
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    chmod(runtime_.c_str(), 0700);
}

TEST_F(VirtualAdapterLinkTest, ARuntimeDirectoryOpenToOthersIsNotUsed) {
    chmod(runtime_.c_str(), 0755);
    EXPECT_NE(platform::virtual_link::RuntimeDirectory(false), runtime_);
    // The same directory is accepted again once only its mode has changed back, so it was the mode
    // that decided.
    chmod(runtime_.c_str(), 0700);
    EXPECT_EQ(platform::virtual_link::RuntimeDirectory(false), runtime_);
}

// A peer that greets, then sends input without end and never answers: a
// request fails once its one deadline has passed, however much arrives.
TEST_F(VirtualAdapterLinkTest, ARequestThatIsNeverAnsweredFailsWithinItsDeadline) {
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = Address(SocketPath());
    // Bound and listening before either side starts, so Open can connect even if the peer thread
    // has not reached accept yet.
    ASSERT_EQ(bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener.Get(), 1), 0);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        const UniqueFd client(accept(listener.Get(), nullptr, nullptr));
        std::uint8_t payload[vl::kHelloSize];
        vl::EncodeHello({0x10C4, 0x8253, 64, 64, 9}, payload);
        std::uint8_t message[vl::kHeaderSize + 64];
        std::size_t size = vl::Encode(vl::MessageType::Hello, payload, sizeof payload, message);
        // MSG_NOSIGNAL turns a send to a closed link into an error; otherwise SIGPIPE would end
        // the whole test program.
        if (send(client.Get(), message, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return;
        const std::uint8_t input[64] = {0x81, 0x55};
        size = vl::Encode(vl::MessageType::Input, input, sizeof input, message);
        const Clock::time_point end = Clock::now() + kPeerPersists;
        while (!stop && Clock::now() < end && send(client.Get(), message, size, MSG_NOSIGNAL) > 0) {
            std::this_thread::sleep_for(20ms);
        }
    });
    auto link = VirtualAdapterLink::Open(SocketPath());
    ASSERT_NE(link, nullptr);

    const Clock::time_point start = Clock::now();
    std::uint8_t state[2] = {0x42};
    // Input arrives about every 20 ms, some 50 messages within the deadline of 1000 ms. A wait
    // that began afresh with each message would last as long as the peer does.
    EXPECT_FALSE(link->GetFeature(state, 2));
    const auto took = Clock::now() - start;
    stop = true;
    peer.join();
    // The bound is 3 seconds against the peer's 10, so a wait that ends only when the peer gives
    // up is told apart from a slow machine.
    EXPECT_LT(took, kReplyTimeout + kSlack);
}

// A stopped adapter fails a write within the caller's time-out, not the
// reply deadline, and keeps the link: once it runs again its late answers
// are passed over, by reads, writes and requests alike, and the frames
// written meanwhile are echoed.
TEST_F(VirtualAdapterLinkTest, AWriteToAStoppedAdapterEndsWithinItsTimeOutAndTheLinkRecovers) {
    StartServing();
    auto link = VirtualAdapterLink::Open(SocketPath());
    ASSERT_NE(link, nullptr);
    SetUpAdapter(*link);
    std::uint8_t output[64] = {0x86, 0xF7, 0xFF, 0xF1, 0xF1, 0x79, 0x79};
    ASSERT_EQ(link->WriteOutputWithin(output, sizeof output, 100), WaitResult::Signalled);
    std::uint8_t report[64];
    // Takes the echo of the first write, so that the count of echoes below starts from none.
    ASSERT_EQ(link->TakeInput(report, sizeof report, 1000), ReportRead::Report);

    StopServing();
    // The short time-out must end the wait before the reply deadline. The largest value must not
    // wait for weeks: there the reply deadline is the limit, and the check adds the slack to it.
    for (const std::uint32_t timeoutMs : {100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(timeoutMs);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(link->WriteOutputWithin(output, sizeof output, timeoutMs), WaitResult::TimedOut);
        const auto took = Clock::now() - start;
        std::printf("  write to a stopped adapter, time-out %u ms: %lld ms\n", timeoutMs,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_LT(took, timeoutMs == 100u ? kReplyTimeout : kReplyTimeout + kSlack);
    }

    ResumeServing();
    int echoes = 0;
    while (link->TakeInput(report, sizeof report, 300) == ReportRead::Report) ++echoes;
    // TimedOut does not mean unsent: each of the two writes had reached the socket and is echoed
    // once the adapter runs.
    EXPECT_EQ(echoes, 2) << "both frames written while stopped; an answer owed is no fault";
    EXPECT_EQ(link->WriteOutputWithin(output, sizeof output, 1000), WaitResult::Signalled);
    std::uint8_t state[2] = {0x42};
    EXPECT_TRUE(link->GetFeature(state, 2));
    EXPECT_EQ(link->TakeInput(report, sizeof report, 1000), ReportRead::Report);
}

// A stopped adapter stops reading, and its socket fills up: a write then
// ends within its time-out without sending, and owes no answer.
TEST_F(VirtualAdapterLinkTest, AWriteToAStoppedAdaptersFullSocketEndsWithinItsTimeOut) {
    StartServing();
    auto link = VirtualAdapterLink::Open(SocketPath());
    ASSERT_NE(link, nullptr);
    SetUpAdapter(*link);
    StopServing();
    std::uint8_t output[64] = {0x86, 0xF7, 0xFF, 0xF1, 0xF1, 0x79, 0x79};
    int sent = 0;
    Clock::duration took{};
    // With a time-out of 0 a write does not wait for its answer, so each round leaves one more
    // frame in the socket. The count is only a stop in case the socket does not fill.
    for (; sent < 1000000; ++sent) {
        const Clock::time_point start = Clock::now();
        const WaitResult result = link->WriteOutputWithin(output, sizeof output, 0);
        took = Clock::now() - start;
        ASSERT_EQ(result, WaitResult::TimedOut);
        pollfd writable{link->PollFd(), POLLOUT, 0};
        // Not writable any more means full. The break skips the increment, so sent + 1 writes have
        // been made by now.
        if (poll(&writable, 1, 0) == 0) break;
    }
    const Clock::time_point start = Clock::now();
    // This one finds no room, so it must give up on sending and not on an answer.
    EXPECT_EQ(link->WriteOutputWithin(output, sizeof output, 100), WaitResult::TimedOut);
    EXPECT_LT(Clock::now() - start, kReplyTimeout);
    EXPECT_LT(took, kReplyTimeout);

    ResumeServing();
    EXPECT_EQ(link->WriteOutputWithin(output, sizeof output, 5000), WaitResult::Signalled)
        << "every answer owed passed over, " << sent + 1 << " writes";
    // If the loop broke at sent = 9, it made ten writes; the one on the full socket adds nothing
    // and the last one adds one, which gives 11, or sent + 2.
    EXPECT_EQ(model_.Counters().framesReceived, static_cast<std::uint64_t>(sent) + 2)
        << "the write that found the socket full sent nothing";
}

// A program holding the adapter that keeps sending requests does not keep a
// second one waiting: the newcomer is told the adapter is busy.
TEST_F(VirtualAdapterLinkTest, ANewcomerIsAnsweredWhileTheHeldConnectionKeepsSending) {
    StartServing();
    const UniqueFd held = ConnectTo(SocketPath());
    std::uint8_t hello[vl::kHeaderSize + vl::kHelloSize];
    // The greeting shows that the server has taken this connection as the holder, so the later one
    // must be the newcomer.
    ASSERT_TRUE(ReadExactly(held.Get(), hello, sizeof hello, kReplyTimeout + kSlack));
    ASSERT_EQ(hello[0], static_cast<std::uint8_t>(vl::MessageType::Hello));

    // State requests back to back, always more queued than the adapter has
    // served; their answers read and thrown away.
    std::uint8_t requests[4096 * 6];
    const std::uint8_t state[2] = {0x42, 0x00};
    // Each request takes six bytes, the header and two of payload, so the buffer holds 4096 of
    // them back to back.
    for (std::size_t at = 0; at < sizeof requests; at += 6) vl::Encode(vl::MessageType::GetFeature, state, 2, requests + at);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const Clock::time_point end = Clock::now() + kPeerPersists;
        while (!stop && Clock::now() < end &&
               send(held.Get(), requests, sizeof requests, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof requests)) {
        }
    });
    // Draining the answers keeps them from filling the socket, which could hold up the server and
    // so the flood itself.
    std::thread reader([&] {
        std::uint8_t answers[65536];
        while (recv(held.Get(), answers, sizeof answers, 0) > 0) {
        }
    });
    const UniqueFd newcomer = ConnectTo(SocketPath());
    std::uint8_t answer[vl::kHeaderSize];
    // The result is kept and checked only after both threads are joined: an ASSERT that returned
    // earlier would destroy running threads and end the program.
    const bool answered = ReadExactly(newcomer.Get(), answer, sizeof answer, kReplyTimeout + kSlack);
    stop = true;
    writer.join();
    // The reader blocks in recv and does not look at the flag, so the shutdown is what wakes it.
    // It comes after the writer's join, so that answers are still drained while the last send
    // finishes.
    shutdown(held.Get(), SHUT_RDWR);
    reader.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer[0], static_cast<std::uint8_t>(vl::MessageType::Busy));
}

}  // namespace
}  // namespace zav::virtual_adapter
