// When the send loop's period frames are due: on a fixed grid from the
// start, so that late wake-ups do not add up and slow the frame rate, and
// afresh from now after falling behind by more than a period, so that a
// stall is not followed by a burst of frames.
#pragma once

#include "input_source.h"

namespace zav::padmap {

class FrameSchedule {
public:
    FrameSchedule(Clock::time_point start, Clock::duration period);

    Clock::time_point Next() const { return next_; }

    // True when a frame is due at now, and moves on to the following one.
    bool Due(Clock::time_point now);

private:
    Clock::duration period_;
    Clock::time_point next_;
};

}  // namespace zav::padmap
