// From the point's offset to the centre to the two numbers of a tracking
// line: a round dead zone, a gain per axis and the axes' directions.
#pragma once

#include "apps/camtrack/point.h"

namespace zav::camtrack {

// Far beyond what padbridge's limits let through, yet short enough that a
// line never grows long.
inline constexpr int kMaxOffset = 10000;

struct StickShape {
    double gainX = 0.85;      // line units per pixel
    double gainY = 0.55;
    double deadZone = 4.0;    // pixels around the centre that give 0
    bool invertX = true;      // the camera sees the user mirrored
    bool invertY = true;      // image y grows downwards, a stick's up is positive
};

struct Offset {
    int dx = 0;
    int dy = 0;
};

// The dead zone is taken off the distance, so the offset grows from 0 at its
// edge rather than jumping.
Offset ShapeOffset(Point point, Point centre, const StickShape& shape);

}  // namespace zav::camtrack
