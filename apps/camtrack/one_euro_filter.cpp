#include "apps/camtrack/one_euro_filter.h"

#include <cmath>
#include <numbers>

namespace zav::camtrack {
namespace {

// Weight of the new sample in a first-order low pass at `cutoffHz`.
double Smoothing(double cutoffHz, double dt) {
    const double tau = 1.0 / (2.0 * std::numbers::pi * cutoffHz);
    return 1.0 / (1.0 + tau / dt);
}

Point Blend(Point from, Point to, double weight) {
    return {from.x + weight * (to.x - from.x), from.y + weight * (to.y - from.y)};
}

}  // namespace

Point OneEuroFilter::Filter(Point sample, double seconds) {
    if (!last_) {
        last_ = State{sample, {}, seconds};
        return sample;
    }
    const double dt = seconds - last_->seconds;
    // A repeated or out-of-order time carries no speed: keep what we have.
    if (!(dt > 0.0)) return last_->value;
    const Point rawVelocity{(sample.x - last_->value.x) / dt, (sample.y - last_->value.y) / dt};
    const Point velocity = Blend(last_->velocity, rawVelocity, Smoothing(settings_.speedCutoffHz, dt));
    const double cutoff = settings_.minCutoffHz + settings_.speedCoefficient * std::hypot(velocity.x, velocity.y);
    const Point value = Blend(last_->value, sample, Smoothing(cutoff, dt));
    last_ = State{value, velocity, seconds};
    return value;
}

}  // namespace zav::camtrack
