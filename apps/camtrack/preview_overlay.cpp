/*
 * Draws the tracking result onto a frame: a ring at the point if there is one, then a band of text
 * along the top. Both take their colour from the tracking state. The band is drawn after the ring,
 * so it covers a ring near the top edge.
 */
#include "apps/camtrack/preview_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <opencv2/imgproc.hpp>

#include "apps/camtrack/status_line.h"

namespace zav::camtrack {
namespace {

constexpr int kRingRadius = 12;
constexpr int kRingThickness = 2;
constexpr int kTextBand = 28;

}  // namespace

cv::Scalar StateColour(TrackState state) {
    switch (state) {
        case TrackState::Settling:
            return {0, 220, 220};  // yellow
        case TrackState::Tracking:
            return {0, 200, 0};  // green
        case TrackState::Holding:
            return {0, 140, 255};  // orange
        case TrackState::Lost:
            break;
    }
    // Lost leaves the switch and lands here, as would a value outside the enumeration.
    return {0, 0, 255};  // red
}

void DrawOverlay(cv::Mat& frame, const FrameReport& report) {
    if (frame.empty()) return;
    const cv::Scalar colour = StateColour(report.step.state);
    if (report.point) {
        const cv::Point centre(static_cast<int>(std::lround(report.point->x)),
                               static_cast<int>(std::lround(report.point->y)));
        cv::circle(frame, centre, kRingRadius, colour, kRingThickness, cv::LINE_AA);
    }
    // A dark band keeps the words readable on any picture.
    cv::rectangle(frame, cv::Rect(0, 0, frame.cols, std::min(kTextBand, frame.rows)), cv::Scalar::all(0), cv::FILLED);
    char stick[48];
    // Two ints of at most 11 characters and 9 of fixed text make 31 with the terminator 32, within
    // the 48.
    std::snprintf(stick, sizeof stick, "  dx %d dy %d", report.step.line.dx, report.step.line.dy);
    cv::putText(frame, FormatStateChange(report.step) + stick, cv::Point(8, 20), cv::FONT_HERSHEY_SIMPLEX, 0.55,
                colour, 1, cv::LINE_AA);
}

}  // namespace zav::camtrack
