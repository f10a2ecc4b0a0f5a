/*
 * Turns a point per frame, or its absence, into the line for that frame, with filter, centring and
 * last line carried from call to call.
 */
#include "apps/camtrack/point_to_line.h"

#include <cmath>

namespace zav::camtrack {

// The line's x and y are the raw point, while dx and dy come from the filtered one. Holding does
// not move lastSeen_, so the grace period runs from the last real sighting.
TrackStep PointToLine::Next(const std::optional<Point>& point, double seconds) {
    if (!point) {
        if (lastSeen_ && seconds - *lastSeen_ <= settings_.lostGraceSeconds) {
            return {last_, TrackState::Holding};
        }
        // A point found again starts afresh rather than sliding over from
        // where it was lost.
        lastSeen_.reset();
        filter_.Reset();
        centring_.Lost();
        // Must follow Lost(), as the line is built from whatever centre remains; without one it
        // keeps the last x and y.
        last_ = CentredLine();
        return {last_, TrackState::Lost};
    }
    lastSeen_ = seconds;
    const Point filtered = filter_.Filter(*point, seconds);
    centring_.Update(filtered, seconds);
    last_.x = static_cast<int>(std::lround(point->x));
    last_.y = static_cast<int>(std::lround(point->y));
    const std::optional<Point>& centre = centring_.Centre();
    const Offset offset = centre ? ShapeOffset(filtered, *centre, settings_.shape) : Offset{};
    last_.dx = offset.dx;
    last_.dy = offset.dy;
    return {last_, centre ? TrackState::Tracking : TrackState::Settling};
}

LineValues PointToLine::CentredLine() const {
    const std::optional<Point>& centre = centring_.Centre();
    if (!centre) return {last_.x, last_.y, 0, 0};
    return {static_cast<int>(std::lround(centre->x)), static_cast<int>(std::lround(centre->y)), 0, 0};
}

}  // namespace zav::camtrack
