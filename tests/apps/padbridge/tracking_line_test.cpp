/*
 * Checks the two steps that turn a tracker's text into stick axes. ReadTrackingNumbers reads up to
 * five comma-separated integers and returns how many it got; ReadTrackingLine gives axes only when
 * all five are there and the first is 1000. The number cases run twice, against a written-out
 * answer and against sscanf, while numbers outside 32 bits have a suite of their own because
 * sscanf is no reference there.
 */
#include "apps/padbridge/tracking_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace zav::padbridge {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct NumbersCase {
    const char* name;
    std::string text;
    std::vector<std::int32_t> numbers;  // as many as are read
};

std::ostream& operator<<(std::ostream& out, const NumbersCase& c) { return out << c.name; }

std::vector<std::int32_t> Read(const std::string& text) {
    std::array<std::int32_t, kTrackingNumberCount> numbers{};
    const int count = ReadTrackingNumbers(text.c_str(), numbers);
    // Cut to the count, so one comparison covers both how many numbers were read and their values.
    return {numbers.begin(), numbers.begin() + count};
}

class ReadTrackingNumbersTest : public testing::TestWithParam<NumbersCase> {};

TEST_P(ReadTrackingNumbersTest, ReadsWhatTheFormatMatches) {
    EXPECT_EQ(Read(GetParam().text), GetParam().numbers);
}

// Every case in the 32-bit range reads exactly as the C library's sscanf.
TEST_P(ReadTrackingNumbersTest, AgreesWithSscanfInRange) {
    const NumbersCase& c = GetParam();
    int n[5] = {};
    const int count = std::sscanf(c.text.c_str(), "%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4]);
    // sscanf returns EOF, a negative count, when the text ends before the first number, as with ""
    // or only blanks. For "abc" it returns 0. Both mean no numbers here.
    const std::vector<std::int32_t> expected(n, n + (count < 0 ? 0 : count));
    EXPECT_EQ(Read(c.text), expected);
}

// As with %d, blanks may stand before a number but not before a comma: "1000 ,0" stops after one
// number. "0x10" reads as 0, then stops because x is not a comma.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadTrackingNumbersTest,
    testing::Values(
        NumbersCase{"Full", "1000,0,0,10,-10", {1000, 0, 0, 10, -10}},
        NumbersCase{"Signs", "+1,-2,+3,-0,4", {1, -2, 3, 0, 4}},
        NumbersCase{"BlanksBeforeNumbers", " 1000,\t7, 7,\n-3,  3", {1000, 7, 7, -3, 3}},
        NumbersCase{"BlankBeforeCommaEnds", "1000 ,0,0,1,1", {1000}},
        NumbersCase{"BlankBetweenSignAndDigits", "1000,- 5,0,1,1", {1000}},
        NumbersCase{"TextAfterFifthIgnored", "1000,1,2,3,4,5,6 junk", {1000, 1, 2, 3, 4}},
        NumbersCase{"TrailingNewline", "1000,1,2,3,4\r\n", {1000, 1, 2, 3, 4}},
        NumbersCase{"FourNumbers", "1000,1,2,3", {1000, 1, 2, 3}},
        NumbersCase{"MissingNumber", "1000,,2,3,4", {1000}},
        NumbersCase{"LoneSign", "1000,-,2,3,4", {1000}},
        NumbersCase{"HexStopsAtX", "0x10,1,2,3,4", {0}},
        NumbersCase{"Letters", "abc", {}},
        NumbersCase{"Empty", "", {}},
        NumbersCase{"OnlyBlanks", "   ", {}},
        NumbersCase{"LeadingZeros", "0001000,007,0,0,0", {1000, 7, 0, 0, 0}},
        NumbersCase{"Limits", "2147483647,-2147483648,0,0,0", {kMax, kMin, 0, 0, 0}}),
    [](const testing::TestParamInfo<NumbersCase>& info) { return std::string(info.param.name); });

// Where sscanf's behaviour is undefined, numbers saturate.
class ReadOutOfRangeNumbersTest : public testing::TestWithParam<NumbersCase> {};

// 4294968296 is 2^32 + 1000. Wrapped to 32 bits it would become 1000 and pass for the start of a
// valid line; saturated, it cannot.
TEST_P(ReadOutOfRangeNumbersTest, Saturate) { EXPECT_EQ(Read(GetParam().text), GetParam().numbers); }

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadOutOfRangeNumbersTest,
    testing::Values(NumbersCase{"JustOut", "2147483648,-2147483649,0,0,0", {kMax, kMin, 0, 0, 0}},
                    NumbersCase{"Huge", "1000,0,0,99999999999999999999999,-99999999999999999999999",
                                {1000, 0, 0, kMax, kMin}},
                    NumbersCase{"WrapsIn32Bits", "4294968296,0,0,1,1", {kMax, 0, 0, 1, 1}}),
    [](const testing::TestParamInfo<NumbersCase>& info) { return std::string(info.param.name); });

struct LineCase {
    const char* name;
    std::string text;
    // Empty for a rejected text, which keeps it apart from a centred line, whose four axes are
    // zero.
    std::optional<std::array<std::int8_t, 4>> axes;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }

class ReadTrackingLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReadTrackingLineTest, GivesTheAxes) { EXPECT_EQ(ReadTrackingLine(GetParam().text.c_str()), GetParam().axes); }

using Axes = std::array<std::int8_t, 4>;

// The fourth and fifth numbers drive the axes, times 1.5 for the first pair and times 3 for the
// second, cut toward zero and limited to -127..127. So 43 gives 64 (from 64.5) and 127 (from 129).
// The lower limit is -127, not -128, even for the smallest input. Tripling 2147483647 does not fit
// in 32 bits, so the product needs a wider type before it is limited.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadTrackingLineTest,
    testing::Values(
        LineCase{"Scaled", "1000,0,0,10,-10", Axes{15, -15, 30, -30}},
        LineCase{"FractionDroppedTowardZero", "1000,7,7,-3,3", Axes{-4, 4, -9, 9}},
        LineCase{"HalfDroppedFromAnOddInteger", "1000,0,0,5,-5", Axes{7, -7, 15, -15}},
        LineCase{"LimitedBothGains", "1000,0,0,85,-85", Axes{127, -127, 127, -127}},
        LineCase{"LimitedRightStickOnly", "1000,0,0,43,-43", Axes{64, -64, 127, -127}},
        LineCase{"Centred", "1000,5,5,0,0", Axes{0, 0, 0, 0}},
        LineCase{"SecondAndThirdIgnored", "1000,-99999,12345,1,-1", Axes{1, -1, 3, -3}},
        LineCase{"ProductsBeyond32Bits", "1000,0,0,2147483647,-2147483648", Axes{127, -127, 127, -127}},
        LineCase{"SaturatedNumbers", "1000,0,0,-99999999999999,99999999999999", Axes{-127, 127, -127, 127}},
        LineCase{"FourNumbers", "1000,0,0,10", std::nullopt},
        LineCase{"WrongFirstNumber", "999,0,0,10,-10", std::nullopt},
        LineCase{"BlankBeforeComma", "1000,0,0 ,10,-10", std::nullopt},
        LineCase{"OneCharacter", "1", std::nullopt},
        LineCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zav::padbridge
