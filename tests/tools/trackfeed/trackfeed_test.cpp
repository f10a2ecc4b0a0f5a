/*
 * Checks trackfeed from two sides: the demo's line formula by direct calls, and the whole program
 * as a child process feeding a test region. Each process test that looks at text opens its reader
 * first and gets -1, since no writer exists yet. That reader then keeps the region alive, so text
 * and flags can still be checked after the child has gone. Waiting for the text before input is
 * closed or a signal is sent makes sure the child is really at work by then.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "text_channel/shared_text_channel.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/peer_process.h"
#include "tools/trackfeed/demo_motion.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace SharedTextChannel {
namespace {

using Clock = std::chrono::steady_clock;
// Limits each wait for a text, and the demo loop as a whole; generous, since it only matters when
// something fails.
constexpr auto kDeadline = std::chrono::seconds(20);

struct DemoCase {
    std::uint64_t index;
    std::uint32_t hz;
    const char* line;
};

class DemoLineTest : public ::testing::TestWithParam<DemoCase> {};

// A full circle takes two seconds whatever the rate: at 60 Hz step 30 is a quarter turn, "0,40",
// and step 120 is back at "40,0". At 1 Hz a single step is already half a turn, "-40,0".
TEST_P(DemoLineTest, GoesRoundTheCircleOnceEveryPeriod) {
    EXPECT_EQ(trackfeed::DemoLine(GetParam().index, GetParam().hz), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Steps, DemoLineTest,
                         ::testing::Values(DemoCase{0, 60, "1000,0,0,40,0"}, DemoCase{30, 60, "1000,0,0,0,40"},
                                           DemoCase{60, 60, "1000,0,0,-40,0"}, DemoCase{90, 60, "1000,0,0,0,-40"},
                                           DemoCase{120, 60, "1000,0,0,40,0"}, DemoCase{1, 1, "1000,0,0,-40,0"}));

class TrackfeedTest : public ChannelFixture {
protected:
    // The harness takes its first argument as the region and passes the others on to trackfeed, so
    // the name goes in front. The list is taken by value because it is changed here.
    PeerProcess Start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), name_);
        return PeerProcess(SiblingProgram("trackfeed_harness"), arguments);
    }

    // Reads until the region holds `expected`, or the deadline passes.
    static bool AwaitText(const std::string& expected) {
        const auto deadline = Clock::now() + kDeadline;
        while (Clock::now() < deadline) {
            if (Read() == expected) {
                return true;
            }
            // The child doesn't report a finished store, so the text is polled; the sleep leaves
            // the processor to the child in between.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(TrackfeedTest, CopiesEachInputLineAndClearsReadyAtTheEndOfInput) {
    ASSERT_EQ(OpenReader(), -1);
    PeerProcess feed = Start({});
    ASSERT_TRUE(feed.Started());

    feed.WriteLine("1000,0,0,10,-10");
    EXPECT_TRUE(AwaitText("1000,0,0,10,-10"));
    // The carriage return of a Windows line end must not reach the region: the text awaited below
    // lacks it.
    feed.WriteLine("1000,0,0,-3,3\r");
    EXPECT_TRUE(AwaitText("1000,0,0,-3,3"));

    feed.CloseInput();
    // The exit has to come first; until then the child may still be attached and the flag set.
    EXPECT_EQ(feed.Wait(), 0);
    EXPECT_EQ(IsWriterReady(), -1);
}

TEST_F(TrackfeedTest, HelpAndBadArguments) {
    PeerProcess help = Start({"--help"});
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(help.ReadLine().rfind("Usage: trackfeed", 0), 0u);
    EXPECT_EQ(help.Wait(), 0);
    // A rate without the demo, a rate of zero, a rate that isn't a number and a missing value are
    // refused just like an unknown option, with exit status 2.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--hz", "60"}, {"--demo", "--hz", "0"}, {"--demo", "--hz", "x"}, {"--line"}}) {
        PeerProcess feed = Start(bad);
        EXPECT_EQ(feed.Wait(), 2) << bad.front();
    }
}

#ifndef _WIN32
// A case with no arguments sends its text through the child's input; the others pass the same text
// with --line.
struct StopCase {
    const char* name;
    int signal;
    std::vector<std::string> arguments;
    std::string text;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class TrackfeedStopTest : public TrackfeedTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(TrackfeedStopTest, StopSignalClearsReadyAndKeepsTheText) {
    const StopCase& c = GetParam();
    ASSERT_EQ(OpenReader(), -1);
    PeerProcess feed = Start(c.arguments);
    ASSERT_TRUE(feed.Started());
    if (c.arguments.empty()) {
        feed.WriteLine(c.text);
    }
    // The signal must not come before this: a child stopped before its store would leave no text
    // to check.
    ASSERT_TRUE(AwaitText(c.text));

    feed.Signal(c.signal);

    EXPECT_EQ(feed.Wait(), 0);
    EXPECT_EQ(IsWriterReady(), -1);
    char destination[1024] = "kept";
    EXPECT_EQ(ReadText(destination), -1);
    auto raw = RawView();
    ASSERT_TRUE(raw.IsOpen());
    // Stopping clears the flag but not the text. The reader opened at the start still holds the
    // region, so the bytes are there to compare.
    EXPECT_STREQ(reinterpret_cast<const char*>(raw.Data() + kTextOffset), c.text.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TrackfeedStopTest,
    ::testing::Values(StopCase{"InterruptWhileHolding", SIGINT, {"--line", "1000,0,0,1,2"}, "1000,0,0,1,2"},
                      StopCase{"TerminateWhileHolding", SIGTERM, {"--line", "1000,0,0,1,2"}, "1000,0,0,1,2"},
                      StopCase{"HangUpWhileHolding", SIGHUP, {"--line", "1000,0,0,1,2"}, "1000,0,0,1,2"},
                      StopCase{"TerminateWhileWaitingForInput", SIGTERM, {}, "1000,0,0,5,6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackfeedTest, DemoMovesBothSticksRoundACircle) {
    ASSERT_EQ(OpenReader(), -1);
    PeerProcess feed = Start({"--demo", "--hz", "200"});
    ASSERT_TRUE(feed.Started());

    std::string previous;
    int changes = 0;
    const auto deadline = Clock::now() + kDeadline;
    while (changes < 5 && Clock::now() < deadline) {
        const std::string text = Read();
        int first = 0, second = 0, third = 0, x = 0, y = 0;
        // A writer not yet attached, a region still empty and a text already seen are no movement;
        // polling faster than 200 Hz meets the same text many times.
        if (text == "<-1>" || text.empty() || text == previous) {
            continue;
        }
        ASSERT_EQ(std::sscanf(text.c_str(), "%d,%d,%d,%d,%d", &first, &second, &third, &x, &y), 5) << text;
        EXPECT_EQ(first, 1000);
        // The coordinates are whole numbers, so the distance is only close to the radius: 28,28
        // gives about 39.6 for a radius of 40.
        EXPECT_NEAR(std::hypot(x, y), trackfeed::kDemoRadius, 1.0) << text;
        previous = text;
        ++changes;
    }
    EXPECT_EQ(changes, 5);

    // The demo runs without input, so a signal ends it, and that counts as a normal exit with
    // status 0.
    feed.Signal(SIGINT);
    EXPECT_EQ(feed.Wait(), 0);
    EXPECT_EQ(IsWriterReady(), -1);
}
#endif

}  // namespace
}  // namespace SharedTextChannel
