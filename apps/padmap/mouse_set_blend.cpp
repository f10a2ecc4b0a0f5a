/*
 * Works out mouse settings partway between two sets: Arrived turns a set into plain numbers, with
 * the inverted y sense as a sign, and Between moves from a blend toward them.
 */
#include "mouse_set_blend.h"

#include <algorithm>

namespace zav::padmap {
namespace {

float Lerp(float from, float to, double share) {
    return static_cast<float>(static_cast<double>(from) + (static_cast<double>(to) - static_cast<double>(from)) * share);
}

}  // namespace

MouseBlend Arrived(const MouseStick& mouse) {
    return {mouse.deadZone, mouse.yScale,      mouse.offset,     mouse.offsetType,
            mouse.exponent, mouse.sensitivity, mouse.smoothness, mouse.invertY ? -1.0f : 1.0f};
}

MouseBlend Between(const MouseBlend& from, const MouseStick& to, double share) {
    const MouseBlend end = Arrived(to);
    // A share outside the range cannot overshoot either set.
    share = std::clamp(share, 0.0, 1.0);
    // Returns the end values exactly, free of rounding.
    if (share >= 1.0) return end;
    return {Lerp(from.deadZone, end.deadZone, share),
            Lerp(from.yScale, end.yScale, share),
            Lerp(from.offset, end.offset, share),
            share < 0.5 ? from.offsetType : end.offsetType,
            Lerp(from.exponent, end.exponent, share),
            Lerp(from.sensitivity, end.sensitivity, share),
            Lerp(from.smoothness, end.smoothness, share),
            Lerp(from.ySign, end.ySign, share)};
}

}  // namespace zav::padmap
