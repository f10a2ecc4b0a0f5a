#include <gtest/gtest.h>

#include <cmath>

#include "apps/camtrack/centring.h"

namespace zav::camtrack {
namespace {

// A binary fraction, so that frame times add up exactly.
constexpr double kFrame = 0.125;

// Feeds `point` from `from` to `to` seconds, one sample per frame.
void Hold(Centring& centring, Point point, double from, double to) {
    for (int i = 0; from + i * kFrame <= to; ++i) centring.Update(point, from + i * kFrame);
}

TEST(CentringTest, CentreIsTakenAfterTheFirstSteadySecond) {
    Centring centring({1.0, 6.0, 0.0});
    Hold(centring, {100, 100}, 0.0, 0.875);
    EXPECT_FALSE(centring.Centre());
    centring.Update({103, 101}, 1.0);  // within the steady radius
    ASSERT_TRUE(centring.Centre());
    EXPECT_EQ(centring.Centre()->x, 103);
    // Once taken, it stays where it is.
    Hold(centring, {200, 200}, 1.125, 5.0);
    EXPECT_EQ(centring.Centre()->x, 103);
}

TEST(CentringTest, MovingOrLosingThePointStartsTheSecondAgain) {
    Centring centring({1.0, 6.0, 0.0});
    Hold(centring, {100, 100}, 0.0, 0.75);
    centring.Update({120, 100}, 0.875);
    Hold(centring, {120, 100}, 1.0, 1.75);
    EXPECT_FALSE(centring.Centre());
    centring.Lost();
    Hold(centring, {120, 100}, 1.875, 2.75);
    EXPECT_FALSE(centring.Centre());
    centring.Update({120, 100}, 2.875);
    EXPECT_TRUE(centring.Centre());
}

TEST(CentringTest, RecentreTakesTheNextPoint) {
    Centring centring({1.0, 6.0, 0.0});
    centring.RequestRecentre();
    centring.Update({50, 60}, 0.0);
    ASSERT_TRUE(centring.Centre());
    EXPECT_EQ(centring.Centre()->x, 50);
    centring.Update({70, 80}, 0.125);
    EXPECT_EQ(centring.Centre()->x, 50);
    centring.RequestRecentre();
    centring.Update({70, 80}, 0.25);
    EXPECT_EQ(centring.Centre()->x, 70);
    EXPECT_EQ(centring.Centre()->y, 80);
}

// After one time constant the centre has come 1 - 1/e of the way.
TEST(CentringTest, AutoCentreDriftsWithItsTimeConstant) {
    Centring centring({1.0, 6.0, 10.0});
    centring.RequestRecentre();
    centring.Update({0, 0}, 0.0);
    Hold(centring, {100, 0}, kFrame, 10.0);
    ASSERT_TRUE(centring.Centre());
    EXPECT_NEAR(centring.Centre()->x, 100.0 * (1.0 - std::exp(-1.0)), 0.01);
}

}  // namespace
}  // namespace zav::camtrack
