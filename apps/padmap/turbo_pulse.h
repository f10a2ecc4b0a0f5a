// A held input as rapid fire: pressed at once, then released and pressed
// again at a steady rate for as long as it is held. The phases follow the
// rate on an exact schedule from the first press, so a period that does not
// divide it still gives the rate on average; a change happens only when the
// mapper's clock moves on (once per frame), so each press and each release
// is seen in at least one frame even when the rate outruns the period.
// Pure: times are microseconds on the events' clock, given by the caller.
#pragma once

#include <cstdint>

namespace zav::padmap {

class TurboPulse {
public:
    explicit TurboPulse(int hz) : hz_(hz) {}

    void Start(std::int64_t timeUs);
    void Stop();

    // Moves on to nowUs: at most one change, the one whose time has come.
    void Advance(std::int64_t nowUs);

    bool Pressed() const { return pressed_; }

private:
    // When phase n ends, from the start of the schedule.
    std::int64_t PhaseEndUs(std::int64_t n) const;

    int hz_;
    bool held_ = false;
    bool pressed_ = false;
    std::int64_t startUs_ = 0;
    std::int64_t phase_ = 0;
};

}  // namespace zav::padmap
