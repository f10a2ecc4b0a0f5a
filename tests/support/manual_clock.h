// A clock for the channel's looks at the region's name that moves only when
// a test moves it, so that a test says exactly which reads look.
#pragma once

#include <chrono>

#include "text_channel/shared_text_channel_testing.h"

namespace manual_clock {

using Clock = std::chrono::steady_clock;

// The time it shows, and how far each reading of it moves it on.
inline Clock::time_point now{};
inline Clock::duration step{};

inline Clock::time_point Read() {
    now += step;
    return now;
}

// Puts both endpoints of this process on the manual clock, moving `step`
// at each reading; the channel fixture puts the steady clock back.
inline void Use(Clock::duration stepPerReading = {}) {
    step = stepPerReading;
    SharedTextChannel::Testing::SetNameCheckClock(Read);
}

}  // namespace manual_clock
