// The blob tracker on still frames with a spot at a known place between
// pixels: its centre to well under a pixel, and "lost" where there is no blob.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "apps/camtrack/tracker.h"

namespace zav::camtrack {
namespace {

// Drawing positions in 1/16 pixel.
constexpr int kShift = 4;
constexpr double kScale = 1 << kShift;

struct Spot {
    double x;
    double y;
    int radius;
    cv::Scalar bgr;
};

struct BlobCase {
    const char* name;
    std::optional<Colour> colour;
    int minArea;
    std::vector<Spot> spots;
    std::optional<Point> expected;  // none: lost
};

void PrintTo(const BlobCase& c, std::ostream* os) { *os << c.name; }

// Grey blocks of a room, sensor noise, and the spots.
cv::Mat Scene(const std::vector<Spot>& spots) {
    cv::Mat blocks(12, 16, CV_8UC3);
    cv::theRNG().state = 7;
    cv::randu(blocks, 30, 160);
    cv::Mat frame;
    cv::resize(blocks, frame, cv::Size(640, 480), 0, 0, cv::INTER_NEAREST);
    for (const Spot& spot : spots) {
        cv::circle(frame, cv::Point(static_cast<int>(spot.x * kScale), static_cast<int>(spot.y * kScale)),
                   spot.radius * static_cast<int>(kScale), spot.bgr, cv::FILLED, cv::LINE_AA, kShift);
    }
    cv::Mat noise(frame.size(), CV_16SC3);
    cv::randn(noise, 0, 4);
    cv::add(frame, noise, frame, cv::noArray(), CV_8UC3);
    return frame;
}

const cv::Scalar kWhite(255, 255, 255);
const cv::Scalar kRed(40, 40, 230);
const cv::Scalar kGreen(60, 220, 60);

class BlobTrackerTest : public ::testing::TestWithParam<BlobCase> {};

TEST_P(BlobTrackerTest, FindsTheSpotsCentre) {
    Profile profile;
    profile.blob.colour = GetParam().colour;
    profile.blob.minArea = GetParam().minArea;
    std::string error;
    const std::unique_ptr<Tracker> tracker = MakeTracker("blob", profile, error);
    ASSERT_NE(tracker, nullptr) << error;
    const std::optional<Point> found = tracker->Track(Scene(GetParam().spots));
    ASSERT_EQ(found.has_value(), GetParam().expected.has_value());
    if (!found) return;
    EXPECT_NEAR(found->x, GetParam().expected->x, 0.35);
    EXPECT_NEAR(found->y, GetParam().expected->y, 0.35);
}

INSTANTIATE_TEST_SUITE_P(
    Spots, BlobTrackerTest,
    ::testing::Values(
        BlobCase{"Middle", std::nullopt, 12, {{320.0, 240.0, 6, kWhite}}, Point{320.0, 240.0}},
        BlobCase{"BetweenPixels", std::nullopt, 12, {{101.25, 333.75, 6, kWhite}}, Point{101.25, 333.75}},
        BlobCase{"OddPixel", std::nullopt, 12, {{517.5, 61.5, 8, kWhite}}, Point{517.5, 61.5}},
        BlobCase{"SmallLed", std::nullopt, 12, {{211.0, 407.0, 3, kWhite}}, Point{211.0, 407.0}},
        BlobCase{"NearTheEdge", std::nullopt, 12, {{4.0, 240.0, 4, kWhite}}, Point{4.0, 240.0}},
        // Of two bright spots, the larger.
        BlobCase{"TheLarger", std::nullopt, 12, {{100.0, 100.0, 3, kWhite}, {400.5, 300.5, 9, kWhite}},
                 Point{400.5, 300.5}},
        // A chosen colour: the red cap, not the brighter white lamp or the green one.
        BlobCase{"ChosenColour", Colour{230, 40, 40}, 12,
                 {{150.0, 120.0, 10, kWhite}, {450.75, 250.25, 7, kRed}, {300.0, 400.0, 7, kGreen}},
                 Point{450.75, 250.25}},
        BlobCase{"SmallerThanTheMinimum", std::nullopt, 200, {{320.0, 240.0, 6, kWhite}}, std::nullopt},
        BlobCase{"NothingBright", std::nullopt, 12, {}, std::nullopt},
        BlobCase{"ColourNotInSight", Colour{230, 40, 40}, 12, {{320.0, 240.0, 8, kGreen}}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zav::camtrack
