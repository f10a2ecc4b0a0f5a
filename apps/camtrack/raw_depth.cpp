/*
 * Turns a raw reading into millimetres through a straight line in inverse metres, giving 0 where
 * that line yields no usable distance.
 */
#include "apps/camtrack/raw_depth.h"

#include <cmath>

namespace zav::camtrack {
namespace {

constexpr double kInverseMetresAtZero = 3.3309495161;
constexpr double kInverseMetresPerStep = -0.0030711016;

}  // namespace

std::uint16_t RawDepthToMillimetres(std::uint16_t raw) {
    if (raw >= kRawNoReading) return 0;
    const double inverseMetres = kInverseMetresAtZero + kInverseMetresPerStep * raw;
    // From raw 1085 up the line is below zero and would give a negative distance.
    if (inverseMetres <= 0.0) return 0;
    const double millimetres = 1000.0 / inverseMetres;
    if (millimetres > kFarthestMillimetres) return 0;
    return static_cast<std::uint16_t>(std::lround(millimetres));
}

}  // namespace zav::camtrack
