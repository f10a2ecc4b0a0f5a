/*
 * Shapes a point's distance from the centre into two whole line units.
 */
#include "apps/camtrack/stick_shape.h"

#include <algorithm>
#include <cmath>

namespace zav::camtrack {
namespace {

int ToLineUnits(double value) {
    return static_cast<int>(std::clamp(std::lround(value), -static_cast<long>(kMaxOffset), static_cast<long>(kMaxOffset)));
}

}  // namespace

Offset ShapeOffset(Point point, Point centre, const StickShape& shape) {
    const double x = point.x - centre.x;
    const double y = point.y - centre.y;
    const double distance = std::hypot(x, y);
    // With a dead zone of 0 this also keeps a centred point from dividing by zero.
    if (distance <= shape.deadZone) return {};
    // With the defaults, x 30 and y 40 are 50 away, so kept is 0.92 and the result is -23, -20.
    const double kept = (distance - shape.deadZone) / distance;
    return {ToLineUnits(x * kept * shape.gainX * (shape.invertX ? -1.0 : 1.0)),
            ToLineUnits(y * kept * shape.gainY * (shape.invertY ? -1.0 : 1.0))};
}

}  // namespace zav::camtrack
