// The way from one set of mouse stick settings to another (a hold set taken
// or let go): the numbers move over a short time instead of at once, so that
// a mouse moving at a steady speed moves the stick on without a jump.
// Pure: the share of the way gone is given by the caller.
#pragma once

#include <cstdint>

#include "profile.h"
#include "zavcore.h"

namespace zav::padmap {

// Long enough to spread a change of sensitivity over some frames at any
// period up to 20 ms, short beside a game's own aiming-in.
constexpr std::int64_t kMouseSetBlendUs = 100'000;

// A mouse stick's numbers where they may stand between two sets.
struct MouseBlend {
    float deadZone = 0.0f;
    float yScale = 1.0f;
    float offset = 0.0f;
    std::int32_t offsetType = DEADZONE_RADIAL;
    float exponent = 1.0f;
    float sensitivity = 1.0f;
    float smoothness = 0.0f;
    float ySign = 1.0f;  // 1: mouse forward pushes the stick up, -1: down (invert_y)
};

// The settings of one set, arrived.
MouseBlend Arrived(const MouseStick& mouse);

// share (0 to 1) of the way from from to to. The y sense passes through
// nothing rather than flipping; the offset type, which has no between,
// changes halfway.
MouseBlend Between(const MouseBlend& from, const MouseStick& to, double share);

}  // namespace zav::padmap
