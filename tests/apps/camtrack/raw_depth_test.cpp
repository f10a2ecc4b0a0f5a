// The depth camera's readings to millimetres, and back as the tests write
// recordings: the recording the replay plays is the depth the tracker sees.
#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/camtrack/raw_depth.h"
#include "tests/apps/camtrack/synthetic_depth.h"

namespace zav::camtrack {
namespace {

struct RawCase {
    std::uint16_t raw;
    std::uint16_t mm;
};

class RawDepthTest : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawDepthTest, ReadingToMillimetres) { EXPECT_EQ(RawDepthToMillimetres(GetParam().raw), GetParam().mm); }

INSTANTIATE_TEST_SUITE_P(Readings, RawDepthTest,
                         ::testing::Values(RawCase{0, 300}, RawCase{500, 557}, RawCase{759, 1000},
                                           RawCase{1000, 3848},
                                           // Past 10 m the fit runs away: no reading.
                                           RawCase{1060, 0}, RawCase{1084, 0}, RawCase{1500, 0},
                                           RawCase{kRawNoReading, 0}, RawCase{0xffff, 0}));

TEST(RawDepthRoundTripTest, WrittenDepthsReadBackWithinTheCamerasStep) {
    EXPECT_EQ(testing::MillimetresToRaw(0), kRawNoReading);
    for (int mm = 400; mm <= 4000; mm += 50) {
        const std::uint16_t back = RawDepthToMillimetres(testing::MillimetresToRaw(static_cast<std::uint16_t>(mm)));
        // One step of the reading is about 3 mm at 1 m, 25 mm at 3 m.
        EXPECT_LE(std::abs(back - mm), mm * mm / 300000 + 2) << mm << " mm";
    }
}

}  // namespace
}  // namespace zav::camtrack
