// The period frames' schedule: late wake-ups must not push the grid back
// (the frame rate would fall below the period's), and a stall must not be
// followed by a burst of catch-up frames.
#include "frame_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace zav::padmap {
namespace {

using std::chrono::microseconds;

constexpr microseconds kPeriod{4000};

TEST(FrameSchedule, StaysOnItsGridWhateverTheWakeUpsLateness) {
    const Clock::time_point start{};
    FrameSchedule schedule(start, kPeriod);
    // Woken 0.3 ms late every time, for a thousand periods.
    for (int frame = 0; frame < 1000; ++frame) {
        const Clock::time_point due = start + frame * kPeriod;
        ASSERT_EQ(schedule.Next(), due) << "frame " << frame;
        EXPECT_FALSE(schedule.Due(due - microseconds(1)));
        EXPECT_TRUE(schedule.Due(due + microseconds(300)));
    }
}

TEST(FrameSchedule, EachFrameIsDueOnce) {
    FrameSchedule schedule(Clock::time_point{}, kPeriod);
    const Clock::time_point now = Clock::time_point{} + microseconds(100);
    EXPECT_TRUE(schedule.Due(now));
    EXPECT_FALSE(schedule.Due(now));
}

struct LateCase {
    microseconds late;
    microseconds next;  // after the late frame, from its due time
};

class FrameScheduleLate : public ::testing::TestWithParam<LateCase> {};

// Up to a period late the grid holds (the next frame comes sooner);
// further behind it starts afresh a period from now, one frame, no burst.
TEST_P(FrameScheduleLate, CatchesUpOnlyWithinAPeriod) {
    const LateCase& c = GetParam();
    const Clock::time_point start{};
    FrameSchedule schedule(start, kPeriod);
    ASSERT_TRUE(schedule.Due(start + c.late));
    EXPECT_EQ(schedule.Next(), start + c.next);
}

INSTANTIATE_TEST_SUITE_P(Lateness, FrameScheduleLate,
                         ::testing::Values(LateCase{microseconds(0), kPeriod}, LateCase{microseconds(3000), kPeriod},
                                           LateCase{microseconds(8000), kPeriod},
                                           LateCase{microseconds(8001), microseconds(12001)},
                                           LateCase{microseconds(100000), microseconds(104000)}));

}  // namespace
}  // namespace zav::padmap
