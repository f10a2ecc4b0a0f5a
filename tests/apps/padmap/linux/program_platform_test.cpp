// padmap's fine timing on Linux: the loop's thread wakes without the
// default timer slack while it lives, and the thread's own slack returns.
#include "program_platform.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace zav::padmap {
namespace {

long TimerSlack() {
    return prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
}

TEST(FineTiming, RemovesTheTimerSlackWhileItLivesAndPutsTheOldOneBack) {
    ASSERT_EQ(prctl(PR_SET_TIMERSLACK, 70000UL, 0, 0, 0), 0);
    {
        const FineTiming timing;
        EXPECT_EQ(TimerSlack(), 1);
    }
    EXPECT_EQ(TimerSlack(), 70000);
    prctl(PR_SET_TIMERSLACK, 0UL, 0, 0, 0);
}

}  // namespace
}  // namespace zav::padmap
