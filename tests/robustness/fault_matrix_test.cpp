// Every fault an adapter can show ends a call with a status within the
// time-outs, never a hang or a crash, and leaves the library usable: a
// disconnect and a new connect (after an unload where the adapter is held)
// work again. Here against real adapter processes, where the fault can be
// staged from outside; the faults whose bytes or timing must be exact run
// against the scripted fake in tests/core/connection_test.cpp.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/connection.h"
#include "tests/robustness/virtual_adapter_process.h"
#include "tests/support/export_sends.h"
#include "zavcore.h"

namespace zav {
namespace {

using testing::ExpectUsableAgain;
using testing::Pressed;
using testing::SendFrames;
using testing::VirtualAdapterProcess;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kVirtualAdapter = ZAV_VIRTUAL_ADAPTER_PROGRAM;
constexpr const char* kZavping = ZAVPING_PROGRAM;

// The connection's own bounds: set-up waits, a read, a write, and the
// virtual link's reply time-out for a request the adapter never answers.
constexpr std::uint32_t kReadTimeoutMs = 200;
constexpr std::uint32_t kWriteTimeoutMs = 100;
constexpr std::uint32_t kNeutralFrameTimeoutMs = 1000;
constexpr std::uint32_t kSetUpWaitsMs = 2 * 50;
constexpr std::uint32_t kLinkReplyTimeoutMs = 1000;
// Room for a loaded machine (and sanitizers) on top of the time-outs.
constexpr milliseconds kSlack{3000};

const Xbox360InputState kNeutral{};

void Unload() { ReloadConnectionForTesting(); }

void Report(const char* name, milliseconds took, milliseconds bound) {
    std::printf("  %-44s %6lld ms (bound %lld ms)\n", name, static_cast<long long>(took.count()),
                static_cast<long long>(bound.count()));
}

class VirtualAdapterFaults : public ::testing::Test {
protected:
    void SetUp() override { Unload(); }
    void TearDown() override {
        ZAVDisconnect();
        Unload();
    }

    std::unique_ptr<VirtualAdapterProcess> Start(const std::vector<std::string>& flags) {
        auto process = std::make_unique<VirtualAdapterProcess>(kVirtualAdapter, flags);
        EXPECT_TRUE(process->Listening()) << "zav-virtual-adapter did not come up";
        return process;
    }

    testing::PrivateRuntimeDirectory runtime_;
};

TEST_F(VirtualAdapterFaults, EachEndsInAStatusWithinTheTimeOutsAndTheLibraryConnectsAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        // Runs the calls and checks their statuses; may stop the adapter.
        std::function<void(VirtualAdapterProcess&)> run;
        bool heldUntilUnload;  // the failed connect left the adapter open
        milliseconds bound;
    };
    const auto connectFails = [](std::int32_t status) {
        return [status](VirtualAdapterProcess&) {
            EXPECT_EQ(ZAVConnect(), status);
            EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_NOT_CONNECTED);
        };
    };
    // Connects, then `good` sends succeed and the next ends with `status`.
    const auto sendFailsAfter = [](int good, std::vector<std::int32_t> statuses,
                                   std::function<void(VirtualAdapterProcess&)> between = {}) {
        return [=](VirtualAdapterProcess& adapter) {
            ASSERT_EQ(ZAVConnect(), STATUS_OK);
            EXPECT_EQ(SendFrames(good), good);
            if (between) between(adapter);
            const Xbox360InputState state = Pressed(good);
            const std::int32_t status = ZAVSendXbox360Input(&state);
            EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end()) << status;
        };
    };
    // One echo later than a send waits: that send fails, and once the echo
    // has come the sends after it are each checked against their own echo.
    const auto oneLateEcho = [](VirtualAdapterProcess& adapter) {
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_ECHO_READ_FAILED);
        EXPECT_TRUE(adapter.WaitForOutput("delayed input sent", kSlack));
        EXPECT_EQ(SendFrames(10), 10);
    };
    const auto connectsAndSends = [](VirtualAdapterProcess&) {
        EXPECT_EQ(ZAVConnect(), STATUS_OK);
        EXPECT_EQ(SendFrames(3), 3);
    };
    const milliseconds connectBound{kSetUpWaitsMs + kNeutralFrameTimeoutMs};
    const milliseconds sendBound{kWriteTimeoutMs + kReadTimeoutMs + kLinkReplyTimeoutMs};
    const Case cases[] = {
        {"silent from the start", {"--silent"}, connectFails(STATUS_ECHO_READ_FAILED), true, connectBound},
        {"silent after 5 frames", {"--silent-after", "5"}, sendFailsAfter(5, {STATUS_ECHO_READ_FAILED}), false,
         connectBound + sendBound},
        {"unplugged mid-send after 4 frames", {"--unplug-after", "4"},
         sendFailsAfter(4, {STATUS_SEND_FAILED, STATUS_ECHO_READ_FAILED}), false, connectBound + sendBound},
        {"killed with SIGKILL while connected", {},
         sendFailsAfter(3, {STATUS_SEND_FAILED, STATUS_ECHO_READ_FAILED},
                        [](VirtualAdapterProcess& adapter) { adapter.Stop(SIGKILL); }),
         false, connectBound + sendBound},
        {"wrong neutral frame", {"--neutral", "FF FF 01 01 01 02"}, connectFails(STATUS_ECHO_MISMATCH), true,
         connectBound},
        {"backs out of the open", {"--state-at-open", "1"}, connectFails(STATUS_ADAPTER_OPEN_FAILED), false,
         connectBound},
        {"stalls the open", {"--state-at-open", "2"}, connectFails(STATUS_ADAPTER_OPEN_FAILED), true, connectBound},
        {"refuses to enable", {"--refuse-enable"}, connectFails(STATUS_ADAPTER_NOT_READY), true, connectBound},
        {"corrupted echo", {"--corrupt-echo", "3"}, sendFailsAfter(0, {STATUS_ECHO_MISMATCH}), false, sendBound},
        {"stray byte after the echo", {"--extra-byte"}, sendFailsAfter(0, {STATUS_ECHO_MISMATCH}), false,
         sendBound},
        {"one echo 400 ms late", {"--echo-delay-ms", "400", "--delay-only", "1"}, oneLateEcho, false,
         connectBound + 11 * sendBound},
        {"neutral frame 500 ms late", {"--echo-delay-ms", "500", "--delay-only", "0"}, connectsAndSends, false,
         connectBound + 3 * sendBound},
        {"neutral frame 1500 ms late", {"--echo-delay-ms", "1500", "--delay-only", "0"},
         connectFails(STATUS_ECHO_READ_FAILED), true, connectBound},
    };
    std::printf("virtual adapter faults:\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto adapter = Start(c.flags);
            const Clock::time_point start = Clock::now();
            c.run(*adapter);
            const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
            Report(c.name, took, c.bound);
            EXPECT_LE(took, c.bound + kSlack);

            ZAVDisconnect();
            if (c.heldUntilUnload) {
                EXPECT_EQ(ZAVConnect(), STATUS_ADAPTER_OPEN_FAILED) << "a held adapter is not opened again";
                Unload();
            }
        }
        const auto healthy = Start({});
        ExpectUsableAgain("a healthy adapter afterwards");
    }
}

// One echo later than the read time-out, with sends back to back as a
// program's loop makes them: the late echo and the next frame's arrive
// together during the next send, which reads past the late one. Only the
// send whose echo was late fails, whatever the gap between sends and
// whether the frames differ or repeat.
TEST_F(VirtualAdapterFaults, ALateEchoCostsOneSendInATightLoop) {
    constexpr int kSends = 10;
    constexpr int kLateFrame = 5;  // counted from 1, as the adapter counts
    struct Case {
        int delayMs;
        int gapMs;
        bool sameFrame;
    };
    std::vector<Case> cases;
    for (const int delayMs : {250, 350}) {
        for (const int gapMs : {0, 4, 150}) {
            for (const bool sameFrame : {false, true}) cases.push_back({delayMs, gapMs, sameFrame});
        }
    }
    std::printf("one late echo in a loop of %d sends:\n", kSends);
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.delayMs) + " ms late, " + std::to_string(c.gapMs) + " ms apart" +
                                 (c.sameFrame ? ", one frame repeated" : ", distinct frames");
        SCOPED_TRACE(name);
        const auto adapter = Start({"--echo-delay-ms", std::to_string(c.delayMs), "--delay-only",
                                    std::to_string(kLateFrame)});
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        std::string statuses;
        int failed = 0;
        for (int i = 0; i < kSends; ++i) {
            const Xbox360InputState state = c.sameFrame ? Pressed(1) : Pressed(i);
            const std::int32_t status = ZAVSendXbox360Input(&state);
            statuses += std::to_string(status) + " ";
            failed += status != STATUS_OK;
            if (i + 1 == kLateFrame) {
                EXPECT_EQ(status, STATUS_ECHO_READ_FAILED) << "the late one";
            }
            if (c.gapMs > 0) std::this_thread::sleep_for(milliseconds(c.gapMs));
        }
        std::printf("  %-44s %d failed: %s\n", name.c_str(), failed, statuses.c_str());
        EXPECT_EQ(failed, 1) << statuses;
        ZAVDisconnect();
    }
}

// A stopped adapter (SIGSTOP) takes no reports: a send fails within the
// write time-out, not the link's reply deadline, and once it runs again
// the sends go on, reading past the echoes of the frames it took late.
TEST_F(VirtualAdapterFaults, AStoppedAdapterFailsASendWithinTheWriteTimeOut) {
    const auto adapter = Start({});
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    ASSERT_EQ(SendFrames(3), 3);
    adapter->Signal(SIGSTOP);
    for (int i = 0; i < 2; ++i) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_SEND_FAILED);
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        Report("send to a stopped adapter", took, milliseconds{kWriteTimeoutMs});
        EXPECT_LT(took, milliseconds{kLinkReplyTimeoutMs});
    }
    adapter->Signal(SIGCONT);
    EXPECT_EQ(SendFrames(10), 10);
}

// A held adapter cannot be opened by a second program, which is told there
// is no adapter; the first keeps sending.
TEST_F(VirtualAdapterFaults, SecondProgramIsRefusedWhileTheFirstKeepsSending) {
    const auto adapter = Start({});
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    ASSERT_EQ(SendFrames(5), 5);

    const Clock::time_point start = Clock::now();
    const testing::ProgramResult second = testing::RunProgram({kZavping, "-n", "10"});
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    const milliseconds bound{kLinkReplyTimeoutMs};
    Report("second program while held", took, bound);
    EXPECT_LE(took, bound + kSlack);
    EXPECT_EQ(second.exitStatus, 1) << second.output;
    EXPECT_NE(second.output.find("connect failed: 401"), std::string::npos) << second.output;

    EXPECT_EQ(SendFrames(20), 20);
    ZAVDisconnect();
    const testing::ProgramResult after = testing::RunProgram({kZavping, "-n", "10"});
    EXPECT_EQ(after.exitStatus, 0) << "once let go, the adapter is free: " << after.output;
}

}  // namespace
}  // namespace zav
