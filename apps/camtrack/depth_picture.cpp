#include "apps/camtrack/depth_picture.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace zav::camtrack {
namespace {

// The span of a room in front of the camera: nearer is white, farther the
// darkest grey that still differs from "no reading".
constexpr int kNearMm = 400;
constexpr int kFarMm = 4000;
constexpr int kDarkest = 32;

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
            const int mm = std::clamp(static_cast<int>(in[col]), kNearMm, kFarMm);
            out[col] = static_cast<std::uint8_t>(255 - (255 - kDarkest) * (mm - kNearMm) / (kFarMm - kNearMm));
        }
    }
    cv::Mat picture;
    cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
    return picture;
}

}  // namespace zav::camtrack
