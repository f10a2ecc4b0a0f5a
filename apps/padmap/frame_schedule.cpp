/*
 * Tells a loop whether a frame is due, moving the due time on with each one.
 */
#include "frame_schedule.h"

namespace zav::padmap {

FrameSchedule::FrameSchedule(Clock::time_point start, Clock::duration period) : period_(period), next_(start) {}

bool FrameSchedule::Due(Clock::time_point now) {
    if (now < next_) return false;
    next_ += period_;
    // With an 8 ms period, a frame due at 100 and asked for at 120 puts the next at 128, not 108.
    if (now - next_ > period_) next_ = now + period_;
    return true;
}

}  // namespace zav::padmap
