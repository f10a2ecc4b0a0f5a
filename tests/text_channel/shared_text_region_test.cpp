/*
 * Checks the store and the read of a region on plain byte arrays, with no shared memory and no
 * second process. Both functions take a pointer to kRegionSize bytes, so each case can set the
 * flags and the text exactly and compare every byte that matters afterwards. Buffers are filled
 * with a marker first, and a marker that is gone betrays a write out of bounds. The tables hold
 * the edge cases: empty, longest and overlong texts, a missing terminator and a busy flag that
 * stays set.
 */
#include "text_channel/shared_text_region.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>
#include <cstring>
#include <ostream>
#include <string>

namespace SharedTextChannel {
namespace {

using Region = std::array<std::uint8_t, kRegionSize>;
// Differs from the texts and from the terminator, so any byte written over it can be told.
constexpr char kUntouched = '#';
constexpr std::size_t kDestinationSize = 1024;

// The terminator comes from the zero-filled array, so a text may have at most kMaxTextLength
// characters here; the copy itself checks no length.
Region RegionWithText(const std::string& text, std::uint8_t ready = 1, std::uint8_t busy = 0) {
    Region region{};
    region[kReadyFlagOffset] = ready;
    region[kBusyFlagOffset] = busy;
    std::memcpy(region.data() + kTextOffset, text.data(), text.size());
    return region;
}

std::array<char, kDestinationSize> UntouchedDestination() {
    std::array<char, kDestinationSize> destination;
    destination.fill(kUntouched);
    return destination;
}

struct StoreCase {
    const char* name;
    std::string text;
    // Characters expected in the region without the terminator; less than the text's own length
    // when it is cut, as with 1500 characters.
    std::size_t storedLength;
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class StoreRegionTextTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreRegionTextTest, StoresTextAndTerminatorOnlyAndClearsBusy) {
    const StoreCase& c = GetParam();
    Region region;
    // The fill also sets the busy flag to a nonzero value, so finding 0 there later proves that
    // the store cleared it.
    region.fill(0xAA);
    region[kReadyFlagOffset] = 1;

    StoreRegionText(region.data(), c.text.c_str());

    EXPECT_EQ(region[kReadyFlagOffset], 1);
    EXPECT_EQ(region[kBusyFlagOffset], 0);
    for (std::uint32_t offset = 2; offset < kTextOffset; ++offset) {
        EXPECT_EQ(region[offset], 0xAA) << "reserved byte " << offset;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(region.data() + kTextOffset), c.storedLength),
              c.text.substr(0, c.storedLength));
    EXPECT_EQ(region[kTextOffset + c.storedLength], 0);
    // The longest text has its terminator in the last byte, with nothing behind it to look at. The
    // 15 characters of "1000,0,0,10,-10" put the terminator at kTextOffset + 15, and the byte at +
    // 16 must still be 0xAA.
    if (kTextOffset + c.storedLength + 1 < kRegionSize) {
        EXPECT_EQ(region[kTextOffset + c.storedLength + 1], 0xAA) << "stored past the terminator";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StoreRegionTextTest,
    ::testing::Values(StoreCase{"Empty", "", 0}, StoreCase{"Line", "1000,0,0,10,-10", 15},
                      StoreCase{"Longest", std::string(kMaxTextLength, 'x'), kMaxTextLength},
                      StoreCase{"TooLongIsCut", std::string(1500, 'y'), kMaxTextLength}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreRegionText, LongestTextEndsAtLastByteOfRegion) {
    Region region{};
    StoreRegionText(region.data(), std::string(kMaxTextLength, 'x').c_str());
    EXPECT_EQ(region[kRegionSize - 1], 0);
    EXPECT_EQ(region[kRegionSize - 2], 'x');
}

struct ReadCase {
    const char* name;
    Region region;
    std::int32_t status;
    std::string expected;  // what lands in the destination before its terminator
    // An exact count, not a limit, so a change to the waiting loop shows up here.
    std::uint32_t busyTests;
};

std::vector<ReadCase> ReadCases() {
    Region noTerminator{};
    noTerminator[kReadyFlagOffset] = 1;
    // Fills the text area to its end, so the reader has to stop by its own limit and add the
    // terminator itself.
    std::memset(noTerminator.data() + kTextOffset, 'z', kRegionSize - kTextOffset);
    // A clear ready flag ends the read before busy is tested at all, hence 0 tests. With ready
    // set, a clear busy flag costs 2 tests, and a stuck one costs kBusyTests before the text is
    // copied anyway. The 0x80 case shows that flags are tested for nonzero, not for 1.
    return {
        {"NoWriter", RegionWithText("1000,0,0,1,1", 0), -1, "", 0},
        {"Empty", RegionWithText(""), 0, "", 2},
        {"Line", RegionWithText("1000,0,0,10,-10"), 0, "1000,0,0,10,-10", 2},
        {"Longest", RegionWithText(std::string(kMaxTextLength, 'x')), 0, std::string(kMaxTextLength, 'x'), 2},
        {"NoTerminatorIsCut", noTerminator, 0, std::string(kMaxTextLength, 'z'), 2},
        {"BusyStuckCopiesAfterFullWait", RegionWithText("1000,1,2,3,4", 1, 1), 0, "1000,1,2,3,4", kBusyTests},
        {"AnyNonzeroFlagCounts", RegionWithText("1000,1,2,3,4", 0x80, 0x80), 0, "1000,1,2,3,4", kBusyTests},
    };
}

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadRegionTextTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegionTextTest, CopiesWithinBounds) {
    const ReadCase& c = GetParam();
    const Region before = c.region;
    auto destination = UntouchedDestination();

    const ReadOutcome outcome = ReadRegionText(c.region.data(), destination.data());

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.busyTests, c.busyTests);
    EXPECT_EQ(c.region, before) << "the reader changed the region";
    if (c.status != 0) {
        // A refused read writes nothing, not even a terminator.
        EXPECT_EQ(destination, UntouchedDestination());
        return;
    }
    EXPECT_EQ(std::string(destination.data(), c.expected.size()), c.expected);
    EXPECT_EQ(destination[c.expected.size()], '\0');
    // Bytes between the terminator and the 1008th may be written, so they go unchecked; from index
    // 1008 to 1023 each must keep its marker.
    for (std::size_t i = kMaxTextLength + 1; i < destination.size(); ++i) {
        ASSERT_EQ(destination[i], kUntouched) << "wrote past 1008 bytes at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Regions, ReadRegionTextTest, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace SharedTextChannel
