// The tracking line padbridge reads: 1000, the point's x and y, then the two
// offsets that drive the sticks.
#pragma once

#include <string>

namespace zav::camtrack {

struct LineValues {
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
};

std::string FormatTrackingLine(const LineValues& values);

}  // namespace zav::camtrack
