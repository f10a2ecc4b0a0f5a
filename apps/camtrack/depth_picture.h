// A depth frame as a picture a person can read: near bright, far dark, and
// black where the camera has no reading.
#pragma once

#include <opencv2/core.hpp>

namespace zav::camtrack {

// From 16-bit millimetres to 8-bit BGR, for the preview and its overlay.
cv::Mat DepthPicture(const cv::Mat& depth);

}  // namespace zav::camtrack
