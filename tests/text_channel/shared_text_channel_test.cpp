/*
 * Runs the writer and the reader endpoint inside one process and checks their statuses, the text
 * that passes between them and the bytes left in the region. The endpoints are reached through
 * free functions without a handle, so each test opens what it needs and later calls act on that
 * state. Read returns the text, or "<-1>" for a refused read, which keeps an empty text apart from
 * no writer. RawView gives a further view of the same region, used to plant a flag or to look at
 * bytes that the endpoints don't report.
 */
#include "text_channel/shared_text_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "text_channel/shared_text_region.h"
#include "tests/support/channel_fixture.h"

namespace SharedTextChannel {
namespace {

using ChannelTest = ChannelFixture;

TEST_F(ChannelTest, ReaderFirstSharesTheRegionOfALaterWriter) {
    EXPECT_EQ(OpenReader(), -1);
    // The open reader alone doesn't count as a writer; readiness changes only when OpenWriter is
    // called below.
    EXPECT_EQ(IsWriterReady(), -1);
    EXPECT_EQ(Read(), "<-1>");

    ASSERT_EQ(OpenWriter(), 0);
    EXPECT_EQ(IsWriterReady(), 0);
    EXPECT_EQ(Read(), "");
    ASSERT_EQ(WriteText("1000,0,0,10,-10"), 0);
    EXPECT_EQ(Read(), "1000,0,0,10,-10");
    EXPECT_EQ(Read(), "1000,0,0,10,-10") << "the same text may be read any number of times";
}

// The text stays in the region, but a writer that attaches later shows an
// empty one until it stores its own: padbridge never takes a text left
// behind for the new writer's.
TEST_F(ChannelTest, ClosingTheWriterKeepsTheTextButTheNextWriterShowsNone) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(OpenReader(), 0);
    ASSERT_EQ(WriteText("1000,0,0,10,-10"), 0);
    char destination[1024] = {};
    ASSERT_EQ(ReadText(destination), 0);

    EXPECT_EQ(CloseWriter(), 0);
    // The marker replaces the text just read, so a refused read that touched the destination would
    // show.
    std::strcpy(destination, "kept");
    EXPECT_EQ(ReadText(destination), -1);
    EXPECT_STREQ(destination, "kept");
    EXPECT_EQ(IsWriterReady(), -1);
    // The reader is still open and holds the region, so the bytes left by the closed writer can be
    // looked at.
    auto raw = RawView();
    ASSERT_TRUE(raw.IsOpen());
    EXPECT_STREQ(reinterpret_cast<const char*>(raw.Data() + kTextOffset), "1000,0,0,10,-10");

    ASSERT_EQ(OpenWriter(), 0);
    EXPECT_EQ(Read(), "");
    ASSERT_EQ(WriteText("1000,0,0,20,-20"), 0);
    EXPECT_EQ(Read(), "1000,0,0,20,-20");
}

// A writer that closes right after its last text stays attached for
// kLinger, so that padbridge's next pass still takes the text.
TEST_F(ChannelTest, CloseWriterWaitsUntilTheLastTextStoodForTheLinger) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(OpenReader(), 0);
    // Taken before the store, so the measured span also covers the store itself. Only the lower
    // bound is checked: a slow machine may take longer without failing.
    const auto beforeStore = std::chrono::steady_clock::now();
    ASSERT_EQ(WriteText("1000,0,0,10,-10"), 0);

    EXPECT_EQ(CloseWriter(), 0);

    EXPECT_GE(std::chrono::steady_clock::now() - beforeStore, kLinger);
    EXPECT_EQ(IsWriterReady(), -1);
}

TEST_F(ChannelTest, StuckBusyFlagIsTestedExactlyTheLimitThenCopied) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(OpenReader(), 0);
    ASSERT_EQ(WriteText("1000,0,0,1,1"), 0);
    auto raw = RawView();
    ASSERT_TRUE(raw.IsOpen());

    // Nobody clears a flag set by hand, so the reader uses up all its kBusyTests tests, then
    // copies and still reports success.
    raw.Data()[kBusyFlagOffset] = 1;
    EXPECT_EQ(Read(), "1000,0,0,1,1");
    EXPECT_EQ(Testing::LastBusyTests(), kBusyTests);

    raw.Data()[kBusyFlagOffset] = 0;
    EXPECT_EQ(Read(), "1000,0,0,1,1");
    EXPECT_LE(Testing::LastBusyTests(), 2u);
}

TEST_F(ChannelTest, LongestTextFillsTheRegionToItsLastByte) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(OpenReader(), 0);
    const std::string longest(kMaxTextLength, 'x');
    ASSERT_EQ(WriteText(longest.c_str()), 0);

    auto raw = RawView();
    ASSERT_TRUE(raw.IsOpen());
    // The terminator of a text of kMaxTextLength characters takes the very last byte, so one more
    // character would run out of the region.
    EXPECT_EQ(raw.Data()[kRegionSize - 1], 0);
    EXPECT_EQ(raw.Data()[kRegionSize - 2], 'x');
    EXPECT_EQ(Read(), longest);

    // An overlong text is cut, not refused: of 2000 characters the first kMaxTextLength arrive and
    // the status is still 0.
    ASSERT_EQ(WriteText(std::string(2000, 'y').c_str()), 0);
    EXPECT_EQ(Read(), std::string(kMaxTextLength, 'y'));
}

TEST_F(ChannelTest, ClosingTheReaderChangesNothingInTheRegion) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(WriteText("1000,0,0,5,5"), 0);
    ASSERT_EQ(OpenReader(), 0);
    auto raw = RawView();
    ASSERT_TRUE(raw.IsOpen());
    // With the flag set, a CloseReader that cleared it would show up in the comparison; a flag
    // already at 0 would hide that.
    raw.Data()[kBusyFlagOffset] = 1;
    const std::vector<std::uint8_t> before(raw.Data(), raw.Data() + kRegionSize);

    EXPECT_EQ(CloseReader(), 0);

    EXPECT_EQ(std::vector<std::uint8_t>(raw.Data(), raw.Data() + kRegionSize), before);
}

TEST_F(ChannelTest, RegionIsFreshOnceEveryHolderHasGone) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(OpenReader(), 0);
    ASSERT_EQ(WriteText("1000,0,0,10,-10"), 0);
    {
        // The view lives in its own scope because it holds the region too: left open, it would
        // keep the old bytes alive past both closes.
        auto raw = RawView();
        ASSERT_TRUE(raw.IsOpen());
        // Marks the bytes between the flags and the text, which a store leaves alone, so that a
        // region carried over would be noticed there as well.
        std::memset(raw.Data() + 2, 0x5A, kTextOffset - 2);
    }
    CloseReader();
    CloseWriter();

    auto raw = RawView();
    ASSERT_TRUE(raw.IsOpen());
    EXPECT_TRUE(std::all_of(raw.Data(), raw.Data() + kRegionSize, [](std::uint8_t b) { return b == 0; }));
    // Closed before the endpoints open, so that they don't join a region this view still holds.
    raw.Close();

    EXPECT_EQ(OpenReader(), -1);
    ASSERT_EQ(OpenWriter(), 0);
    EXPECT_EQ(Read(), "");
}

TEST_F(ChannelTest, ClosedEndpointsRefuseAndCloseQuietly) {
    char destination[1024] = "kept";
    EXPECT_EQ(WriteText("1000,0,0,1,1"), -1);
    EXPECT_EQ(ReadText(destination), -1);
    EXPECT_STREQ(destination, "kept");
    EXPECT_EQ(IsWriterReady(), -1);
    // Closing what was never opened counts as success, unlike reading or writing, which give -1.
    EXPECT_EQ(CloseWriter(), 0);
    EXPECT_EQ(CloseReader(), 0);
}

TEST_F(ChannelTest, NullTextOrDestinationIsRefused) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(OpenReader(), 0);
    EXPECT_EQ(WriteText(nullptr), -1);
    EXPECT_EQ(ReadText(nullptr), -1);
}

TEST_F(ChannelTest, OpeningAnOpenEndpointAgainKeepsIt) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(WriteText("1000,0,0,2,2"), 0);
    ASSERT_EQ(OpenReader(), 0);
    // Opening again must not act like a new writer attaching, which would show an empty text until
    // its first store.
    EXPECT_EQ(OpenWriter(), 0);
    EXPECT_EQ(OpenReader(), 0);
    EXPECT_EQ(Read(), "1000,0,0,2,2");
}

}  // namespace
}  // namespace SharedTextChannel
