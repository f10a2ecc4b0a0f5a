#include "turbo_pulse.h"

namespace zav::padmap {

std::int64_t TurboPulse::PhaseEndUs(std::int64_t n) const {
    // A press and a release per cycle: 2 * hz phases a second.
    return startUs_ + (n + 1) * 1'000'000 / (2 * std::int64_t{hz_});
}

void TurboPulse::Start(std::int64_t timeUs) {
    held_ = true;
    pressed_ = true;
    startUs_ = timeUs;
    phase_ = 0;
}

void TurboPulse::Stop() {
    held_ = false;
    pressed_ = false;
}

void TurboPulse::Advance(std::int64_t nowUs) {
    if (!held_ || nowUs < PhaseEndUs(phase_)) return;
    pressed_ = !pressed_;
    ++phase_;
    // Frames slower than the phases (a long period, a stall): the schedule
    // starts again here rather than owing changes that would then come at
    // every frame.
    if (PhaseEndUs(phase_) <= nowUs) {
        startUs_ = nowUs;
        phase_ = 0;
    }
}

}  // namespace zav::padmap
