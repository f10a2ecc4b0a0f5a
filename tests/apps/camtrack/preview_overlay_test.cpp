// The preview's overlay: the ring where the tracker found the point, in the
// colour of the state, and the words over the top of the picture.
#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include <opencv2/core.hpp>

#include "apps/camtrack/preview_overlay.h"

namespace zav::camtrack {
namespace {

constexpr std::array kStates{TrackState::Settling, TrackState::Tracking, TrackState::Holding, TrackState::Lost};

int CountColour(const cv::Mat& image, const cv::Scalar& colour) {
    cv::Mat matches;
    cv::inRange(image, colour, colour, matches);
    return cv::countNonZero(matches);
}

struct OverlayCase {
    const char* name;
    TrackState state;
    bool found;
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class OverlayTest : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayTest, RingsTheFoundPointInItsStatesColourOnly) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(0));
    FrameReport report;
    report.step.state = GetParam().state;
    if (GetParam().found) report.point = Point{200.4, 300.6};

    DrawOverlay(frame, report);

    const cv::Mat around = frame(cv::Rect(200 - 20, 301 - 20, 40, 40));
    for (const TrackState state : kStates) {
        const bool expected = GetParam().found && state == GetParam().state;
        EXPECT_EQ(CountColour(around, StateColour(state)) > 0, expected) << static_cast<int>(state);
    }
    // The words are drawn over the top band, in the state's colour too.
    EXPECT_GT(CountColour(frame(cv::Rect(0, 0, 640, 28)), StateColour(GetParam().state)), 0);
}

INSTANTIATE_TEST_SUITE_P(States, OverlayTest,
                         ::testing::Values(OverlayCase{"Settling", TrackState::Settling, true},
                                           OverlayCase{"Tracking", TrackState::Tracking, true},
                                           OverlayCase{"Holding", TrackState::Holding, true},
                                           OverlayCase{"LostWithNoPoint", TrackState::Lost, false},
                                           OverlayCase{"SettlingWithNoPoint", TrackState::Settling, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Overlay, EachStateHasAColourOfItsOwn) {
    for (std::size_t a = 0; a < kStates.size(); ++a) {
        for (std::size_t b = a + 1; b < kStates.size(); ++b) {
            EXPECT_NE(StateColour(kStates[a]), StateColour(kStates[b]));
        }
    }
}

// A point at or past the picture's edge, and a picture smaller than the band.
TEST(Overlay, DrawsWithinAnyPicture) {
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(16, 12)}) {
        cv::Mat frame(size, CV_8UC3, cv::Scalar::all(0));
        FrameReport report;
        report.step.state = TrackState::Tracking;
        report.point = Point{-50.0, 5000.0};
        DrawOverlay(frame, report);
        EXPECT_EQ(frame.size(), size);
    }
    cv::Mat empty;
    DrawOverlay(empty, FrameReport{});
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace zav::camtrack
