// A point in image pixels: x to the right, y downwards.
#pragma once

namespace zav::camtrack {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

}  // namespace zav::camtrack
