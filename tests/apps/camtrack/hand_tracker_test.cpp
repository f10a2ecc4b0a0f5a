// The hand tracker on depth frames made for the test: what it finds among a
// body, other things and noise, and when it finds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

#include "apps/camtrack/tracker.h"
#include "tests/apps/camtrack/synthetic_depth.h"

namespace zav::camtrack {
namespace {

using testing::DepthBox;
using testing::DepthFrame;
using testing::DepthHand;
using testing::DepthScene;

constexpr Point kHandAt{330.5, 210.25};
// A torso and head behind the hand, standing where a player would.
const DepthBox kBody{cv::Rect(220, 120, 220, 360), 1150};

std::unique_ptr<Tracker> Hand(const HandSettings& settings = {}) {
    Profile profile;
    profile.hand = settings;
    std::string error;
    std::unique_ptr<Tracker> tracker = MakeTracker("hand", profile, error);
    EXPECT_NE(tracker, nullptr) << error;
    return tracker;
}

struct HandCase {
    const char* name;
    DepthScene scene;
    std::optional<Point> expected;
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class HandTrackerTest : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandTrackerTest, FindsTheNearestHandOrNothing) {
    const std::optional<Point> found = Hand()->Track(DepthFrame(GetParam().scene));
    ASSERT_EQ(found.has_value(), GetParam().expected.has_value());
    if (!found) return;
    EXPECT_NEAR(found->x, GetParam().expected->x, 1.0);
    EXPECT_NEAR(found->y, GetParam().expected->y, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, HandTrackerTest,
    ::testing::Values(
        HandCase{"AloneBeforeAWall", {2000, {}, {{kHandAt}}, {}, 0.0, 0.0}, kHandAt},
        // The body is in range but beyond the band behind the hand, where it
        // would pull the centre towards itself.
        HandCase{"BeforeABody", {2000, kBody, {{kHandAt}}, {}, 0.0, 0.0}, kHandAt},
        HandCase{"NoisyWithHoles", {2000, kBody, {{kHandAt}}, {}, 12.0, 0.08}, kHandAt},
        // Nearer than the range: a chair's arm by the camera, a cable.
        HandCase{"ThingTooNear", {2000, kBody, {{kHandAt}}, {{cv::Rect(20, 300, 150, 150), 350}}, 0.0, 0.0}, kHandAt},
        // A speck nearer than the hand, smaller than a hand can be, does not
        // move the band off the hand.
        HandCase{"SmallThingNearer", {2000, kBody, {{kHandAt}}, {{cv::Rect(100, 100, 10, 10), 600}}, 0.0, 0.0},
                 kHandAt},
        // Both within the band: the nearer one, though it is the smaller.
        HandCase{"NearerOfTwoHands", {2000, kBody, {{kHandAt, 800, 25}, {{480, 300}, 900, 40}}, {}, 0.0, 0.0}, kHandAt},
        HandCase{"OnlyAWallBeyondTheRange", {3000, {}, {}, {}, 5.0, 0.0}, std::nullopt},
        HandCase{"NoReadingsAtAll", {0, {}, {}, {}, 0.0, 0.0}, std::nullopt},
        // The only hand is beyond the range: the room behind it is too.
        HandCase{"HandBeyondTheRange", {3500, {}, {{kHandAt, 2700}}, {}, 0.0, 0.0}, std::nullopt},
        HandCase{"TooSmallForAHand", {3000, {}, {{kHandAt, 800, 8}}, {}, 0.0, 0.0}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandTrackerPathTest, FollowsAHandMovingOnACircleBeforeABody) {
    const std::unique_ptr<Tracker> tracker = Hand();
    for (int frame = 0; frame < 24; ++frame) {
        const double angle = 2.0 * std::numbers::pi * frame / 24.0;
        const Point truth{320.0 + 90.0 * std::cos(angle), 260.0 + 70.0 * std::sin(angle)};
        // Nearer as it swings down, as an arm's reach does.
        const int mm = 850 - static_cast<int>(60.0 * std::sin(angle));
        const std::optional<Point> found = tracker->Track(DepthFrame({2000, kBody, {{truth, mm}}, {}, 8.0, 0.03}));
        ASSERT_TRUE(found) << "frame " << frame;
        EXPECT_NEAR(found->x, truth.x, 1.0) << "frame " << frame;
        EXPECT_NEAR(found->y, truth.y, 1.0) << "frame " << frame;
    }
}

TEST(HandTrackerSettingsTest, TheBandAndRangeComeFromTheProfile) {
    // A hand 100 mm before the body: the default band takes in the body.
    const cv::Mat close = DepthFrame({2000, kBody, {{kHandAt, 1050}}, {}, 0.0, 0.0});
    const std::optional<Point> wide = Hand()->Track(close);
    ASSERT_TRUE(wide);
    EXPECT_GT(std::hypot(wide->x - kHandAt.x, wide->y - kHandAt.y), 20.0);
    HandSettings narrow;
    narrow.bandMm = 60;
    const std::optional<Point> found = Hand(narrow)->Track(close);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->x, kHandAt.x, 1.0);
    EXPECT_NEAR(found->y, kHandAt.y, 1.0);

    HandSettings shortRange;
    shortRange.farthestMm = 1000;
    EXPECT_FALSE(Hand(shortRange)->Track(close));
}

TEST(HandTrackerInputTest, ColourFramesGiveNoPoint) {
    EXPECT_FALSE(Hand()->Track(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(255))));
}

}  // namespace
}  // namespace zav::camtrack
