// Where the sticks' centre is: taken once the point has first held still for
// a while, again on request (a key, a signal), and, when asked for, drifting
// slowly after the point so that a user's slow lean is forgotten.
#pragma once

#include <optional>

#include "apps/camtrack/point.h"

namespace zav::camtrack {

struct CentringSettings {
    double steadySeconds = 1.0;     // how long the point must hold still at start
    double steadyRadius = 6.0;      // pixels it may wander meanwhile
    double autoCentreSeconds = 0.0; // time constant of the drift; 0 for none
};

class Centring {
public:
    explicit Centring(const CentringSettings& settings) : settings_(settings) {}

    // Nothing until the point has been steady once.
    const std::optional<Point>& Centre() const { return centre_; }
    // The next tracked point becomes the centre.
    void RequestRecentre() { recentre_ = true; }
    // A tracked (filtered) point at `seconds`.
    void Update(Point point, double seconds);
    // The point is gone: a steady spell still to come starts again.
    void Lost() { anchor_.reset(); }

private:
    struct Anchor {
        Point point;
        double seconds;
    };
    CentringSettings settings_;
    std::optional<Point> centre_;
    std::optional<Anchor> anchor_;
    std::optional<double> lastSeconds_;
    bool recentre_ = false;
};

}  // namespace zav::camtrack
