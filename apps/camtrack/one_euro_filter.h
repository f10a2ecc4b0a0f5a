// The one-euro filter (Casiez, Roussel, Vogel 2012) on a 2-D point: a low
// pass whose cutoff rises with the point's speed, so jitter at rest is
// smoothed hard while a quick move follows with little lag. One cutoff for
// both axes, from the speed of the point, so a diagonal move is not bent.
#pragma once

#include <optional>

#include "apps/camtrack/point.h"

namespace zav::camtrack {

struct FilterSettings {
    double minCutoffHz = 1.0;        // cutoff at rest: lower is steadier
    double speedCoefficient = 0.05;  // cutoff added per pixel/second of speed: higher is quicker
    double speedCutoffHz = 1.0;      // cutoff of the speed estimate itself
};

class OneEuroFilter {
public:
    explicit OneEuroFilter(const FilterSettings& settings) : settings_(settings) {}

    // The filtered point for a sample taken at `seconds` (times must rise).
    Point Filter(Point sample, double seconds);
    // Forgets the past: the next sample passes unchanged.
    void Reset() { last_.reset(); }

private:
    struct State {
        Point value;
        Point velocity;
        double seconds;
    };
    FilterSettings settings_;
    std::optional<State> last_;
};

}  // namespace zav::camtrack
