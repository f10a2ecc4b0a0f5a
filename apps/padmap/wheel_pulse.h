// One wheel direction as a button. A notch is no held input: it presses the
// button for a pulse long enough for a game that polls a few dozen times a
// second to see, then releases it for as long, so that the next press is
// seen as a press of its own. Notches that come while a pulse or its pause
// runs are counted and played one after the other: one notch, one press,
// as a game on the PC would take them (scrolling through weapons).
// Pure: times are microseconds on the events' clock, given by the caller.
#pragma once

#include <cstdint>
#include <limits>

namespace zav::padmap {

class WheelPulse {
public:
    explicit WheelPulse(std::int64_t pulseUs) : pulseUs_(pulseUs) {}

    // count notches turned at timeUs.
    void Notch(std::int64_t count, std::int64_t timeUs);

    // Moves on to nowUs: a press that has run its time is released, and a
    // counted notch whose pause is over is pressed. Each press and each pause
    // lasts a whole pulse from the moment it is seen.
    void Advance(std::int64_t nowUs);

    bool Pressed() const { return pressed_; }

private:
    std::int64_t pulseUs_;
    std::int64_t waiting_ = 0;
    bool pressed_ = false;
    std::int64_t pressEndUs_ = 0;
    std::int64_t pauseEndUs_ = std::numeric_limits<std::int64_t>::min();
};

}  // namespace zav::padmap
