/*
 * Runs the bridge loop from start-up to Escape against a scripted fake, then checks the messages
 * printed, the order of calls and the bytes of the states sent. A test sets the fake's public
 * fields, calls Run once and reads its logs. The loop asks once per pass whether a key is waiting,
 * and that question drives the script: it numbers the pass, lets the test change the region and
 * drops the entry of a pass without a key. Once the script runs out the fake answers Escape, so a
 * script needs none of its own to end.
 */
#include "apps/padbridge/bridge_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zav::padbridge {
namespace {

using testing::ElementsAre;

constexpr int kEscape = 27;
constexpr const char* kStartedMessages =
    "ZAV Connect OK\n\nZAV Send testing...\nZAV Send OK\n\nZAV Key Input started. (ESC key to quit.)\n";

// Output that RunBridge prints, read back from a temporary file.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()) {}
    ~CapturedOutput() {
        if (file_) std::fclose(file_);
    }
    // Two copies would close the same file twice. This also makes FakeBridge uncopyable, so the
    // pointer its lambdas capture stays the right one.
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::FILE* File() const { return file_; }
    std::string Text() const {
        std::string text;
        // A stream must be repositioned between writing and reading, hence the rewind before and
        // the seek after. The seek also lets later messages append, which matters because the text
        // is read in mid-run, at the disconnect.
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
        std::fseek(file_, 0, SEEK_END);
        return text;
    }

private:
    std::FILE* file_;
};

// The library, the channel and the keyboard as the loop sees them, scripted
// pass by pass, with every call logged and every sent state kept.
class FakeBridge {
public:
    std::int32_t connectStatus = STATUS_OK;
    std::int32_t sendStatus = STATUS_OK;
    // Looked up at each open and read, so beforePass can attach or detach the writer during a run.
    bool writerAttached = false;
    std::string regionText;
    // One entry per pass: the code typed before it, or none. Escape once they run out.
    std::deque<std::optional<int>> keysPerPass;
    // Runs at the start of each pass (numbered from 1) to change the region.
    std::function<void(int pass)> beforePass = [](int) {};

    std::vector<std::string> calls;
    std::string outputAtDisconnect;
    std::vector<Xbox360InputState> sent;
    int passes = 0;

    int Run() { return RunBridge(Calls(), output.File()); }
    std::string Output() const { return output.Text(); }

    // States sent after the start-up test send.
    std::vector<Xbox360InputState> SentInLoop() const {
        // A connect error leaves sent empty, and begin() + 1 would then be out of range.
        return sent.empty() ? sent : std::vector<Xbox360InputState>(sent.begin() + 1, sent.end());
    }

    CapturedOutput output;

private:
    BridgeCalls Calls() {
        return BridgeCalls{
            LibraryCalls{
                [this] {
                    calls.push_back("connect");
                    return connectStatus;
                },
                [this] {
                    calls.push_back("disconnect");
                    outputAtDisconnect = output.Text();
                },
                [this](const Xbox360InputState* state) {
                    calls.push_back("send");
                    sent.push_back(*state);
                    return sendStatus;
                }},
            ChannelCalls{
                [this] {
                    calls.push_back("openReader");
                    return writerAttached ? 0 : -1;
                },
                [this](char* destination) {
                    calls.push_back("readText");
                    // A failed read leaves the destination untouched, so the loop keeps whatever
                    // text it held.
                    if (!writerAttached) return -1;
                    // The extra byte is the terminating NUL; with an empty regionText it is all
                    // that is copied.
                    std::memcpy(destination, regionText.c_str(), regionText.size() + 1);
                    return 0;
                },
                [this] {
                    calls.push_back("closeReader");
                    return 0;
                }},
            KeyCalls{
                [this] {
                    // Comes before the loop reads the region, so a change made for pass 2 is seen
                    // by the read of pass 2.
                    beforePass(++passes);
                    if (keysPerPass.empty()) keysPerPass.push_back(kEscape);
                    // A waiting key stays queued for readKey to take. An entry without a key is
                    // dropped here, as no readKey follows for it. With {none, 'w'}, pass 1 answers
                    // false and leaves {'w'}; pass 2 answers true.
                    const bool waiting = keysPerPass.front().has_value();
                    if (!waiting) keysPerPass.pop_front();
                    return waiting;
                },
                [this] {
                    calls.push_back("readKey");
                    // Reached when a key is read without a check first, as in the wait for one key
                    // after a connect error.
                    if (keysPerPass.empty()) return kEscape;
                    const int code = keysPerPass.front().value_or(kEscape);
                    keysPerPass.pop_front();
                    return code;
                }},
        };
    }
};

Xbox360InputState State(std::initializer_list<std::size_t> pressed, std::array<std::int8_t, 4> axes = {}) {
    Xbox360InputState state{};
    for (std::size_t field : pressed) state.digital[field] = 1;
    for (std::size_t i = 0; i < 4; ++i) state.axis[i] = axes[i];
    return state;
}

// Compares every byte, so a field the test never mentions must match too.
MATCHER_P(SameState, expected, "") { return std::memcmp(&arg, &expected, sizeof expected) == 0; }

// Start-up and shut-down.

TEST(BridgeStartUp, WithoutWriterSaysSoAndRunsUntilEscape) {
    // With no script the first check adds Escape: one pass, no region read, and the single send is
    // the start-up test.
    FakeBridge bridge;
    EXPECT_EQ(bridge.Run(), 0);
    EXPECT_EQ(bridge.Output(), std::string("KINECT OpenNI side is not ready.\n\n") + kStartedMessages + "Quit.\n");
    EXPECT_THAT(bridge.calls,
                ElementsAre("openReader", "connect", "send", "readKey", "disconnect", "closeReader"));
    EXPECT_THAT(bridge.sent, ElementsAre(SameState(State({}))));
}

TEST(BridgeStartUp, WithWriterGoesStraightToConnect) {
    FakeBridge bridge;
    bridge.writerAttached = true;
    EXPECT_EQ(bridge.Run(), 0);
    EXPECT_EQ(bridge.Output(), std::string("\n") + kStartedMessages + "Quit.\n");
}

TEST(BridgeStartUp, ConnectErrorReportsStatusWaitsForOneKeyAndExitsOne) {
    FakeBridge bridge;
    bridge.connectStatus = STATUS_ADAPTER_NOT_READY;
    EXPECT_EQ(bridge.Run(), 1);
    EXPECT_EQ(bridge.Output(), "KINECT OpenNI side is not ready.\n\nZAV Connect error (403)\n");
    EXPECT_THAT(bridge.calls, ElementsAre("openReader", "connect", "readKey"));
}

TEST(BridgeStartUp, FailedTestSendIsNotReportedAsOkAndTheLoopRuns) {
    FakeBridge bridge;
    bridge.writerAttached = true;
    // Every send fails, not just the first. Only the "ZAV Send OK" line drops out, and 'w' still
    // sends its press and release.
    bridge.sendStatus = STATUS_ECHO_READ_FAILED;
    bridge.keysPerPass = {'w'};
    EXPECT_EQ(bridge.Run(), 0);
    EXPECT_EQ(bridge.Output(),
              "\nZAV Connect OK\n\nZAV Send testing...\n\nZAV Key Input started. (ESC key to quit.)\nQuit.\n");
    EXPECT_EQ(bridge.SentInLoop().size(), 2u);
}

TEST(BridgeShutDown, EscapePrintsQuitBeforeDisconnectingAndSkipsTheRegion) {
    FakeBridge bridge;
    bridge.writerAttached = true;
    bridge.regionText = "1000,0,0,10,-10";
    // Pass 1 sends the line. Pass 2 brings Escape, after which nothing is read or sent though the
    // region still holds a full line.
    bridge.keysPerPass = {std::nullopt, kEscape};
    EXPECT_EQ(bridge.Run(), 0);
    EXPECT_THAT(bridge.calls, ElementsAre("openReader", "connect", "send", "readText", "send", "readKey",
                                          "disconnect", "closeReader"));
    EXPECT_TRUE(bridge.outputAtDisconnect.ends_with("Quit.\n"));
}

// Keys.

struct KeyCase {
    const char* name;
    int code;
    std::optional<std::size_t> field;  // the field tapped, if any
};

// GoogleTest prints parameters through this; without it a failure would show the struct's raw
// bytes.
std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class BridgeKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(BridgeKeyTest, TapsItsFieldOrNothing) {
    FakeBridge bridge;
    bridge.keysPerPass = {GetParam().code};
    EXPECT_EQ(bridge.Run(), 0);
    if (GetParam().field) {
        // A tap is two states, pressed then released. No writer is attached, so no tracking line
        // adds a third.
        EXPECT_THAT(bridge.SentInLoop(), ElementsAre(SameState(State({*GetParam().field})), SameState(State({}))));
    } else {
        EXPECT_THAT(bridge.SentInLoop(), ElementsAre());
    }
}

// Enter (code 13) and Space share field 14. Letters count in lower case only, and a prefix code or
// -1 taps nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, BridgeKeyTest,
    testing::Values(KeyCase{"w", 'w', 10}, KeyCase{"s", 's', 11}, KeyCase{"a", 'a', 12}, KeyCase{"d", 'd', 13},
                    KeyCase{"z", 'z', 6}, KeyCase{"x", 'x', 7}, KeyCase{"Enter", 13, 14}, KeyCase{"Space", ' ', 14},
                    KeyCase{"UpperCaseW", 'W', std::nullopt}, KeyCase{"ExtendedPrefix", 224, std::nullopt},
                    KeyCase{"FunctionPrefix", 0, std::nullopt}, KeyCase{"UpArrowCode", 72, std::nullopt},
                    KeyCase{"NoMoreKeys", -1, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(BridgeKeys, ArrowKeyNeitherTapsNorQuits) {
    FakeBridge bridge;
    // An arrow key comes as two codes, 224 then 72, each taking a pass. With the empty pass, the
    // 'x' and the added Escape that makes five.
    bridge.keysPerPass = {224, 72, std::nullopt, 'x'};
    EXPECT_EQ(bridge.Run(), 0);
    EXPECT_THAT(bridge.SentInLoop(), ElementsAre(SameState(State({7})), SameState(State({}))));
    EXPECT_EQ(bridge.passes, 5);
}

TEST(BridgeKeys, OneKeyPerPass) {
    FakeBridge bridge;
    // Both keys are queued from the start, yet 's' waits until the press, release and region read
    // of the first pass are done.
    bridge.keysPerPass = {'w', 's'};
    bridge.Run();
    EXPECT_THAT(bridge.calls, ElementsAre("openReader", "connect", "send", "readKey", "send", "send", "readText",
                                          "readKey", "send", "send", "readText", "readKey", "disconnect",
                                          "closeReader"));
}

// Tracking lines.

TEST(BridgeLines, TapDuringALineCarriesItsAxesAndTheLineFollowsInThePass) {
    FakeBridge bridge;
    bridge.writerAttached = true;
    // 10 and -10 become 15 and -15 on the first two axes (times 1.5), 30 and -30 on the last two
    // (times 3).
    bridge.regionText = "1000,0,0,10,-10";
    bridge.keysPerPass = {std::nullopt, 'w'};
    bridge.Run();
    const std::array<std::int8_t, 4> axes{15, -15, 30, -30};
    EXPECT_THAT(bridge.SentInLoop(),
                ElementsAre(SameState(State({}, axes)),                                        // pass 1: line
                            SameState(State({10}, axes)), SameState(State({}, axes)),          // pass 2: tap
                            SameState(State({}, axes))));                                      // then the line
}

TEST(BridgeLines, NewLineReachesTheSticksAfterTheTapOfItsPass) {
    FakeBridge bridge;
    bridge.writerAttached = true;
    bridge.regionText = "1000,0,0,10,-10";
    bridge.keysPerPass = {std::nullopt, 'a'};
    bridge.beforePass = [&](int pass) {
        // Gives -4, 4, -9, 9, as 4.5 loses its fraction toward zero. The tap of pass 2 goes out
        // before this text is read and so carries the first axes.
        if (pass == 2) bridge.regionText = "1000,0,0,-3,3";
    };
    bridge.Run();
    const std::array<std::int8_t, 4> first{15, -15, 30, -30};
    EXPECT_THAT(bridge.SentInLoop(), ElementsAre(SameState(State({}, first)), SameState(State({12}, first)),
                                                 SameState(State({}, first)), SameState(State({}, {-4, 4, -9, 9}))));
}

TEST(BridgeLines, LineIsSentEveryPassAlsoAfterTheWriterLeaves) {
    FakeBridge bridge;
    bridge.writerAttached = true;
    bridge.regionText = "1000,7,7,-3,3";
    bridge.keysPerPass = {std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // Passes 1 and 2 read the region. In 3 and 4 the read fails and the last line is sent again,
    // which makes four equal states.
    bridge.beforePass = [&](int pass) {
        if (pass == 3) bridge.writerAttached = false;
    };
    bridge.Run();
    const auto line = SameState(State({}, {-4, 4, -9, 9}));
    EXPECT_THAT(bridge.SentInLoop(), ElementsAre(line, line, line, line));
}

TEST(BridgeLines, NothingIsSentBeforeAWriterStoresALine) {
    FakeBridge bridge;
    bridge.keysPerPass = {std::nullopt, std::nullopt};
    bridge.beforePass = [&](int pass) {
        if (pass == 2) bridge.writerAttached = true;  // attached, text still empty
    };
    bridge.Run();
    EXPECT_THAT(bridge.SentInLoop(), ElementsAre());
}

// Unlike a failed read, which repeats the last line, a text that is not a tracking line sends
// nothing.
class BridgeSkippedTextTest : public testing::TestWithParam<const char*> {};

TEST_P(BridgeSkippedTextTest, SendsNothingAndKeepsTheAxes) {
    FakeBridge bridge;
    bridge.writerAttached = true;
    bridge.regionText = "1000,0,0,10,-10";
    // The 'd' is a probe: its press and release show which axes survived the bad text of pass 2.
    // That text is still there in pass 3 and adds no state, so three are expected.
    bridge.keysPerPass = {std::nullopt, std::nullopt, 'd'};
    bridge.beforePass = [&](int pass) {
        if (pass == 2) bridge.regionText = GetParam();
    };
    bridge.Run();
    const std::array<std::int8_t, 4> axes{15, -15, 30, -30};
    EXPECT_THAT(bridge.SentInLoop(),
                ElementsAre(SameState(State({}, axes)), SameState(State({13}, axes)), SameState(State({}, axes))));
}

// The 43s would give 64 and 127 on the axes, so a text wrongly taken would show up in the tap.
INSTANTIATE_TEST_SUITE_P(Texts, BridgeSkippedTextTest,
                         testing::Values("1000,0,0,43", "999,0,0,43,-43", "1000,0,0 ,43,-43", "7", "",
                                         "hello, tracker"));

}  // namespace
}  // namespace zav::padbridge
