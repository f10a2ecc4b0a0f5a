// Depth frames the tests make for themselves, in millimetres as the depth
// source gives them: a wall, a body, a hand held out, things in the way,
// sensor noise and holes; and recordings of them that libfreenect's
// recorded-data replay plays as a depth camera would.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "apps/camtrack/point.h"

namespace zav::camtrack::testing {

struct DepthBox {
    cv::Rect area;
    int mm = 0;
};

struct DepthHand {
    Point centre;
    int mm = 800;
    int radius = 30;  // pixels: a hand at about 1 m
};

struct DepthScene {
    int wallMm = 2000;                 // 0: nothing in reach (no readings)
    std::optional<DepthBox> body;      // drawn before the hands
    std::vector<DepthHand> hands;
    std::vector<DepthBox> things;      // drawn last, in front of all
    double noiseMm = 0.0;              // the spread of each reading
    double holes = 0.0;                // the share of pixels without a reading
};

// A 640x480 CV_16UC1 frame of the scene; the same scene gives the same frame.
cv::Mat DepthFrame(const DepthScene& scene);

// The camera's 11-bit reading for a depth, the inverse of the depth
// source's conversion (no reading for 0).
std::uint16_t MillimetresToRaw(std::uint16_t mm);

// Writes a recording of `frames` frames at 30 frames/s into `folder`, each
// frame made by `frame(index)`, then the last frame again `holdFrames` times
// as hard links (no disk): the replay ends the process when it runs out, so
// it must last longer than a test needs.
bool WriteDepthRecording(const std::filesystem::path& folder, int frames,
                         const std::function<cv::Mat(int)>& frame, int holdFrames);

}  // namespace zav::camtrack::testing
