// Mouse-style movement deltas to the two signed bytes of one stick: dead
// zone, vertical scale, power curve, sensitivity, offset and smoothing.
#pragma once

#include <cstdint>

#include "zavcore.h"

namespace zav {

float ShrinkTowardZero(float v, float a);

struct StickPoint {
    float x;
    float y;
};
StickPoint SmoothStick(float targetX, float targetY, float smoothness, float* historyX, float* historyY);

std::int8_t RoundToStickByte(float v);

// Validation and computation behind ZAVComputeStickValues.
std::int32_t ComputeStickValues(const StickComputeArgs& args);

}  // namespace zav
