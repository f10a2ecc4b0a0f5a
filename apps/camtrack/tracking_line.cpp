/*
 * Writes the values as comma-separated text: 320, 240, -23, 20 become "1000,320,240,-23,20".
 */
#include "apps/camtrack/tracking_line.h"

namespace zav::camtrack {

std::string FormatTrackingLine(const LineValues& values) {
    return "1000," + std::to_string(values.x) + "," + std::to_string(values.y) + "," + std::to_string(values.dx) +
           "," + std::to_string(values.dy);
}

}  // namespace zav::camtrack
