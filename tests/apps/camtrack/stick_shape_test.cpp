/*
 * Checks how a point becomes whole stick offsets under a dead zone, gains, inversion and a limit.
 * Each case pairs one point and shape with the two offsets expected.
 */
#include <gtest/gtest.h>

#include "apps/camtrack/stick_shape.h"

namespace zav::camtrack {
namespace {

struct ShapeCase {
    const char* name;
    Point point;
    StickShape shape;
    int dx;
    int dy;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class StickShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(StickShapeTest, OffsetFromTheCentre) {
    // With the centre fixed at (100, 100), the point (120, 80) is 20 and -20 before shaping; gains
    // of 0.85 and 0.55 make that 17 and -11.
    const Offset offset = ShapeOffset(GetParam().point, {100.0, 100.0}, GetParam().shape);
    EXPECT_EQ(offset.dx, GetParam().dx);
    EXPECT_EQ(offset.dy, GetParam().dy);
}

constexpr StickShape kPlain{1.0, 1.0, 0.0, false, false};

// The dead zone is a circle and includes its edge: (103, 102) is about 3.6 px out and (104, 100)
// exactly 4, and both give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StickShapeTest,
    ::testing::Values(ShapeCase{"AtTheCentre", {100, 100}, kPlain, 0, 0},
                      ShapeCase{"Plain", {103, 96}, kPlain, 3, -4},
                      ShapeCase{"InsideTheDeadZone", {103, 102}, {1.0, 1.0, 4.0, false, false}, 0, 0},
                      ShapeCase{"OnTheDeadZonesEdge", {104, 100}, {1.0, 1.0, 4.0, false, false}, 0, 0},
                      // The dead zone comes off the distance: 10 px out is 6 past its edge.
                      ShapeCase{"PastTheDeadZone", {110, 100}, {1.0, 1.0, 4.0, false, false}, 6, 0},
                      // 5 px along (3, 4), 2.5 past the edge: half of each, rounded away from zero.
                      ShapeCase{"DiagonalKeepsItsDirection", {103, 104}, {1.0, 1.0, 2.5, false, false}, 2, 2},
                      ShapeCase{"GainPerAxis", {120, 80}, {0.85, 0.55, 0.0, false, false}, 17, -11},
                      ShapeCase{"Inverted", {120, 80}, {1.0, 1.0, 0.0, true, true}, -20, 20},
                      ShapeCase{"LimitedBothWays", {1e9, -1e9}, kPlain, kMaxOffset, -kMaxOffset}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zav::camtrack
