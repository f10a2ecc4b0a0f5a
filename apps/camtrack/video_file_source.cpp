#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <opencv2/videoio.hpp>

#include "apps/camtrack/frame_source.h"

namespace zav::camtrack {
namespace {

constexpr double kFallbackFps = 30.0;

// A video's frames on its own clock: frame n is at n / fps seconds, whether
// it is played at that rate or as fast as possible, so a run is the same
// either way.
class VideoFileSource : public FrameSource {
public:
    VideoFileSource(cv::VideoCapture capture, cv::Mat first, const std::string& path, bool paced)
        : capture_(std::move(capture)), pending_(std::move(first)), path_(path), paced_(paced) {
        const double fps = capture_.get(cv::CAP_PROP_FPS);
        fps_ = fps > 0.0 && fps < 1000.0 ? fps : kFallbackFps;
    }

    FrameResult Next(cv::Mat& image, double& seconds) override {
        if (!pending_.empty()) {
            image = std::move(pending_);
            pending_.release();
        } else if (!capture_.read(image) || image.empty()) {
            return FrameResult::End;
        }
        seconds = static_cast<double>(index_++) / fps_;
        if (paced_) {
            if (index_ == 1) start_ = std::chrono::steady_clock::now();
            std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(seconds)));
        }
        return FrameResult::Frame;
    }

    std::string Error() const override { return {}; }
    double FramesPerSecond() const override { return fps_; }
    std::string Description() const override { return "video " + path_; }

private:
    cv::VideoCapture capture_;
    cv::Mat pending_;
    std::string path_;
    bool paced_;
    double fps_ = kFallbackFps;
    std::uint64_t index_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::unique_ptr<FrameSource> OpenVideoFile(const std::string& path, bool paced, std::string& error) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) {
        error = path + ": no such file";
        return nullptr;
    }
    if (std::filesystem::is_directory(path, ignored) || access(path.c_str(), R_OK) != 0) {
        error = path + ": cannot read the file (no permission, or not a file)";
        return nullptr;
    }
    // FFmpeg alone: it reads every common format, and leaves out the
    // backends that would try a file that is no video as a pipeline or an
    // image sequence.
    cv::VideoCapture capture(path, cv::CAP_FFMPEG);
    cv::Mat first;
    if (!capture.isOpened() || !capture.read(first) || first.empty()) {
        error = path + ": not a video that can be read (unknown format, or no frames)";
        return nullptr;
    }
    return std::make_unique<VideoFileSource>(std::move(capture), std::move(first), path, paced);
}

}  // namespace zav::camtrack
