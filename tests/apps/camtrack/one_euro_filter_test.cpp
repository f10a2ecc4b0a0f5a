/*
 * Feeds the filter made-up points at 30 frames a second and checks both sides of its trade-off:
 * jitter at rest must shrink, yet a quick move must not trail far behind. Each sample carries its
 * own time, so the tests run without waiting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "apps/camtrack/one_euro_filter.h"

namespace zav::camtrack {
namespace {

constexpr double kFrame = 1.0 / 30.0;

TEST(OneEuroFilterTest, FirstSampleAndStillPointPassUnchanged) {
    OneEuroFilter filter({});
    for (int i = 0; i < 60; ++i) {
        const Point out = filter.Filter({123.25, 45.5}, i * kFrame);
        ASSERT_EQ(out.x, 123.25);
        ASSERT_EQ(out.y, 45.5);
    }
}

TEST(OneEuroFilterTest, JitterAtRestIsSmoothed) {
    OneEuroFilter filter({});
    double low = 1e9;
    double high = -1e9;
    for (int i = 0; i < 300; ++i) {
        // ±2 px of jitter every frame, as a detector's corners give.
        const Point out = filter.Filter({100.0 + (i % 2 == 0 ? 2.0 : -2.0), 50.0}, i * kFrame);
        // The first 150 samples, 5 s, are left for settling. The raw swing is 4 px.
        if (i >= 150) {
            low = std::min(low, out.x);
            high = std::max(high, out.x);
        }
    }
    EXPECT_LT(high - low, 1.0);
}

// At 300 px/s the speed term opens the filter: far less lag than the same
// filter at its resting cutoff.
TEST(OneEuroFilterTest, FollowsAQuickMoveWithLittleLag) {
    const auto lagAfterHalfASecond = [](double speedCoefficient) {
        OneEuroFilter filter({1.0, speedCoefficient, 1.0});
        Point out;
        for (int i = 0; i <= 15; ++i) out = filter.Filter({300.0 * i * kFrame, 0.0}, i * kFrame);
        // Frame 15 falls at 0.5 s, where the true point is 300 * 0.5 = 150.
        return 150.0 - out.x;
    };
    EXPECT_LT(lagAfterHalfASecond(0.05), 12.0);
    EXPECT_GT(lagAfterHalfASecond(0.0), 30.0);
}

TEST(OneEuroFilterTest, RepeatedTimeKeepsTheLastValueAndResetForgets) {
    OneEuroFilter filter({});
    filter.Filter({10.0, 10.0}, 0.0);
    // No time has passed since the first sample, so the new point is ignored.
    const Point kept = filter.Filter({50.0, 50.0}, 0.0);
    EXPECT_EQ(kept.x, 10.0);
    filter.Reset();
    const Point fresh = filter.Filter({50.0, 60.0}, 0.1);
    EXPECT_EQ(fresh.x, 50.0);
    EXPECT_EQ(fresh.y, 60.0);
}

}  // namespace
}  // namespace zav::camtrack
