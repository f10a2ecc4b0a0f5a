/*
 * Drives the adapter model with feature and output reports as a PC would, then checks its state
 * byte, queued input reports, counters and frame log. Most tests first run the common set-up,
 * which leaves a neutral frame in the queue; where only echoes matter, the queue is emptied before
 * frames are written. The tests set the model's time themselves, so delays are checked without
 * waiting. Options are given at construction, or replaced after the set-up when they should act on
 * the written frames alone.
 */
#include "adapter/adapter_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/controller_frame.h"

namespace zav::adapter {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Six different bytes, so a lost, repeated or swapped byte shows in the comparison.
constexpr ControllerFrame kFrame = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5};

// Default options with one knob changed.
template <typename Change>
AdapterOptions With(Change change) {
    AdapterOptions options;
    change(options);
    return options;
}

// The first byte of the report is its ID, and the vector's size is the length the model sees, so a
// short report is made by leaving bytes out.
bool Set(AdapterModel& model, Bytes report) {
    return model.SetFeature(report.data(), static_cast<std::uint32_t>(report.size()));
}

// The 0xEE must be overwritten by the get; if the model left the buffer alone, the result would
// match none of the expected states.
std::uint8_t State(AdapterModel& model) {
    std::uint8_t report[2] = {0x42, 0xEE};
    EXPECT_TRUE(model.GetFeature(report, 2));
    return report[1];
}

// The PC's side of the open handshake and set-up, as the library runs it.
void OpenAndSetUp(AdapterModel& model) {
    Set(model, {0x40, 0x02});
    Set(model, {0x41, 0x00});
    Set(model, {0x49, 0, 0, 0, 0});
    Set(model, {0x45, 0x01});
    // The baud rate comes first, little-endian: 00 C2 01 00 is 0x0001C200, or 115200. The last
    // four bytes are the line settings.
    Set(model, {0x46, 0x00, 0xC2, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00});
    Set(model, {0x4B, 0xFB, 0x04});
    // The flush has to come before the last report. That report changes bit 0x04 from clear (0xFB)
    // to set (0x04), which brings the neutral frame; a later flush would discard it.
    model.Flush();
    Set(model, {0x4B, 0x04, 0x04});
}

// Every queued input report, each cut to its ID and payload.
std::vector<Bytes> TakeAll(AdapterModel& model) {
    std::vector<Bytes> reports;
    std::uint8_t report[kInputReportLength];
    // Reading removes reports, so a second call returns only what was queued or became readable
    // since.
    while (model.TakeInputReport(report, sizeof report)) {
        // The low seven bits of the ID are the payload length: 0x86 means 6, so bytes 7 to 63 must
        // be zero.
        for (std::size_t i = 1 + (report[0] & 0x7F); i < sizeof report; ++i) EXPECT_EQ(report[i], 0) << i;
        reports.emplace_back(report, report + 1 + (report[0] & 0x7F));
    }
    return reports;
}

bool WriteFrame(AdapterModel& model, const ControllerFrame& frame) {
    // 0x80 plus the six bytes of the frame; the rest of the report stays zero.
    std::uint8_t report[kOutputReportLength] = {0x86};
    std::copy(frame.begin(), frame.end(), report + 1);
    return model.WriteOutput(report, sizeof report);
}

// Only an adapter found in state 0 goes to state 1 and opens the link on activation. One found in
// state 1 or 2 keeps that state, and LinkOpen stays false, so state 1 alone does not prove that
// the link is ours.
TEST(AdapterModelHandshake, StateByteThroughOpenAndClose) {
    struct Case {
        std::uint8_t stateAtOpen;
        std::uint8_t afterActivate;
        bool linkOpen;
    };
    for (const Case& c : {Case{0, 1, true}, Case{1, 1, false}, Case{2, 2, false}}) {
        SCOPED_TRACE(int{c.stateAtOpen});
        AdapterModel model(With([&](AdapterOptions& o) { o.stateAtOpen = c.stateAtOpen; }));
        ASSERT_TRUE(Set(model, {0x40, 0x02}));
        EXPECT_EQ(State(model), c.stateAtOpen);
        ASSERT_TRUE(Set(model, {0x41, 0x00}));
        EXPECT_EQ(State(model), c.afterActivate);
        EXPECT_EQ(model.LinkOpen(), c.linkOpen);
    }
}

TEST(AdapterModelHandshake, CloseAndBackOutEndTheLink) {
    // Code 2 is also the first report of the set-up; sent on an open link, it ends the link
    // instead.
    for (std::uint8_t code : {std::uint8_t{2}, std::uint8_t{1}}) {
        // A new model for each code, so the second code also meets an open, enabled link.
        AdapterModel model;
        OpenAndSetUp(model);
        ASSERT_TRUE(model.Enabled());
        ASSERT_TRUE(Set(model, {0x40, code}));
        EXPECT_EQ(State(model), 0);
        EXPECT_FALSE(model.LinkOpen());
        EXPECT_FALSE(model.Enabled());
    }
}

TEST(AdapterModelFeatures, KeepsAndReportsTheSetUpValues) {
    AdapterModel model;
    OpenAndSetUp(model);
    EXPECT_EQ(model.Line().baudRate, 115200u);
    EXPECT_EQ(model.Line().lineSettings, (std::array<std::uint8_t, 4>{0, 0, 8, 0}));
    EXPECT_EQ(model.ReportK(), 0x04);

    // Four different values replace the zeros of the set-up, so the get must return the new bytes
    // in their order.
    ASSERT_TRUE(Set(model, {0x49, 1, 2, 3, 4}));
    std::uint8_t reportI[5] = {0x49};
    ASSERT_TRUE(model.GetFeature(reportI, 5));
    EXPECT_EQ(Bytes(reportI, reportI + 5), (Bytes{0x49, 1, 2, 3, 4}));

    // Only the ID is filled in; the other eight bytes must come from the model, in the layout in
    // which they were set.
    std::uint8_t line[9] = {0x46};
    ASSERT_TRUE(model.GetFeature(line, 9));
    EXPECT_EQ(Bytes(line, line + 9), (Bytes{0x46, 0x00, 0xC2, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00}));
}

TEST(AdapterModelFeatures, RefusesWhatAnAdapterDoesNotTake) {
    AdapterModel model;
    // The set-up comes first so that the refusals are due to the reports themselves and not to a
    // closed link.
    OpenAndSetUp(model);
    EXPECT_FALSE(Set(model, {0x3F, 0x00}));                 // unknown ID
    EXPECT_FALSE(Set(model, {0x42, 0x00}));                 // get-only report
    EXPECT_FALSE(Set(model, {0x46, 0x00, 0xC2, 0x01}));     // shorter than the report
    EXPECT_FALSE(Set(model, {0x40, 0x03}));                 // no such control code
    EXPECT_FALSE(Set(model, {0x48, 0x03}));                 // no such selector
    std::uint8_t get[2] = {0x45, 0};
    EXPECT_FALSE(model.GetFeature(get, 2));                 // set-only report
    // Report 0x47 is five bytes long, so a two-byte buffer cannot hold it.
    std::uint8_t shortG[2] = {0x47, 0};
    EXPECT_FALSE(model.GetFeature(shortG, 2));

    // The same opening reports precede the enable, so it is the option that makes it fail.
    AdapterModel refusing(With([&](AdapterOptions& o) { o.refuseEnable = true; }));
    Set(refusing, {0x40, 0x02});
    Set(refusing, {0x41, 0x00});
    EXPECT_FALSE(Set(refusing, {0x45, 0x01}));
    EXPECT_FALSE(refusing.Enabled());
}

TEST(AdapterModelSerial, SendsTheNeutralFrameOnceSetUpIsDone) {
    struct Case {
        const char* name;
        AdapterOptions options;
        std::vector<Bytes> reports;
    };
    // Differs from the default neutral frame only in its last byte, 0x02 for 0x01, which shows
    // that the option's bytes are sent.
    const ControllerFrame odd = {0xFF, 0xFF, 0x01, 0x01, 0x01, 0x02};
    // With chunks of two the six bytes make three reports, each with the ID 0x80 + 2 = 0x82. A
    // silentAfter of 0 holds back even the neutral frame.
    const Case cases[] = {
        {"whole", {}, {{0x86, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01}}},
        {"chunks of two", With([&](AdapterOptions& o) { o.chunk = 2; }), {{0x82, 0xFF, 0xFF}, {0x82, 0x01, 0x01}, {0x82, 0x01, 0x01}}},
        {"own bytes", With([&](AdapterOptions& o) { o.neutral = odd; }), {{0x86, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x02}}},
        {"enable refused", With([&](AdapterOptions& o) { o.refuseEnable = true; }), {}},
        {"silent", With([&](AdapterOptions& o) { o.silentAfter = 0; }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterModel model(c.options);
        OpenAndSetUp(model);
        EXPECT_EQ(TakeAll(model), c.reports);
    }
}

TEST(AdapterModelSerial, NothingBeforeTheConsoleSideIsReleased) {
    AdapterModel model;
    Set(model, {0x40, 0x02});
    Set(model, {0x41, 0x00});
    Set(model, {0x45, 0x01});
    // The set-up stops here, with bit 0x04 still clear; the report that sets it is left out, so no
    // neutral frame may appear.
    Set(model, {0x4B, 0xFB, 0x04});
    EXPECT_EQ(model.QueuedReports(), 0u);
}

TEST(AdapterModelSerial, EchoesEveryFrameAsTheKnobsSay) {
    struct Case {
        const char* name;
        AdapterOptions options;
        std::vector<Bytes> reports;
        std::uint64_t injected;
    };
    // corruptEchoByte counts from zero and inverts the byte: index 4 turns 0xF4 into 0x0B. The
    // stray byte travels in the same report as the echo, so the ID grows from 0x86 to 0x87.
    const Case cases[] = {
        {"plain", {}, {{0x86, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5}}, 0},
        {"chunks of four", With([&](AdapterOptions& o) { o.chunk = 4; }), {{0x84, 0xF0, 0xF1, 0xF2, 0xF3}, {0x82, 0xF4, 0xF5}}, 0},
        {"stray byte", With([&](AdapterOptions& o) { o.extraByteAfterEcho = true; }), {{0x87, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0x55}}, 1},
        {"fifth byte corrupted", With([&](AdapterOptions& o) { o.corruptEchoByte = 4; }), {{0x86, 0xF0, 0xF1, 0xF2, 0xF3, 0x0B, 0xF5}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterModel model;
        OpenAndSetUp(model);
        TakeAll(model);
        // Replaced only now, so the set-up and its neutral frame ran under the default options and
        // one echo alone feels the knobs.
        model.Options() = c.options;
        ASSERT_TRUE(WriteFrame(model, kFrame));
        EXPECT_EQ(TakeAll(model), c.reports);
        EXPECT_EQ(model.Counters().echoFailuresInjected, c.injected);
        EXPECT_EQ(model.Counters().framesReceived, 1u);
    }
}

TEST(AdapterModelSerial, AssemblesFramesAcrossReports) {
    AdapterModel model;
    OpenAndSetUp(model);
    TakeAll(model);
    const std::uint8_t first[5] = {0x84, 0xF0, 0xF1, 0xF2, 0xF3};
    // The ID claims two bytes, which complete the frame; the two zeros behind them are padding and
    // must not count towards the next one.
    const std::uint8_t second[5] = {0x82, 0xF4, 0xF5, 0x00, 0x00};
    ASSERT_TRUE(model.WriteOutput(first, 5));
    // Four of six bytes have arrived, and an echo is made only for a whole frame.
    EXPECT_EQ(model.QueuedReports(), 0u);
    ASSERT_TRUE(model.WriteOutput(second, 5));
    EXPECT_EQ(TakeAll(model), (std::vector<Bytes>{{0x86, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5}}));
    ASSERT_EQ(model.LoggedFrames(), 1u);
    EXPECT_EQ(model.LoggedFrame(0).wire, kFrame);
}

TEST(AdapterModelSerial, RefusesMalformedDataReports) {
    AdapterModel model;
    OpenAndSetUp(model);
    const std::vector<Bytes> reports = {
        {0x80, 0x00, 0x00},        // no payload
        {0x40, 0x01, 0x02},        // not a data report
        {0x8A, 0x01, 0x02, 0x03},  // claims more than it holds
        {0x81},                    // too short to hold anything
    };
    for (const Bytes& report : reports) {
        EXPECT_FALSE(model.WriteOutput(report.data(), static_cast<std::uint32_t>(report.size())));
    }
    // The bytes after the IDs add up to 2 + 2 + 3 = 7, enough for a frame, so keeping bytes of
    // refused reports would show here.
    EXPECT_EQ(model.Counters().framesReceived, 0u);
}

TEST(AdapterModelSerial, FallsSilentAfterNFrames) {
    AdapterModel model(With([&](AdapterOptions& o) { o.silentAfter = 2; }));
    OpenAndSetUp(model);
    TakeAll(model);
    // The neutral frame does not use up the limit: two written frames are still echoed. The third
    // is accepted and counted, but gets no echo.
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(WriteFrame(model, kFrame));
        EXPECT_EQ(TakeAll(model).size(), frame <= 2 ? 1u : 0u);
    }
    EXPECT_EQ(model.Counters().framesReceived, 3u);
}

TEST(AdapterModelSerial, FullQueueDropsNewReports) {
    AdapterModel model(With([&](AdapterOptions& o) { o.chunk = 1; }));
    OpenAndSetUp(model);
    // With one byte to a report the neutral frame alone takes six places, so the queue is emptied
    // to start the count at zero.
    TakeAll(model);
    for (int frame = 0; frame < 11; ++frame) WriteFrame(model, kFrame);  // 66 one-byte reports
    EXPECT_EQ(model.QueuedReports(), kInputQueueDepth);
    // With a depth of 63, three of the 66 reports are dropped.
    EXPECT_EQ(model.Counters().reportsDropped, 66 - kInputQueueDepth);
}

// Output held by the echo delay becomes readable once the transport's time
// reaches it, in the order it was made. The neutral frame and the echoes of
// frames A and B are all made at t = 1000.
TEST(AdapterModelSerial, EchoDelayHoldsOutputUntilItsTime) {
    struct Case {
        const char* name;
        AdapterOptions options;
        std::vector<std::vector<Bytes>> readableAt;  // at t = 1000, 1099, 1100
        // Concerns the report at the front of the queue: it is empty when that one can be read
        // now, even if a later one is still held.
        std::optional<std::uint64_t> heldUntil;      // at t = 1000
        std::uint64_t delayedTaken;
    };
    const ControllerFrame a = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    const ControllerFrame b = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
    const Bytes neutral = {0x86, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01};
    const Bytes echoA = {0x86, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    const Bytes echoB = {0x86, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
    // The number counts outputs from zero: 0 is the neutral frame, 1 the echo of A, 2 the echo of
    // B. Without a number each output is delayed.
    const auto delayed = [](std::optional<std::uint32_t> only) {
        return With([&](AdapterOptions& o) {
            o.echoDelayMs = 100;
            o.delayOnly = only;
        });
    };
    // In the third case the echoes have no delay of their own but wait behind the neutral frame,
    // since order is kept. Only one report is therefore counted as delayed, although three arrive
    // late.
    const Case cases[] = {
        {"no delay", {}, {{neutral, echoA, echoB}, {}, {}}, std::nullopt, 0},
        {"every output", delayed(std::nullopt), {{}, {}, {neutral, echoA, echoB}}, 1100, 3},
        {"only the neutral frame, the echoes behind it", delayed(0), {{}, {}, {neutral, echoA, echoB}}, 1100, 1},
        {"only the echo of the second frame", delayed(2), {{neutral, echoA}, {}, {echoB}}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdapterModel model(c.options);
        model.SetTime(1000);
        OpenAndSetUp(model);
        ASSERT_TRUE(WriteFrame(model, a));
        ASSERT_TRUE(WriteFrame(model, b));
        // Asked before anything is read, while the neutral frame is still at the front.
        EXPECT_EQ(model.HeldUntil(), c.heldUntil);
        // Output made at 1000 with a delay of 100 is due at 1100; 1099 shows that it does not come
        // a millisecond early.
        const std::uint64_t times[] = {1000, 1099, 1100};
        for (std::size_t i = 0; i < 3; ++i) {
            model.SetTime(times[i]);
            EXPECT_EQ(TakeAll(model), c.readableAt[i]) << "at " << times[i];
        }
        EXPECT_EQ(model.Counters().delayedReportsTaken, c.delayedTaken);
    }
}

// A flush discards what the PC could read; output the adapter still holds
// comes later all the same.
TEST(AdapterModelSerial, FlushLeavesHeldOutput) {
    AdapterModel model(With([&](AdapterOptions& o) {
        o.echoDelayMs = 100;
        // Output 2 is the echo of the second frame; the neutral frame and the first echo can be
        // read at once and fall to the flush.
        o.delayOnly = 2;
    }));
    model.SetTime(1000);
    OpenAndSetUp(model);
    ASSERT_TRUE(WriteFrame(model, kFrame));
    ASSERT_TRUE(WriteFrame(model, kFrame));
    model.Flush();
    // The count includes the held report, although the read that follows returns nothing yet.
    EXPECT_EQ(model.QueuedReports(), 1u);
    EXPECT_EQ(TakeAll(model).size(), 0u);
    model.SetTime(1100);
    EXPECT_EQ(TakeAll(model), (std::vector<Bytes>{{0x86, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5}}));
}

TEST(AdapterModelBus, DropsOffAfterNFramesAndComesBackOnReplug) {
    AdapterModel model(With([&](AdapterOptions& o) { o.unplugAfter = 2; }));
    OpenAndSetUp(model);
    TakeAll(model);
    ASSERT_TRUE(WriteFrame(model, kFrame));
    EXPECT_EQ(TakeAll(model).size(), 1u);
    // The second frame reaches the limit, but the adapter stays attached until its echo has been
    // taken, so the PC does not lose the last answer.
    ASSERT_TRUE(WriteFrame(model, kFrame));
    EXPECT_TRUE(model.Attached()) << "gone before its echo was read";
    EXPECT_EQ(TakeAll(model).size(), 1u);
    EXPECT_FALSE(model.Attached());
    EXPECT_FALSE(WriteFrame(model, kFrame));
    EXPECT_FALSE(Set(model, {0x40, 0x02}));

    // Coming back does not restore the link: the state is 0 again, and the whole set-up has to be
    // repeated before a neutral frame appears.
    model.Replug();
    EXPECT_TRUE(model.Attached());
    EXPECT_FALSE(model.LinkOpen());
    EXPECT_EQ(State(model), 0);
    OpenAndSetUp(model);
    EXPECT_EQ(TakeAll(model).size(), 1u) << "neutral frame after the replug";
}

TEST(AdapterModelLog, KeepsTheMostRecentFrames) {
    AdapterModel model;
    OpenAndSetUp(model);
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i) {
        ControllerFrame frame = kFrame;
        // The third byte carries the low eight bits of the frame's number, which identifies the
        // frame in the log.
        frame[2] = static_cast<std::uint8_t>(i);
        WriteFrame(model, frame);
        // Echoes are thrown away each time so that the input queue does not fill up; the log is
        // not affected by a flush.
        model.Flush();
    }
    ASSERT_EQ(model.LoggedFrames(), kFrameLogDepth);
    // Index 0 is the oldest frame still kept, not the first one written; the last index is the
    // newest.
    EXPECT_EQ(model.LoggedFrame(0).wire[2], static_cast<std::uint8_t>(kFrames - kFrameLogDepth));
    EXPECT_EQ(model.LoggedFrame(kFrameLogDepth - 1).wire[2], static_cast<std::uint8_t>(kFrames - 1));
    EXPECT_EQ(model.Counters().framesReceived, static_cast<std::uint64_t>(kFrames));
}

}  // namespace
}  // namespace zav::adapter
