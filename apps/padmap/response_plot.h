// The mouse stick's response curve as a small text plot: stick deflection
// against mouse speed, computed by the stick computation itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile.h"
#include "zavcore.h"

namespace zav::padmap {

// ZAVComputeStickValues, or a stand-in with its contract.
using StickFunction = std::int32_t (*)(StickComputeArgs);

// The stick's x output for a steady horizontal speed, in counts per 4 ms:
// the movement of one period at the default period with a 1000 Hz mouse,
// which is what a profile's numbers refer to.
struct ResponsePoint {
    int speed = 0;
    int first = 0;   // the output once the speed fills the mouse's averaging window, from rest
    int steady = 0;  // where it settles while the speed is held (no change for 1000 periods)
};

// Points at speeds 0..the top of the plot's scale, one per column.
std::vector<ResponsePoint> ResponseCurve(const MouseStick& mouse, StickFunction compute, int columns);

// The plot, each line ending in a newline: the steady output as '*', the
// output once the averaging window is full as '.' where smoothing holds it
// below; the speed axis runs
// far enough to show where the stick reaches full deflection.
std::string PlotResponse(const MouseStick& mouse, StickFunction compute);

}  // namespace zav::padmap
