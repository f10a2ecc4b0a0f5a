// One frame's tracked point (or none) to the line written for that frame:
// filter, centre, shape. A point lost for longer than the grace period gives
// a centred line, never the last offset.
#pragma once

#include <optional>

#include "apps/camtrack/centring.h"
#include "apps/camtrack/one_euro_filter.h"
#include "apps/camtrack/point.h"
#include "apps/camtrack/stick_shape.h"
#include "apps/camtrack/tracking_line.h"

namespace zav::camtrack {

struct TrackingSettings {
    StickShape shape;
    FilterSettings filter;
    CentringSettings centring;
    // Long enough to ride out a blink of the detector (a few frames at 30
    // frames/s), short enough that a user who left is not steered.
    double lostGraceSeconds = 0.25;
};

enum class TrackState {
    Settling,  // tracked, no centre yet: centred lines
    Tracking,
    Holding,   // lost within the grace period: the last line again
    Lost,      // centred lines
};

struct TrackStep {
    LineValues line;
    TrackState state = TrackState::Lost;
};

class PointToLine {
public:
    explicit PointToLine(const TrackingSettings& settings)
        : settings_(settings), filter_(settings.filter), centring_(settings.centring) {}

    TrackStep Next(const std::optional<Point>& point, double seconds);
    void RequestRecentre() { centring_.RequestRecentre(); }
    // The line that leaves the sticks at rest, for the end of a run.
    LineValues CentredLine() const;

private:
    TrackingSettings settings_;
    OneEuroFilter filter_;
    Centring centring_;
    std::optional<double> lastSeen_;
    LineValues last_;
};

}  // namespace zav::camtrack
