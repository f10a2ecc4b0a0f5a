#include "apps/camtrack/depth_picture.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace zav::camtrack {
namespace {

// The span of a room in front of the camera: nearer is white, farther the
// darkest grey that still differs from "no reading". Shaded by the inverse
// of the depth, as the camera sees it: a hand a few centimetres before a
// body stands out, the far wall matters less.
constexpr double kNearMm = 400.0;
constexpr double kFarMm = 4000.0;
constexpr double kDarkest = 32.0;

}  // namespace

cv::Mat DepthPicture(const cv::Mat& depth) {
    CV_Assert(depth.type() == CV_16UC1);
    cv::Mat grey(depth.size(), CV_8UC1);
    for (int row = 0; row < depth.rows; ++row) {
        const std::uint16_t* in = depth.ptr<std::uint16_t>(row);
        std::uint8_t* out = grey.ptr<std::uint8_t>(row);
        for (int col = 0; col < depth.cols; ++col) {
            if (in[col] == 0) {
                out[col] = 0;
                continue;
            }
            const double mm = std::clamp(static_cast<double>(in[col]), kNearMm, kFarMm);
            const double nearness = (1.0 / mm - 1.0 / kFarMm) / (1.0 / kNearMm - 1.0 / kFarMm);
            out[col] = static_cast<std::uint8_t>(std::lround(kDarkest + (255.0 - kDarkest) * nearness));
        }
    }
    cv::Mat picture;
    cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
    return picture;
}

}  // namespace zav::camtrack
