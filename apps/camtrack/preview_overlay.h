// What the preview draws over a frame: the tracked point, coloured by the
// tracking state, and the state and line in words.
#pragma once

#include <opencv2/core.hpp>

#include "apps/camtrack/tracking_run.h"

namespace zav::camtrack {

// The point's ring colour (BGR) for each state.
cv::Scalar StateColour(TrackState state);

// Draws in place on an 8-bit BGR frame.
void DrawOverlay(cv::Mat& frame, const FrameReport& report);

}  // namespace zav::camtrack
