/*
 * Plays counted wheel notches as separate presses: Notch adds to the count, and Advance alone
 * changes the button.
 */
#include "wheel_pulse.h"

namespace zav::padmap {

void WheelPulse::Notch(std::int64_t count, std::int64_t timeUs) {
    waiting_ += count;
    Advance(timeUs);
}

void WheelPulse::Advance(std::int64_t nowUs) {
    if (pressed_ && nowUs >= pressEndUs_) {
        pressed_ = false;
        // Counted from nowUs, so a late call still leaves a whole pause.
        pauseEndUs_ = nowUs + pulseUs_;
    }
    if (!pressed_ && waiting_ > 0 && nowUs >= pauseEndUs_) {
        pressed_ = true;
        --waiting_;
        pressEndUs_ = nowUs + pulseUs_;
    }
}

}  // namespace zav::padmap
