// Depth in the preview: near bright, far dark, no reading black.
#include <gtest/gtest.h>

#include "apps/camtrack/depth_picture.h"

namespace zav::camtrack {
namespace {

TEST(DepthPictureTest, NearIsBrightFarIsDarkNoReadingIsBlack) {
    const std::uint16_t depths[] = {0, 300, 400, 1000, 2200, 4000, 9000};
    cv::Mat depth(1, 7, CV_16UC1);
    for (int i = 0; i < 7; ++i) depth.at<std::uint16_t>(0, i) = depths[i];
    const cv::Mat picture = DepthPicture(depth);
    ASSERT_EQ(picture.type(), CV_8UC3);
    ASSERT_EQ(picture.size(), depth.size());
    const auto grey = [&](int i) {
        const cv::Vec3b pixel = picture.at<cv::Vec3b>(0, i);
        EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]);
        return pixel[0];
    };
    EXPECT_EQ(grey(0), 0);
    EXPECT_EQ(grey(1), 255);
    EXPECT_EQ(grey(2), 255);
    EXPECT_GT(grey(2), grey(3));
    EXPECT_GT(grey(3), grey(4));
    EXPECT_GT(grey(4), grey(5));
    // The farthest stays apart from "no reading".
    EXPECT_EQ(grey(6), grey(5));
    EXPECT_GE(grey(5), 24);
}

}  // namespace
}  // namespace zav::camtrack
