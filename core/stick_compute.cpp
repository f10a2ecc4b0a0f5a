#include "core/stick_compute.h"

#include <cmath>
#include <limits>

// Results must match to the last bit on every platform: each step widens its
// float operands to double, computes, and rounds to float on assignment.
// Only the smoothing gap (dx, dy) stays in double.
namespace zav {
namespace {

constexpr double kNegate = -1.0;
constexpr double kSquare = 2.0;
constexpr double kSmoothingScale = 64.0;
constexpr double kRoundingHalf = 0.5;
// Pi rounded to float, held as a double.
constexpr double kAngleCorrection = 3.1415927410125732;
// Stands in for a zero horizontal component so that y / x stays defined.
constexpr float kZeroGuard = std::numeric_limits<float>::denorm_min();

float Square(float v) { return static_cast<float>(std::pow(static_cast<double>(v), kSquare)); }

float Root(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

// |delta| > deadZone, with the absolute value formed as the model has it.
bool ExceedsDeadZone(float delta, float deadZone) {
    const float magnitude = delta < 0 ? static_cast<float>(delta * kNegate) : delta;
    return magnitude > deadZone;
}

float AddOffset(float v, float offset) {
    if (v > 0) return static_cast<float>(static_cast<double>(v) + offset);
    if (v < 0) return static_cast<float>(static_cast<double>(v) - offset);
    return v;
}

// One bad call (a huge movement) must not leave the stick dead until the
// caller resets its history.
float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The per-axis offset for one component. A component with nothing to move
// toward whose smoothed value would round to 0 is centre: smoothing only
// creeps toward 0, and the offset would hold the stick off centre for ever.
float OffsetOrRecentre(float smoothed, float target, float offset, float* history) {
    const bool settled = target == 0 && std::fabs(smoothed) < kRoundingHalf;
    if (!settled) return AddOffset(smoothed, offset);
    if (history != nullptr) *history = 0.0f;
    return 0.0f;
}

}  // namespace

float ShrinkTowardZero(float v, float a) {
    if (v > 0) return static_cast<float>(static_cast<double>(v) - a);
    if (v < 0) return static_cast<float>(static_cast<double>(v) + a);
    return v;
}

StickPoint SmoothStick(float targetX, float targetY, float smoothness, float* historyX, float* historyY) {
    if (historyX == nullptr || historyY == nullptr) return {targetX, targetY};
    if (!(smoothness > 0)) {
        *historyX = targetX;
        *historyY = targetY;
        return {targetX, targetY};
    }
    const float hx = FiniteOrZero(*historyX);
    const float hy = FiniteOrZero(*historyY);
    const double dx = static_cast<double>(targetX) - hx;
    const double dy = static_cast<double>(targetY) - hy;
    const float qy = Square(static_cast<float>(dy));
    const float qx = Square(static_cast<float>(dx));
    const float q = static_cast<float>(static_cast<double>(qx) + qy);
    const float d = Root(q);
    const float k = static_cast<float>(smoothness * kSmoothingScale);
    float f = static_cast<float>(static_cast<double>(d) / k);
    if (f > 1) f = 1.0f;
    const float x = static_cast<float>(hx + dx * f);
    const float y = static_cast<float>(hy + dy * f);
    *historyX = x;
    *historyY = y;
    return {x, y};
}

std::int8_t RoundToStickByte(float v) {
    const float w = v > 0 ? static_cast<float>(v + kRoundingHalf) : static_cast<float>(v - kRoundingHalf);
    if (w > 127) return 127;
    if (w < -127) return -127;
    // Only a non-finite intermediate leads here; a neutral stick is the safe reading.
    if (std::isnan(w)) return 0;
    return static_cast<std::int8_t>(w);
}

std::int32_t ComputeStickValues(const StickComputeArgs& args) {
    if (args.outX == nullptr || args.outY == nullptr) return STATUS_BAD_STICK_ARGUMENTS;
    if (args.smoothness > 0 && (args.historyX == nullptr || args.historyY == nullptr))
        return STATUS_BAD_STICK_ARGUMENTS;
    if (args.deadZoneType != DEADZONE_RADIAL && args.deadZoneType != DEADZONE_PER_AXIS)
        return STATUS_BAD_DEADZONE_TYPE;

    const float x = ExceedsDeadZone(args.deltaX, args.deadZone) ? ShrinkTowardZero(args.deltaX, args.deadZone) : 0.0f;
    const float y0 = ExceedsDeadZone(args.deltaY, args.deadZone) ? ShrinkTowardZero(args.deltaY, args.deadZone) : 0.0f;
    const float y = static_cast<float>(static_cast<double>(y0) * args.yScale);

    const float sy = Square(y);
    const float sx = Square(x);
    const float s = static_cast<float>(static_cast<double>(sx) + sy);
    const float r = Root(s);

    const float g = x == 0 ? kZeroGuard : x;
    const float t = static_cast<float>(static_cast<double>(y) / g);
    float a = static_cast<float>(std::atan(static_cast<double>(t)));
    if (x < 0) a = static_cast<float>(a + kAngleCorrection);

    const float p = static_cast<float>(std::pow(static_cast<double>(r), static_cast<double>(args.exponent)));
    float m = static_cast<float>(static_cast<double>(p) * args.sensitivity);
    if (args.deadZoneType == DEADZONE_RADIAL && m > 0) m = static_cast<float>(static_cast<double>(m) + args.deadZoneOffset);

    // Along one axis the single-precision angle is not exactly a right angle,
    // and would leave a tiny component on the other axis instead of 0.
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float tx = x == 0 && y != 0 ? 0.0f : static_cast<float>(static_cast<double>(c) * m);
    const float sn = static_cast<float>(std::sin(static_cast<double>(a)));
    const float ty = y == 0 && x != 0 ? 0.0f : static_cast<float>(static_cast<double>(sn) * m);

    StickPoint out = SmoothStick(tx, ty, args.smoothness, args.historyX, args.historyY);
    if (args.deadZoneType == DEADZONE_PER_AXIS) {
        const bool historyKept = args.historyX != nullptr && args.historyY != nullptr;
        out.x = OffsetOrRecentre(out.x, tx, args.deadZoneOffset, historyKept ? args.historyX : nullptr);
        out.y = OffsetOrRecentre(out.y, ty, args.deadZoneOffset, historyKept ? args.historyY : nullptr);
    }
    *args.outX = RoundToStickByte(out.x);
    *args.outY = RoundToStickByte(out.y);
    return STATUS_OK;
}

}  // namespace zav
