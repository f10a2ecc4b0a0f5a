// A device's axis reading as padmap's events carry it: a stick as
// -kAxisFull..kAxisFull around the middle of its range, a trigger resting at
// its minimum as 0..kAxisFull. Every backend scales the same way, so a
// profile's dead zones mean the same on every platform.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "input_event.h"

namespace zav::padmap {

inline std::int32_t ScaledAxis(std::int32_t value, std::int32_t minimum, std::int32_t maximum, bool trigger) {
    if (maximum <= minimum) return std::clamp(value, -kAxisFull, kAxisFull);
    const double low = minimum;
    const double high = maximum;
    double unit = 0.0;
    if (trigger && minimum >= 0) {
        unit = (value - low) / (high - low);
    } else {
        unit = (value - (low + high) / 2.0) / ((high - low) / 2.0);
    }
    return static_cast<std::int32_t>(std::lround(std::clamp(unit, -1.0, 1.0) * kAxisFull));
}

}  // namespace zav::padmap
