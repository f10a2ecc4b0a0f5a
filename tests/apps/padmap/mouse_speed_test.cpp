#include "mouse_speed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace zav::padmap {
namespace {

struct IntervalCase {
    std::int64_t intervalUs;
    std::int64_t jitterUs;
};

class ReportInterval : public ::testing::TestWithParam<IntervalCase> {};

// Each mouse's own interval, from its reports' time stamps, jitter and all.
TEST_P(ReportInterval, EstimatedPerDevice) {
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int64_t> jitter(-GetParam().jitterUs, GetParam().jitterUs);
    MouseSpeed speed;
    for (std::int64_t k = 1; k <= 200; ++k) {
        speed.Move(1, k * GetParam().intervalUs + jitter(random), true, 3);
        speed.Move(2, k * 1000, false, 1);  // a 1000 Hz mouse beside it
    }
    EXPECT_LE(speed.ReportIntervalUs(1), GetParam().intervalUs);
    EXPECT_GE(speed.ReportIntervalUs(1), GetParam().intervalUs - 2 * GetParam().jitterUs);
    EXPECT_EQ(speed.ReportIntervalUs(2), 1000);
    EXPECT_EQ(speed.ReportIntervalUs(3), kAssumedReportIntervalUs);  // never seen
}

INSTANTIATE_TEST_SUITE_P(Mice, ReportInterval,
                         ::testing::Values(IntervalCase{1000, 0}, IntervalCase{1000, 150}, IntervalCase{2000, 200},
                                           IntervalCase{4000, 300}, IntervalCase{8000, 500}));

// A mouse moved slowly reports only when a count has built up: a steady
// speed all the same, and its own interval again as soon as it moves fast.
TEST(MouseSpeed, SlowMovementIsSteadyToo) {
    MouseSpeed speed;
    for (std::int64_t k = 1; k <= 40; ++k) speed.Move(1, k * 5000, true, 1);
    // One count every 5 ms is 200 counts a second, and no report comes overdue.
    for (std::int64_t now = 200000; now < 205000; now += 500) {
        EXPECT_NEAR(speed.At(now).x, 200.0, 1e-9) << now;
    }
    speed.Move(1, 206000, true, 1);
    speed.Move(1, 207000, true, 1);
    speed.Move(1, 208000, true, 1);
    EXPECT_EQ(speed.ReportIntervalUs(1), 1000);
}

TEST(MouseSpeed, MiceAddUpAndXAndYOfAReportGoTogether) {
    MouseSpeed speed;
    for (std::int64_t k = 1; k <= 40; ++k) {
        speed.Move(1, k * 1000, true, 2);
        speed.Move(1, k * 1000, false, -1);
        if (k % 8 == 0) speed.Move(2, k * 1000 + 300, true, 8);
    }
    const Speed total = speed.At(40300);
    EXPECT_NEAR(total.x, 3000.0, 1e-9);
    EXPECT_NEAR(total.y, -1000.0, 1e-9);
}

// After a slow move the mouse's clock is learnt again as soon as it moves
// fast: the speed is right within a few reports.
TEST(MouseSpeed, FastAfterSlow) {
    MouseSpeed speed;
    for (std::int64_t k = 1; k <= 10; ++k) speed.Move(1, k * 5000, true, 1);
    for (std::int64_t k = 1; k <= 12; ++k) speed.Move(1, 50000 + k * 1000, true, 3);
    EXPECT_NEAR(speed.At(62000).x, 3000.0, 30.0);
}

// A report split in two close together, or stamped out of order, is one.
TEST(MouseSpeed, CloseMovementsAreOneReport) {
    MouseSpeed speed;
    for (std::int64_t k = 1; k <= 40; ++k) {
        speed.Move(1, k * 1000, true, 1);
        speed.Move(1, k * 1000 + kSameReportUs - 1, false, 1);
        speed.Move(1, k * 1000 - 20, true, 1);
    }
    EXPECT_EQ(speed.ReportIntervalUs(1), 1000);
    const Speed at = speed.At(40000 + kSameReportUs + 900);  // not yet overdue
    EXPECT_NEAR(at.x, 2000.0, 1e-9);
    EXPECT_NEAR(at.y, 1000.0, 1e-9);
}

// A mouse stopped: the speed holds until a report is overdue, then falls
// steadily to nothing within one window, and stays there.
TEST(MouseSpeed, StopsOnceAReportIsOverdue) {
    MouseSpeed speed;
    for (std::int64_t k = 1; k <= 50; ++k) speed.Move(1, k * 1000, true, 4);
    EXPECT_NEAR(speed.At(51000).x, 4000.0, 1e-9);
    EXPECT_NEAR(speed.At(51500).x, 4000.0, 1e-9);
    double previous = speed.At(51500).x;
    for (std::int64_t now = 52000; now <= 51500 + kMinSpeedWindowUs; now += 500) {
        const double x = speed.At(now).x;
        EXPECT_LT(x, previous) << now;
        previous = x;
    }
    EXPECT_EQ(previous, 0.0);
    EXPECT_EQ(speed.At(1'000'000).x, 0.0);
    // Moving again after the rest: the first report stands for one interval,
    // not for the whole rest.
    speed.Move(1, 1'000'000, true, 4);
    EXPECT_NEAR(speed.At(1'000'000).x, 4.0 * 1e6 / kMinSpeedWindowUs, 1e-9);
}

TEST(MouseSpeed, ResetForgetsEverything) {
    MouseSpeed speed;
    for (std::int64_t k = 1; k <= 20; ++k) speed.Move(1, k * 4000, true, 4);
    speed.Reset();
    EXPECT_EQ(speed.At(80000).x, 0.0);
    EXPECT_EQ(speed.ReportIntervalUs(1), kAssumedReportIntervalUs);
}

}  // namespace
}  // namespace zav::padmap
