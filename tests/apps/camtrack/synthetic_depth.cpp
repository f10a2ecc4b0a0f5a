/*
 * Paints depth pictures from a scene and saves such pictures as a recording. DepthFrame works in
 * millimetres, with later shapes replacing earlier ones, then adds noise and holes.
 * WriteDepthRecording asks its callback for each new frame, converts the pixels with
 * MillimetresToRaw and lists the file names in INDEX.txt in playing order.
 */
#include "tests/apps/camtrack/synthetic_depth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <opencv2/imgproc.hpp>

#include "apps/camtrack/raw_depth.h"

namespace zav::camtrack::testing {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFps = 30.0;
// Circles are placed in sixteenths of a pixel: 200.4 becomes lround(200.4 * 16) = 3206, which is
// 200.375.
constexpr int kSubPixelBits = 4;

// The fit the depth source converts with, solved for the reading.
constexpr double kInverseMetresAtZero = 3.3309495161;
constexpr double kInverseMetresPerStep = -0.0030711016;

}  // namespace

cv::Mat DepthFrame(const DepthScene& scene) {
    cv::Mat depth(kHeight, kWidth, CV_16UC1, cv::Scalar(scene.wallMm));
    if (scene.body) cv::rectangle(depth, scene.body->area, cv::Scalar(scene.body->mm), cv::FILLED);
    for (const DepthHand& hand : scene.hands) {
        const int scale = 1 << kSubPixelBits;
        const cv::Point centre(static_cast<int>(std::lround(hand.centre.x * scale)),
                               static_cast<int>(std::lround(hand.centre.y * scale)));
        cv::circle(depth, centre, hand.radius * scale, cv::Scalar(hand.mm), cv::FILLED, cv::LINE_8, kSubPixelBits);
    }
    for (const DepthBox& thing : scene.things) cv::rectangle(depth, thing.area, cv::Scalar(thing.mm), cv::FILLED);
    // Seeded anew in each call, so frames of one size and noise spread share the same noise
    // pattern.
    cv::RNG random(777);
    if (scene.noiseMm > 0.0) {
        cv::Mat noise(depth.size(), CV_32FC1);
        random.fill(noise, cv::RNG::NORMAL, 0.0, scene.noiseMm);
        cv::Mat noisy;
        depth.convertTo(noisy, CV_32FC1);
        noisy += noise;
        // No reading stays none.
        noisy.setTo(0.0, depth == 0);
        // Rounds and saturates: a reading the noise pushed below 0 becomes 0 instead of wrapping
        // round to a large depth.
        noisy.convertTo(depth, CV_16UC1);
    }
    if (scene.holes > 0.0) {
        cv::Mat chance(depth.size(), CV_32FC1);
        random.fill(chance, cv::RNG::UNIFORM, 0.0, 1.0);
        depth.setTo(0, chance < scene.holes);
    }
    return depth;
}

std::uint16_t MillimetresToRaw(std::uint16_t mm) {
    if (mm == 0) return kRawNoReading;
    // For 1000 mm this is (1 - 3.3309) / -0.0030711, about 759.
    const double raw = (1000.0 / mm - kInverseMetresAtZero) / kInverseMetresPerStep;
    // Depths too near for the fit give a negative value and become 0; the upper bound keeps a real
    // depth from turning into kRawNoReading.
    return static_cast<std::uint16_t>(std::lround(std::clamp(raw, 0.0, kRawNoReading - 1.0)));
}

// The folder must exist, and frames must be at least 1 when holdFrames is not 0, or there is no
// file to link to and the result is false.
bool WriteDepthRecording(const std::filesystem::path& folder, int frames, const std::function<cv::Mat(int)>& frame,
                         int holdFrames) {
    std::ofstream index(folder / "INDEX.txt");
    std::filesystem::path last;
    for (int i = 0; i < frames + holdFrames; ++i) {
        // The replay keeps the recording's pace from the times in the names.
        char name[64];
        std::snprintf(name, sizeof name, "d-%f-%u.pgm", 1.0 + i / kFps, static_cast<unsigned>(i * 2000));
        const std::filesystem::path path = folder / name;
        if (i < frames) {
            const cv::Mat depth = frame(i);
            std::vector<std::uint16_t> raw(depth.total());
            // Walks the whole picture from row 0, so the callback must return a continuous
            // CV_16UC1 Mat.
            for (std::size_t p = 0; p < raw.size(); ++p) raw[p] = MillimetresToRaw(depth.ptr<std::uint16_t>(0)[p]);
            std::ofstream file(path, std::ios::binary);
            // In the machine's byte order, as the replay reads it back.
            file << "P5 " << depth.cols << ' ' << depth.rows << " 65535\n";
            file.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size() * 2));
            if (!file) return false;
            last = path;
        } else {
            std::error_code error;
            std::filesystem::create_hard_link(last, path, error);
            if (error) return false;
        }
        index << name << '\n';
    }
    // Flushed here so that a failed write of the index reaches the caller.
    return static_cast<bool>(index.flush());
}

}  // namespace zav::camtrack::testing
