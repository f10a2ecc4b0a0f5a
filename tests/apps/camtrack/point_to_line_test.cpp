#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "apps/camtrack/point_to_line.h"

namespace zav::camtrack {
namespace {

constexpr double kFrame = 1.0 / 32.0;  // exact in binary, so frame counts are exact
constexpr Point kRest{320, 240};
constexpr Point kRight{360, 240};

TrackingSettings Plain() {
    TrackingSettings settings;
    settings.shape = {1.0, 1.0, 4.0, false, false};
    return settings;
}

// A stretch of frames showing one point (or none).
struct Segment {
    double seconds;
    std::optional<Point> point;
    bool recentreFirst = false;
};

struct LineCase {
    const char* name;
    std::vector<Segment> segments;
    LineValues line;
    TrackState state;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class PointToLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PointToLineTest, LastLineOfTheStory) {
    PointToLine pipeline(Plain());
    TrackStep step;
    int frame = 0;
    for (const Segment& segment : GetParam().segments) {
        if (segment.recentreFirst) pipeline.RequestRecentre();
        const int frames = static_cast<int>(segment.seconds / kFrame);
        for (int i = 0; i < frames; ++i, ++frame) {
            std::optional<Point> point = segment.point;
            // Less than half a pixel of jitter, so the raw point rounds to itself.
            if (point) point->x += frame % 2 == 0 ? 0.4 : -0.4;
            step = pipeline.Next(point, frame * kFrame);
        }
    }
    EXPECT_EQ(step.state, GetParam().state);
    EXPECT_EQ(FormatTrackingLine(step.line), FormatTrackingLine(GetParam().line));
}

const std::vector<Segment> kMovedRight = {{1.5, kRest}, {1.0, kRight}};

std::vector<Segment> Then(std::vector<Segment> story, std::initializer_list<Segment> more) {
    story.insert(story.end(), more);
    return story;
}

INSTANTIATE_TEST_SUITE_P(
    Stories, PointToLineTest,
    ::testing::Values(
        LineCase{"SettlingGivesCentredLines", {{0.5, kRest}}, {320, 240, 0, 0}, TrackState::Settling},
        LineCase{"SteadySecondSetsTheCentre", {{1.5, kRest}}, {320, 240, 0, 0}, TrackState::Tracking},
        // 40 px right, less the 4 px dead zone.
        LineCase{"MoveGivesTheOffsetPastTheDeadZone", kMovedRight, {360, 240, 36, 0}, TrackState::Tracking},
        LineCase{"LostWithinTheGraceHoldsTheLastLine", Then(kMovedRight, {{0.25, std::nullopt}}),
                 {360, 240, 36, 0}, TrackState::Holding},
        LineCase{"LostPastTheGraceCentres", Then(kMovedRight, {{0.3, std::nullopt}}), {320, 240, 0, 0},
                 TrackState::Lost},
        // No slide over from where it was lost: the first frame has the whole offset.
        LineCase{"FoundAgainStartsAtThePoint", Then(kMovedRight, {{0.5, std::nullopt}, {kFrame, kRight}}),
                 {360, 240, 36, 0}, TrackState::Tracking},
        LineCase{"RecentreTakesTheCurrentPoint", Then(kMovedRight, {{kFrame, kRight, true}}), {360, 240, 0, 0},
                 TrackState::Tracking},
        LineCase{"LostBeforeAnyCentre", {{0.5, kRest}, {0.5, std::nullopt}}, {320, 240, 0, 0}, TrackState::Lost}),
    [](const auto& info) { return std::string(info.param.name); });

// A detector's jitter of ±1.5 px at rest: once the centre is set, every
// line is exactly centred.
TEST(PointToLineRestTest, RestWithNoiseGivesExactlyZero) {
    PointToLine pipeline(TrackingSettings{});
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.5, 1.5);
    int tracking = 0;
    for (int frame = 0; frame < 32 * 10; ++frame) {
        const TrackStep step = pipeline.Next(Point{kRest.x + noise(random), kRest.y + noise(random)}, frame * kFrame);
        if (step.state != TrackState::Tracking) continue;
        ++tracking;
        ASSERT_EQ(step.line.dx, 0) << "frame " << frame;
        ASSERT_EQ(step.line.dy, 0) << "frame " << frame;
    }
    EXPECT_GT(tracking, 32 * 8);
}

TEST(TrackingLineTest, FiveNumbersStartingWith1000) {
    EXPECT_EQ(FormatTrackingLine({12, 345, -6, 78}), "1000,12,345,-6,78");
}

}  // namespace
}  // namespace zav::camtrack
