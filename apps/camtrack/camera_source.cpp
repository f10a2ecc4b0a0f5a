#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include <opencv2/videoio.hpp>

#include "apps/camtrack/frame_source.h"

namespace zav::camtrack {
namespace {

// Asking for more than any camera gives makes the driver pick its highest
// rate at the size asked for.
constexpr int kHighestFps = 1000;
// A camera that does not say its rate is taken as a common one.
constexpr double kNominalFps = 30.0;
// How often a camera that went away is looked for: often enough to come back
// at once, seldom enough to cost nothing.
constexpr auto kLookAgain = std::chrono::milliseconds(250);

bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() < 4 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string FourCcText(double value) {
    const auto code = static_cast<unsigned>(value);
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((code >> shift) & 0xff);
        text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return text;
}

// The camera at `path` started with the settings and its first frame read;
// false, with `error` in words, where it cannot give one.
bool StartCapture(const std::string& path, const CameraSettings& settings, cv::VideoCapture& capture,
                  cv::Mat& first, std::string& error) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        error = "no camera at " + path + " (is it plugged in? ls /dev/video* lists the cameras)";
        return false;
    }
    if (access(path.c_str(), R_OK | W_OK) != 0) {
        error = "no permission to open " + path + " (add yourself to the 'video' group and log in again)";
        return false;
    }
    capture.open(path, cv::CAP_V4L2);
    if (!capture.isOpened()) {
        error = "cannot start " + path + ": another program may be using it, or it is not a capture device";
        return false;
    }
    // MJPEG where the camera offers it: uncompressed 640x480 often runs at a
    // lower rate over USB 2. The driver keeps its own format otherwise.
    capture.set(cv::CAP_PROP_FOURCC, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'));
    capture.set(cv::CAP_PROP_FRAME_WIDTH, settings.width);
    capture.set(cv::CAP_PROP_FRAME_HEIGHT, settings.height);
    capture.set(cv::CAP_PROP_FPS, settings.fps > 0 ? settings.fps : kHighestFps);
    if (!capture.read(first) || first.empty()) {
        capture.release();
        error = path + " opened but gives no frames: another program may be using it, or it refused " +
                std::to_string(settings.width) + "x" + std::to_string(settings.height);
        return false;
    }
    return true;
}

class CameraSource : public FrameSource {
public:
    CameraSource(std::string path, const CameraSettings& settings, cv::VideoCapture capture, cv::Mat first,
                 std::string description)
        : path_(std::move(path)), settings_(settings), capture_(std::move(capture)), pending_(std::move(first)),
          description_(std::move(description)), start_(std::chrono::steady_clock::now()) {
        const double fps = capture_.get(cv::CAP_PROP_FPS);
        fps_ = fps > 0.0 && fps < 1000.0 ? fps : kNominalFps;
    }

    FrameResult Next(cv::Mat& image, double& seconds) override {
        if (!pending_.empty()) {
            image = std::move(pending_);
            pending_.release();
        } else if (!capture_.isOpened() || !capture_.read(image) || image.empty()) {
            return LookAgain(image, seconds);
        }
        seconds = Seconds();
        return FrameResult::Frame;
    }

    std::string Error() const override { return error_; }
    double FramesPerSecond() const override { return fps_; }
    std::string Description() const override { return description_; }

private:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    FrameResult LookAgain(cv::Mat& image, double& seconds) {
        if (capture_.isOpened()) {
            capture_.release();
            error_ = description_ + " stopped giving frames (unplugged, or taken by its driver)";
        } else {
            std::this_thread::sleep_for(kLookAgain);
        }
        std::string why;
        if (!StartCapture(path_, settings_, capture_, image, why)) return FrameResult::Gone;
        seconds = Seconds();
        return FrameResult::Frame;
    }

    std::string path_;
    CameraSettings settings_;
    cv::VideoCapture capture_;
    cv::Mat pending_;
    std::string description_;
    std::string error_;
    std::chrono::steady_clock::time_point start_;
    double fps_;
};

}  // namespace

std::unique_ptr<FrameSource> OpenCamera(const std::string& camera, const CameraSettings& settings,
                                        std::string& error) {
    const std::string path = IsNumber(camera) ? "/dev/video" + camera : camera;
    cv::VideoCapture capture;
    cv::Mat first;
    if (!StartCapture(path, settings, capture, first, error)) return nullptr;
    std::string description = path + ", " + std::to_string(first.cols) + "x" + std::to_string(first.rows) + " " +
                              FourCcText(capture.get(cv::CAP_PROP_FOURCC));
    if (first.cols != settings.width || first.rows != settings.height) {
        description += " (it refused " + std::to_string(settings.width) + "x" + std::to_string(settings.height) + ")";
    }
    const double fps = capture.get(cv::CAP_PROP_FPS);
    if (fps > 0.0) description += " at " + std::to_string(static_cast<int>(fps + 0.5)) + " frames/s";
    return std::make_unique<CameraSource>(path, settings, std::move(capture), std::move(first),
                                          std::move(description));
}

}  // namespace zav::camtrack
