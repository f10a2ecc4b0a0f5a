#include "stick_trace.h"

namespace zav::padmap {

// Even, so that the points kept after halving stay a whole step apart; at least 4, so
// that halving keeps two.
StickTrace::StickTrace(std::size_t capacity) : capacity_(capacity < 4 ? 4 : capacity + capacity % 2) {
    points_.reserve(capacity_);
}

void StickTrace::Add(std::int64_t timeUs, const StickAxes& axes) {
    if (seen_++ % step_ != 0) return;
    points_.push_back({timeUs, axes});
    if (points_.size() < capacity_) return;
    for (std::size_t i = 0; i < points_.size() / 2; ++i) points_[i] = points_[2 * i];
    points_.resize(points_.size() / 2);
    step_ *= 2;
}

}  // namespace zav::padmap
