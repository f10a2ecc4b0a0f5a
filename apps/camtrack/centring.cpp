/*
 * Keeps the centre through three stages: a requested recentre wins at once, a first centre waits
 * for a steady spell around an anchor, and an existing centre may then drift.
 */
#include "apps/camtrack/centring.h"

#include <cmath>

namespace zav::camtrack {

void Centring::Update(Point point, double seconds) {
    const std::optional<double> previous = lastSeconds_;
    lastSeconds_ = seconds;
    if (recentre_) {
        recentre_ = false;
        centre_ = point;
        return;
    }
    if (!centre_) {
        if (!anchor_ || std::hypot(point.x - anchor_->point.x, point.y - anchor_->point.y) > settings_.steadyRadius) {
            anchor_ = Anchor{point, seconds};
        } else if (seconds - anchor_->seconds >= settings_.steadySeconds) {
            centre_ = point;
        }
        return;
    }
    if (settings_.autoCentreSeconds > 0.0 && previous && seconds > *previous) {
        // The weight follows the elapsed time, not the frame count: 0.1 s with a constant of 10 s
        // gives about 0.01, so a point 100 pixels away pulls the centre 1 pixel.
        const double weight = 1.0 - std::exp(-(seconds - *previous) / settings_.autoCentreSeconds);
        centre_->x += weight * (point.x - centre_->x);
        centre_->y += weight * (point.y - centre_->y);
    }
}

}  // namespace zav::camtrack
