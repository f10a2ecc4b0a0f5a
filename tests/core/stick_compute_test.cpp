/*
 * Pins the bytes and the float history that the stick computation gives for chosen inputs, to the
 * last bit of a float where rounding matters. A test describes its input as a movement with
 * neutral defaults, joins it with history and output pointers, and runs it through one helper that
 * returns the status and both bytes. The unrounded result is read through the history, which
 * receives it when smoothing is off. That history is the only state carried from one call to the
 * next. Each test owns its own, so it chooses the starting point and can check what is left
 * behind.
 */
#include "core/stick_compute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zav {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One call's inputs, with the neutral settings as defaults.
struct Movement {
    float deltaX = 0;
    float deltaY = 0;
    float deadZone = 0;
    float yScale = 1;
    float deadZoneOffset = 0;
    std::int32_t deadZoneType = DEADZONE_RADIAL;
    float exponent = 1;
    float sensitivity = 1;
    float smoothness = 0;
};

// The initializer is positional, so its order must match the fields of StickComputeArgs. Most
// neighbours are floats, and two swapped ones would still compile. The pointers are passed on as
// given, null included, which lets the validation tests leave one out.
StickComputeArgs ArgsFor(const Movement& m, float* historyX, float* historyY, std::int8_t* outX, std::int8_t* outY) {
    return {m.deltaX,   m.deltaY,      m.deadZone,   m.yScale,   m.deadZoneOffset, m.deadZoneType, m.exponent,
            m.sensitivity, m.smoothness, historyX, historyY, outX, outY};
}

// The bytes are widened to int because gtest prints an std::int8_t as a character, which would
// make a failure message unreadable.
struct Stick {
    std::int32_t status;
    int x;
    int y;
};

Stick Compute(const Movement& m, float* historyX = nullptr, float* historyY = nullptr) {
    // No table expects 99, so a call that returns without writing its outputs fails the byte
    // comparison even where the status is not checked.
    std::int8_t x = 99, y = 99;
    const std::int32_t status = ComputeStickValues(ArgsFor(m, historyX, historyY, &x, &y));
    return {status, x, y};
}

// The unrounded components, as left in the history by an unsmoothed call.
StickPoint Components(Movement m) {
    // With smoothing off the target itself goes into the history, whatever smoothness the caller's
    // movement had. A radial offset is part of that value and a per-axis offset is not.
    m.smoothness = 0;
    // Not-a-number compares unequal to everything, itself included, so a call that stored nothing
    // could not match an expected component by chance.
    StickPoint history{kNaN, kNaN};
    Compute(m, &history.x, &history.y);
    return history;
}

TEST(RoundToStickByte, RoundsHalfAwayFromZeroAfterRoundingToFloat) {
    // 0.49999997f is the largest float below a half. Adding 0.5 lands midway between two floats
    // and rounds to 1, so the byte is 1 and not 0. The limits are symmetric: -128 fits an
    // std::int8_t but still gives -127. The huge and infinite rows need the clamp to come before
    // the conversion, since converting a float that is out of the integer's range is undefined.
    const struct { float v; int expected; } cases[] = {
        {0.0f, 0},          {-0.0f, 0},         {0.4f, 0},           {-0.4f, 0},
        {0.49999997f, 1},   {-0.49999997f, -1}, {0.5f, 1},           {-0.5f, -1},
        {1.5f, 2},          {-1.5f, -2},        {2.4f, 2},           {126.5f, 127},
        {127.4f, 127},      {127.5f, 127},      {-127.4f, -127},     {-127.5f, -127},
        {-127.9f, -127},    {-128.0f, -127},    {-128.6f, -127},     {200.0f, 127},
        {1e30f, 127},       {-1e30f, -127},     {3.4e38f, 127},      {-3.4e38f, -127},
        {kInf, 127},        {-kInf, -127},      {1e-45f, 0},         {-1e-45f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundToStickByte(c.v), c.expected) << c.v;
}

// A not-a-number fails every ordered comparison, so limits alone need not catch it, and converting
// it to an integer is undefined. The result is the centre position whatever its sign bit.
TEST(RoundToStickByte, NotANumberGivesTheNeutralByte) {
    EXPECT_EQ(RoundToStickByte(kNaN), 0);
    EXPECT_EQ(RoundToStickByte(-kNaN), 0);
}

TEST(ShrinkTowardZero, MovesTowardZeroAndRoundsToFloat) {
    // The amount is not limited to the value's size: 1 by 3 passes through zero to -2, so a caller
    // has to compare the two first. Small amounts can vanish in the rounding. Floats near 1e8 are
    // 8 apart, so taking 1 away leaves 1e8, whereas -16777216 moves to -16777215 because that
    // neighbour is exact.
    const struct { float v, a, expected; } cases[] = {
        {5.0f, 2.0f, 3.0f},   {-5.0f, 2.0f, -3.0f},  {5.0f, 0.0f, 5.0f},    {1.0f, 3.0f, -2.0f},
        {-1.0f, 3.0f, 2.0f},  {1.0f, 1e-8f, 1.0f},   {1e8f, 1.0f, 1e8f},    {-16777216.0f, 1.0f, -16777215.0f},
        {kInf, 1.0f, kInf},   {-kInf, 1.0f, -kInf},
    };
    for (const auto& c : cases) EXPECT_EQ(ShrinkTowardZero(c.v, c.a), c.expected) << c.v << " by " << c.a;
}

TEST(ShrinkTowardZero, ReturnsZeroAndNotANumberUnchanged) {
    EXPECT_EQ(ShrinkTowardZero(0.0f, 2.0f), 0.0f);
    // -0.0f == 0.0f is true, so an equality check could not tell whether the sign was kept.
    EXPECT_TRUE(std::signbit(ShrinkTowardZero(-0.0f, 2.0f)));
    EXPECT_TRUE(std::isnan(ShrinkTowardZero(kNaN, 2.0f)));
}

// A call from a given history: its bytes and the history it leaves.
struct SmoothedCase {
    const char* name;
    Movement movement;
    StickPoint history;
    int x;
    int y;
    StickPoint historyAfter;
};

// Taking the array by reference lets N be deduced, so a table of any length can be passed. The
// histories are compared for exact equality, because the rows exist to catch a change of a single
// unit in the last place.
template <std::size_t N>
void ExpectSmoothed(const SmoothedCase (&cases)[N]) {
    for (const auto& c : cases) {
        // The call writes through the history pointers, so it works on a copy and leaves the const
        // row intact.
        StickPoint history = c.history;
        const Stick stick = Compute(c.movement, &history.x, &history.y);
        EXPECT_EQ(stick.x, c.x) << c.name;
        EXPECT_EQ(stick.y, c.y) << c.name;
        EXPECT_EQ(history.x, c.historyAfter.x) << c.name;
        EXPECT_EQ(history.y, c.historyAfter.y) << c.name;
    }
}

// For calls without a history. Rows must leave smoothness at 0, because smoothing with null
// history pointers is refused.
struct StickCase {
    const char* name;
    Movement movement;
    int x;
    int y;
};

// The order of steps shows in the rows. The dead zone comes off each component first, then y is
// scaled: 4 with dead zone 2 and scale 2.5 gives 5, not 8. The length is then raised to the
// exponent and multiplied by the sensitivity, and the result is split along the original
// direction. A component no larger than the dead zone counts as 0, and so does a not-a-number,
// which fails that comparison.
TEST(ComputeStickValues, MovementToStickBytes) {
    // Movement 3,4 has length 5 and direction 0.6, 0.8. Exponent 2 makes the length 25, hence
    // 15,20. A radial offset of 20 is added to the length, 5 + 20 = 25, and gives the same pair. A
    // per-axis offset is added to each component instead, giving 23,24. A length of 0 takes no
    // radial offset, so rest stays at 0,0. With exponent 0, pow(0, 0) is 1, so sensitivity 5 makes
    // a length of 5 out of no movement.
    const StickCase cases[] = {
        {"zero", {}, 0, 0},
        {"zero, radial offset", {.deadZoneOffset = 20}, 0, 0},
        {"zero, per-axis offset", {.deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, 0, 0},
        {"3,4", {.deltaX = 3, .deltaY = 4}, 3, 4},
        {"-3,-4", {.deltaX = -3, .deltaY = -4}, -3, -4},
        {"left", {.deltaX = -10}, -10, 0},
        {"up", {.deltaY = 10}, 0, 10},
        {"down", {.deltaY = -10}, 0, -10},
        {"dead zone 1", {.deltaX = 3, .deltaY = 4, .deadZone = 1}, 2, 3},
        {"delta equal to dead zone", {.deltaX = 2, .deadZone = 2}, 0, 0},
        {"negative delta equal to dead zone", {.deltaX = -2, .deltaY = 2, .deadZone = 2}, 0, 0},
        {"negative delta beyond dead zone", {.deltaX = -5, .deadZone = 2}, -3, 0},
        {"y scale", {.deltaY = 4, .yScale = 2.5f}, 0, 10},
        {"y scale after dead zone", {.deltaY = 4, .deadZone = 2, .yScale = 2.5f}, 0, 5},
        {"exponent 2", {.deltaX = 3, .deltaY = 4, .exponent = 2}, 15, 20},
        {"exponent 0.5", {.deltaX = 3, .deltaY = 4, .exponent = 0.5f}, 1, 2},
        {"sensitivity 2", {.deltaX = 3, .deltaY = 4, .sensitivity = 2}, 6, 8},
        {"radial offset", {.deltaX = 3, .deltaY = 4, .deadZoneOffset = 20}, 15, 20},
        {"per-axis offset",
         {.deltaX = 3, .deltaY = 4, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, 23, 24},
        {"per-axis offset, negative",
         {.deltaX = -3, .deltaY = -4, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, -23, -24},
        {"per-axis offset, rightward",
         {.deltaX = 3, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, 23, 0},
        {"exponent 0 lifts zero movement", {.exponent = 0, .sensitivity = 5}, 5, 0},
        {"saturates right", {.deltaX = 1e6f}, 127, 0},
        {"saturates far right", {.deltaX = 1e10f}, 127, 0},
        {"saturates left", {.deltaX = -1e6f}, -127, 0},
        {"result 0.5", {.deltaX = 0.5f}, 1, 0},
        {"result -0.5", {.deltaX = -0.5f}, -1, 0},
        {"result 127.5", {.deltaX = 127.5f}, 127, 0},
        {"result -127.4", {.deltaX = -127.4f}, -127, 0},
        {"result -127.5", {.deltaX = -127.5f}, -127, 0},
        {"not-a-number delta counts as no movement", {.deltaX = kNaN, .deltaY = 4}, 0, 4},
    };
    for (const auto& c : cases) {
        const Stick stick = Compute(c.movement);
        EXPECT_EQ(stick.status, STATUS_OK) << c.name;
        EXPECT_EQ(stick.x, c.x) << c.name;
        EXPECT_EQ(stick.y, c.y) << c.name;
    }
}

// The angle is a single-precision value, so its cosine or sine along one axis
// is a tiny amount instead of 0; that component is 0 all the same, and so
// takes no per-axis offset and never rounds to a byte of its own.
TEST(ComputeStickValues, MovementAlongOneAxisLeavesTheOtherAtZero) {
    // For "up", the cosine of the float nearest to a quarter turn is about -4.4e-8, so x would be
    // about -4.4e-7. A per-axis offset of 20 would turn that into a byte of -20. In "far up" the
    // same cosine times 1e10 is about -437, which would saturate x at -127.
    const StickCase cases[] = {
        {"up, per-axis offset", {.deltaY = 10, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, 0, 30},
        {"down, per-axis offset", {.deltaY = -10, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, 0, -30},
        {"left, per-axis offset", {.deltaX = -10, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, -30, 0},
        {"far left", {.deltaX = -1e10f}, -127, 0},
        {"far up", {.deltaY = 1e10f}, 0, 127},
        {"far down", {.deltaY = -1e10f}, 0, -127},
        // No movement at all keeps the angle 0: the lifted length lies on x.
        {"exponent 0, per-axis offset",
         {.deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .exponent = 0, .sensitivity = 5}, 25, 0},
    };
    for (const auto& c : cases) {
        const Stick stick = Compute(c.movement);
        EXPECT_EQ(stick.x, c.x) << c.name;
        EXPECT_EQ(stick.y, c.y) << c.name;
    }
    // A byte of 0 would also result from a tiny remainder, so the components are read before
    // rounding to show that they are exactly 0.
    EXPECT_EQ(Components({.deltaY = 10}).x, 0.0f);
    EXPECT_EQ(Components({.deltaY = -10}).x, 0.0f);
    EXPECT_EQ(Components({.deltaX = -10}).y, 0.0f);
    EXPECT_EQ(Components({.deltaX = 10}).y, 0.0f);
    EXPECT_EQ(Components({.deltaY = 10}).y, 10.0f);
    EXPECT_EQ(Components({.deltaX = -10}).x, -10.0f);
}

// Every step rounds to float. Keeping one of these wider (the scaled y, the
// length sum, the root, the slope, the angle, the power, the cosine or sine,
// the radial offset sum) moves one of these components by a unit in the last
// place; the squares, the sensitivity product and the smoothing's distance
// and share are pinned by the next test.
TEST(ComputeStickValues, ComponentsFollowTheSinglePrecisionSteps) {
    // Hexadecimal literals name one exact float. 0x1.e00002p+3f is 15 plus one unit in the last
    // place: the way through the angle and its cosine does not return to exactly 15. Likewise
    // -3,-4 comes back as about -3.0000007 and -3.9999995. Rewriting these as round decimals would
    // break the test.
    const struct {
        const char* name;
        Movement movement;
        float x;
        float y;
    } cases[] = {
        {"-3,-4", {.deltaX = -3, .deltaY = -4}, -0x1.800006p+1f, -0x1.fffffcp+1f},
        {"3,4 radial offset", {.deltaX = 3, .deltaY = 4, .deadZoneOffset = 20}, 0x1.e00002p+3f, 0x1.4p+4f},
        {"30,40", {.deltaX = 30, .deltaY = 40}, 0x1.e00002p+4f, 0x1.4p+5f},
        {"every setting",
         {.deltaX = -1.7f, .deltaY = 2.9f, .deadZone = 0.1f, .yScale = 1.3f, .exponent = 1.7f, .sensitivity = 2.3f},
         -0x1.35789ep+3f, 0x1.6005fep+4f},
        {"scaled y", {.deltaX = -14.6f, .deltaY = 13.9f, .yScale = 2.5f, .sensitivity = 0.5f},
         -0x1.d3333ep+2f, 0x1.16p+4f},
        {"length sum", {.deltaX = -18.9f, .deltaY = 13.4f, .deadZone = 0.25f, .yScale = 1.25f, .sensitivity = 0.5f},
         -0x1.2a6666p+3f, 0x1.07p+3f},
        {"angle and root",
         {.deltaX = 1.1f, .deltaY = 10.5f, .deadZone = 0.25f, .yScale = 1.25f, .exponent = 2, .sensitivity = 1.5f},
         0x1.05f322p+4f, 0x1.ed9022p+7f},
        {"cosine and power",
         {.deltaX = -8.6f, .deltaY = 18.9f, .deadZone = 0.25f, .yScale = 1.25f, .exponent = 1.5f, .sensitivity = 3},
         -0x1.f29e2p+6f, 0x1.5c0646p+8f},
        {"slope", {.deltaX = -19.4f, .deltaY = 10.2f, .deadZone = 0.5f, .yScale = 2.5f, .sensitivity = 3},
         -0x1.c599a2p+5f, 0x1.22fffcp+6f},
        {"sine", {.deltaX = -19.5f, .deltaY = -3.4f, .deadZone = 0.5f, .yScale = 1.25f, .sensitivity = 1.5f},
         -0x1.c7fffep+4f, -0x1.5c0008p+2f},
        {"radial offset sum", {.deltaX = -8.3f, .deltaY = -12.8f, .deadZoneOffset = 19.86f},
         -0x1.31aebap+4f, -0x1.d76a04p+4f},
    };
    for (const auto& c : cases) {
        const StickPoint components = Components(c.movement);
        // Exact equality is intended. EXPECT_FLOAT_EQ accepts a difference of four units in the
        // last place and would hide what the rows look for.
        EXPECT_EQ(components.x, c.x) << c.name;
        EXPECT_EQ(components.y, c.y) << c.name;
    }
}

// Rows that pin the squares of x and y, the product with the sensitivity, and
// the smoothing's distance d and share f: keeping that step in double moves
// the history by a unit in the last place. (The first row's squares sum to
// the same float either way; the second row tells them apart.)
TEST(ComputeStickValues, SquaresProductAndSmoothingRoundToFloat) {
    // The first three rows have smoothing off, so the starting history of 0,0 is simply
    // overwritten. The history is not limited to the byte range: in the first row the bytes
    // saturate at -127 and 127 while about -862 and 1741 are stored. The last two rows smooth with
    // 2.7, a reach of 64 * 2.7 = 172.8, and their gaps are shorter than that, so the share stays
    // below 1.
    const SmoothedCase cases[] = {
        {"squares",
         {.deltaX = -185.23143f, .deltaY = 131.96338f, .yScale = 2.833876f, .deadZoneOffset = 3.7064106f,
          .deadZoneType = DEADZONE_PER_AXIS, .exponent = 1.2129006f, .sensitivity = 1.2885579f},
         {0, 0}, -127, 127, {-0x1.af3614p+9f, 0x1.b34a76p+10f}},
        {"squares, summed",
         {.deltaX = 190.5f, .deltaY = -181.37f, .yScale = 2.65f, .exponent = 0.79f, .sensitivity = 0.86f},
         {0, 0}, 44, -111, {0x1.60e5ecp+5f, -0x1.bd2e12p+6f}},
        {"sensitivity product",
         {.deltaX = -47.99403f, .deltaY = 156.71579f, .yScale = 1.7195325f, .deadZoneOffset = 0.71574235f,
          .deadZoneType = DEADZONE_PER_AXIS, .exponent = 1.5331228f, .sensitivity = 0.98268747f},
         {0, 0}, -127, 127, {-0x1.d5d874p+9f, 0x1.49c322p+12f}},
        {"smoothing distance",
         {.deltaX = 163.35925f, .deltaY = 120.76046f, .yScale = 2.0314882f, .exponent = 0.41271064f,
          .sensitivity = 2.9613032f, .smoothness = 2.7f},
         {54.742668f, -50.42506f}, 36, -13, {0x1.221a0cp+5f, -0x1.9f0ad4p+3f}},
        {"smoothing share",
         {.deltaX = 139.46544f, .deltaY = 37.469448f, .deadZone = 3.2697654f, .yScale = 0.48941317f,
          .exponent = 1.0217749f, .sensitivity = 1.5028322f, .smoothness = 2.7f},
         {74.107674f, -19.853804f}, 127, 25, {0x1.b2ac06p+7f, 0x1.8bb63ap+4f}},
    };
    ExpectSmoothed(cases);
}

TEST(SmoothStick, WalksTowardARepeatedTarget) {
    // Declared outside the loop because each step starts from the value the last one left.
    float historyX = 0, historyY = 0;
    // A call closes gap / 64 of the gap at smoothness 1. From 0 toward 32 it moves 32 * 32/64 =
    // 16, then 16 * 16/64 = 4, then 12 * 12/64 = 2.25. The steps shrink with the gap, so the value
    // approaches 32 ever more slowly. These numbers are exact in a float, and the byte is rounded
    // from the history without changing it: 22.25 is sent as 22 and kept as 22.25.
    const struct { int output; float history; } steps[] = {{16, 16.0f}, {20, 20.0f}, {22, 22.25f}, {24, 23.7353515625f}};
    for (const auto& step : steps) {
        const Stick stick = Compute({.deltaX = 32, .smoothness = 1}, &historyX, &historyY);
        EXPECT_EQ(stick.x, step.output);
        EXPECT_EQ(stick.y, 0);
        EXPECT_EQ(historyX, step.history);
        EXPECT_EQ(historyY, 0.0f);
    }
}

TEST(SmoothStick, ClosesAGapOf64TimesSmoothnessAtOnce) {
    // The share of the gap closed is gap / (64 * smoothness), limited to 1. Without that limit, a
    // gap of 100 at smoothness 1 would overshoot to about 156.
    const struct { float target, smoothness, history; } cases[] = {
        {100, 1, 100},      // well beyond the reach
        {64, 1, 64},        // exactly the reach
        {32, 0.5f, 32},     // reach 32
        {16, 0.5f, 8},      // half the reach: half the gap
    };
    for (const auto& c : cases) {
        float historyX = 0, historyY = 0;
        const Stick stick = Compute({.deltaX = c.target, .smoothness = c.smoothness}, &historyX, &historyY);
        // The cast drops no fraction, since the histories in this table are whole numbers. They
        // also lie below 127, so the byte does not saturate.
        EXPECT_EQ(stick.x, static_cast<int>(c.history)) << c.target << " with " << c.smoothness;
        EXPECT_EQ(historyX, c.history) << c.target << " with " << c.smoothness;
    }
}

TEST(SmoothStick, KeepsTheGapInDoublePrecision) {
    // Rounding the gap to float before scaling it would end one unit lower
    // in the last place of x.
    float historyX = 0.001f, historyY = -0.003f;
    // The settings of the "every setting" row, whose target is about (-9.67, 22.00). The gap is
    // about 24, so about 0.376 of it is closed and x ends near -3.63. The starting values near 0
    // make the difference from the target need more bits than a float has.
    const Movement movement{
        .deltaX = -1.7f, .deltaY = 2.9f, .deadZone = 0.1f, .yScale = 1.3f, .exponent = 1.7f, .sensitivity = 2.3f,
        .smoothness = 1};
    const Stick stick = Compute(movement, &historyX, &historyY);
    EXPECT_EQ(historyX, -0x1.d0d42ep+1f);
    EXPECT_EQ(historyY, 0x1.085b5cp+3f);
    EXPECT_EQ(stick.x, -4);
    EXPECT_EQ(stick.y, 8);
}

TEST(SmoothStick, RoundsEachSquareOfTheGapToFloat) {
    // Summing the squares in double would end one unit higher in x.
    float historyX = -3.5f, historyY = 7.41f;
    // Called directly so that the target is exactly these two floats, with no angle or power step
    // before it. The gap is about 48.9, so roughly 0.76 of it is closed.
    const StickPoint out = SmoothStick(37.1f, -19.9f, 1, &historyX, &historyY);
    EXPECT_EQ(out.x, 0x1.b8a50ep+4f);
    EXPECT_EQ(out.y, -0x1.af06b8p+3f);
    // The returned point and the stored history are the same floats, so the next call continues
    // from precisely what this one gave out.
    EXPECT_EQ(historyX, out.x);
    EXPECT_EQ(historyY, out.y);
}

TEST(SmoothStick, SmoothingOffStoresTheTargetWhenHistoryIsGiven) {
    // Smoothing is on only for a smoothness greater than 0, a comparison that not-a-number fails.
    // The old 50,60 is replaced rather than kept, so a caller that turns smoothing on later starts
    // from the latest position.
    for (float smoothness : {0.0f, -1.0f, kNaN}) {
        float historyX = 50, historyY = 60;
        const Stick stick = Compute({.deltaX = 3, .deltaY = 4, .smoothness = smoothness}, &historyX, &historyY);
        EXPECT_EQ(stick.status, STATUS_OK) << smoothness;
        EXPECT_EQ(stick.x, 3) << smoothness;
        EXPECT_EQ(historyX, 3.0f) << smoothness;
        EXPECT_EQ(historyY, 4.0f) << smoothness;
    }
}

TEST(SmoothStick, WritesNoHistoryWhenEitherPointerIsMissing) {
    // The history is written as a pair or not at all. All four Compute calls share this one
    // variable in turn, as x or as y, so the single check for 50 after them covers each. They keep
    // smoothing off, because with it on a missing pointer is refused.
    float history = 50;
    EXPECT_EQ(Compute({.deltaX = 3, .deltaY = 4}, &history, nullptr).x, 3);
    EXPECT_EQ(Compute({.deltaX = 3, .deltaY = 4}, nullptr, &history).y, 4);
    // A component recentred at rest is not stored either.
    EXPECT_EQ(Compute({.deltaY = 4, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, &history, nullptr).y,
              24);
    EXPECT_EQ(Compute({.deltaX = 4, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, nullptr, &history).x,
              24);
    EXPECT_EQ(history, 50.0f);
    // ComputeStickValues refuses smoothing without a history, so only a direct call gets here.
    // With no starting point to move from, the target is returned as it is.
    const StickPoint out = SmoothStick(1, 2, 1, nullptr, nullptr);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
}

// A history that has become infinite or not a number (a movement too large
// for single precision makes one) is read as 0, so the next call works again.
TEST(SmoothStick, ReadsANonFiniteHistoryAsZero) {
    const StickPoint histories[] = {{kInf, 0}, {-kInf, 0}, {kNaN, 0}, {0, kNaN}, {kInf, -kInf}, {kNaN, kNaN}};
    // Taken by value because the call overwrites it. Left as they were, these values would make
    // the gap infinite or not a number, and that would pass into the stored history and every
    // later call. Read as 0, the start gives the usual first step toward 32, which is 16.
    for (StickPoint history : histories) {
        const Stick stick = Compute({.deltaX = 32, .smoothness = 1}, &history.x, &history.y);
        EXPECT_EQ(stick.x, 16);
        EXPECT_EQ(stick.y, 0);
        EXPECT_EQ(history.x, 16.0f);
        EXPECT_EQ(history.y, 0.0f);
    }
}

// With the per-axis offset, a component with nothing to move toward comes
// back to centre once its smoothed value would round to 0. Before, the
// smoothed value crept toward 0 for ever and the offset held the output at 20.
TEST(SmoothStick, PerAxisComponentAtRestReturnsToCentre) {
    const Movement moving{.deltaX = 30, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 1};
    const Movement resting{.deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 1};
    float historyX = 0, historyY = 0;
    std::vector<int> outputs;
    std::vector<float> histories;
    // Three calls move and the rest are at rest. The value first returns to centre at call 123,
    // and the ten calls up to 132 show that it stays there.
    for (int call = 0; call < 133; ++call) {
        outputs.push_back(Compute(call < 3 ? moving : resting, &historyX, &historyY).x);
        histories.push_back(historyX);
        EXPECT_EQ(historyY, 0.0f);
    }
    // Toward 30 the history goes to about 14.06, 18.03 and 20.27. At rest it falls by its square
    // over 64, to about 13.85 and 10.85. The offset of 20 is added to each before rounding, which
    // gives 34, 38, 40, 34, 31.
    EXPECT_EQ(std::vector<int>(outputs.begin(), outputs.begin() + 5), (std::vector<int>{34, 38, 40, 34, 31}));
    EXPECT_EQ(outputs[122], 21);
    // About 0.5037 here, so the byte is 20.5037 rounded to 21. The next step takes off about 0.004
    // and ends just below a half, where both the offset and the remainder are dropped. The output
    // therefore falls from 21 to 0 in one call.
    EXPECT_EQ(histories[122], 0x1.01e4d8p-1f);  // still half a unit off centre: it keeps the offset
    for (std::size_t call = 123; call < outputs.size(); ++call) {
        EXPECT_EQ(outputs[call], 0) << call;
        EXPECT_EQ(histories[call], 0.0f) << call;
    }
}

TEST(SmoothStick, PerAxisRecentringTakesOnlyComponentsAtRestBelowAHalf) {
    // Smoothness 0.03125 gives a reach of 2. From 1 toward 0, half the gap is closed and exactly
    // 0.5 remains, which still rounds away from 0 and so keeps the offset: 20.5 becomes 21. From
    // 0.5, a quarter is closed and 0.375 remains, so that component and its history become 0. A
    // component whose own target is not 0 is left alone however small it is, and the other axis
    // does not matter. With the radial offset nothing is added after smoothing, so the remainder
    // may stay.
    const SmoothedCase cases[] = {
        {"at rest, well off centre",
         {.deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 1}, {10, 0}, 28, 0, {8.4375f, 0}},
        {"at rest, well off centre, negative",
         {.deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 1}, {-10, 0}, -28, 0,
         {-8.4375f, 0}},
        {"at rest, smoothed to exactly a half",
         {.deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 0.03125f}, {1, 0}, 21, 0,
         {0.5f, 0}},
        {"at rest, smoothed below a half",
         {.deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 0.03125f}, {0.5f, 0}, 0, 0,
         {0, 0}},
        {"at rest, smoothed above minus a half",
         {.deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 0.03125f}, {-0.5f, 0}, 0, 0,
         {0, 0}},
        {"y at rest while x moves",
         {.deltaX = 5, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 1}, {0, -0.3f}, 20, 0,
         {0x1.90b826p-2f, 0}},
        {"x at rest while y moves",
         {.deltaY = 5, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 1}, {0.3f, 0}, 0, 20,
         {0, 0x1.90b826p-2f}},
        {"a tiny movement keeps the offset",
         {.deltaX = 0.001f, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 1}, {0.4f, 0}, 20,
         0, {0x1.970d84p-2f, 0}},
        {"a tiny movement keeps the offset, smoothing off",
         {.deltaX = 0.1f, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, {0, 0}, 20, 0, {0.1f, 0}},
        {"a tiny leftward movement keeps the offset, smoothing off",
         {.deltaX = -0.1f, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, {0, 0}, -20, 0, {-0.1f, 0}},
        {"radial offset: the history creeps on",
         {.deadZoneOffset = 20, .smoothness = 1}, {0.4f, 0}, 0, 0, {0x1.970a3ep-2f, 0}},
    };
    ExpectSmoothed(cases);
}

// The radial offset lengthens the target before smoothing, so it is smoothed and stored with it.
// The per-axis offset goes onto the smoothed value afterwards, so the byte is 23 while 3 is
// stored. If it were stored too, the next call would add it a second time.
TEST(SmoothStick, HistoryHoldsTheRadialOffsetButNotThePerAxisOne) {
    float radialX = 0, radialY = 0, perAxisX = 0, perAxisY = 0;
    Compute({.deltaX = 3, .deltaY = 4, .deadZoneOffset = 20}, &radialX, &radialY);
    const Stick perAxis =
        Compute({.deltaX = 3, .deltaY = 4, .deadZoneOffset = 20, .deadZoneType = DEADZONE_PER_AXIS}, &perAxisX,
                &perAxisY);
    EXPECT_EQ(radialX, 0x1.e00002p+3f);
    EXPECT_EQ(radialY, 20.0f);
    EXPECT_EQ(perAxis.x, 23);
    EXPECT_EQ(perAxisX, 3.0f);
    EXPECT_EQ(perAxisY, 4.0f);
}

TEST(ComputeStickValues, ValidatesInOrderAndWritesNothingOnFailure) {
    // Names the one pointer a row passes as null.
    enum Missing { None, OutX, OutY, HistoryX, HistoryY };
    const struct {
        const char* name;
        Missing missing;
        float smoothness;
        std::int32_t deadZoneType;
        std::int32_t status;
    } cases[] = {
        {"all given", None, 1, DEADZONE_RADIAL, STATUS_OK},
        {"no outX", OutX, 0, DEADZONE_RADIAL, STATUS_BAD_STICK_ARGUMENTS},
        {"no outY", OutY, 0, DEADZONE_PER_AXIS, STATUS_BAD_STICK_ARGUMENTS},
        {"no historyX, smoothing on", HistoryX, 1, DEADZONE_RADIAL, STATUS_BAD_STICK_ARGUMENTS},
        {"no historyY, smoothing on", HistoryY, 0.001f, DEADZONE_RADIAL, STATUS_BAD_STICK_ARGUMENTS},
        {"no historyY, smoothing off", HistoryY, 0, DEADZONE_RADIAL, STATUS_OK},
        {"no historyY, negative smoothness", HistoryY, -1, DEADZONE_RADIAL, STATUS_OK},
        {"no historyY, smoothness not a number", HistoryY, kNaN, DEADZONE_RADIAL, STATUS_OK},
        {"type 2", None, 1, 2, STATUS_BAD_DEADZONE_TYPE},
        {"type -1", None, 0, -1, STATUS_BAD_DEADZONE_TYPE},
        {"no outX and type 2", OutX, 0, 2, STATUS_BAD_STICK_ARGUMENTS},
        {"no historyY, smoothing on and type 2", HistoryY, 1, 2, STATUS_BAD_STICK_ARGUMENTS},
        {"no historyY, smoothing off and type 2", HistoryY, 0, 2, STATUS_BAD_DEADZONE_TYPE},
    };
    for (const auto& c : cases) {
        // Four different starting values, so that a write to any of these variables, or a mix-up
        // between them, shows in the checks below.
        float historyX = 7, historyY = 9;
        std::int8_t outX = 55, outY = 66;
        const Movement movement{.deltaX = 3, .deltaY = 4, .deadZoneType = c.deadZoneType, .smoothness = c.smoothness};
        const StickComputeArgs args = ArgsFor(movement, c.missing == HistoryX ? nullptr : &historyX,
                                              c.missing == HistoryY ? nullptr : &historyY,
                                              c.missing == OutX ? nullptr : &outX, c.missing == OutY ? nullptr : &outY);
        EXPECT_EQ(ComputeStickValues(args), c.status) << c.name;
        // A successful call does write its results, so the checks for untouched values apply to
        // refusals only.
        if (c.status == STATUS_OK) continue;
        EXPECT_EQ(outX, 55) << c.name;
        EXPECT_EQ(outY, 66) << c.name;
        EXPECT_EQ(historyX, 7.0f) << c.name;
        EXPECT_EQ(historyY, 9.0f) << c.name;
    }
}

TEST(ZAVComputeStickValues, ComputesThroughTheExport) {
    float historyX = 0, historyY = 0;
    std::int8_t outX = 0, outY = 0;
    EXPECT_EQ(ZAVComputeStickValues(ArgsFor({.deltaX = -3, .deltaY = -4, .deadZoneOffset = 20,
                                             .deadZoneType = DEADZONE_PER_AXIS, .smoothness = 0},
                                            &historyX, &historyY, &outX, &outY)),
              STATUS_OK);
    EXPECT_EQ(outX, -23);
    EXPECT_EQ(outY, -24);
    EXPECT_EQ(historyX, -0x1.800006p+1f);

    // Runs on from the history of the first call, which holds about -3,-4 without the per-axis
    // offset. For y, 4 * 35/64 is about 2.2, so it goes from -4 to about -1.8 and is sent as -2.
    EXPECT_EQ(ZAVComputeStickValues(ArgsFor({.deltaX = 32, .smoothness = 1}, &historyX, &historyY, &outX, &outY)),
              STATUS_OK);
    EXPECT_EQ(outX, 16);  // from (-3, -4) toward (32, 0): the gap of about 35 is closed by 35/64
    EXPECT_EQ(outY, -2);
}

TEST(ZAVComputeStickValues, RefusesThroughTheExport) {
    // The one output that is supplied must stay untouched although only the other is missing. The
    // type is invalid as well, so the status also shows that the export keeps the order of the
    // checks.
    std::int8_t outY = 66;
    EXPECT_EQ(ZAVComputeStickValues(ArgsFor({.deadZoneType = 2}, nullptr, nullptr, nullptr, &outY)),
              STATUS_BAD_STICK_ARGUMENTS);
    EXPECT_EQ(outY, 66);
}

}  // namespace
}  // namespace zav
