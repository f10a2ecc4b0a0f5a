/*
 * Delivers frames from libfreenect's synchronous interface as 16-bit millimetre images. Opening
 * reads one frame to prove that the camera works, and the source keeps it and gives it out first.
 * Later calls to Next each read a frame and convert it through a table built once at the start.
 */
#include <libfreenect_sync.h>

#include <array>
#include <chrono>
#include <cstdio>

#include "apps/camtrack/frame_source.h"
#include "apps/camtrack/raw_depth.h"

namespace zav::camtrack {
namespace {

// These must match the medium resolution asked for in ReadRaw, since Convert reads this many
// pixels from the library's buffer.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFps = 30.0;

// The 11-bit readings, converted here: libfreenect's recorded-data replay
// gives no other format, so a replayed run takes the camera's path.
int ReadRaw(int index, void*& data) {
    std::uint32_t timestamp = 0;
    return freenect_sync_get_depth_with_res(&data, &timestamp, index, FREENECT_RESOLUTION_MEDIUM,
                                            FREENECT_DEPTH_11BIT);
}

// libfreenect's sync runloop, stopped (the device let go) on every way out.
class SyncRunloop {
public:
    SyncRunloop() = default;
    ~SyncRunloop() { freenect_sync_stop(); }
    SyncRunloop(const SyncRunloop&) = delete;
    SyncRunloop& operator=(const SyncRunloop&) = delete;
};

class DepthCameraSource : public FrameSource {
public:
    // The first reading is converted at once, because `first` points into libfreenect's buffer.
    // The clock starts here too, so frame times count from the opening.
    DepthCameraSource(int index, const void* first) : index_(index), start_(std::chrono::steady_clock::now()) {
        for (std::size_t raw = 0; raw < millimetres_.size(); ++raw) {
            millimetres_[raw] = RawDepthToMillimetres(static_cast<std::uint16_t>(raw));
        }
        Convert(first, pending_);
    }

    FrameResult Next(cv::Mat& image, double& seconds) override {
        // Holds only before the first call's end: the opening frame is handed over and pending_ is
        // left empty, so later calls read the camera.
        if (!pending_.empty()) {
            image = std::move(pending_);
            pending_.release();
        } else {
            void* data = nullptr;
            if (ReadRaw(index_, data) != 0) {
                error_ = Description() + " stopped giving frames (unplugged, or its power supply off)";
                return FrameResult::Failed;
            }
            Convert(data, image);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        return FrameResult::Frame;
    }

    std::string Error() const override { return error_; }
    double FramesPerSecond() const override { return kFps; }
    std::string Description() const override {
        return "depth camera " + std::to_string(index_) + ", 640x480 depth through libfreenect";
    }
    FrameKind Kind() const override { return FrameKind::Depth; }

private:
    // Copied: libfreenect reuses its buffer on the next read.
    void Convert(const void* data, cv::Mat& image) const {
        image.create(kHeight, kWidth, CV_16UC1);
        const auto* raw = static_cast<const std::uint16_t*>(data);
        auto* out = image.ptr<std::uint16_t>(0);
        // The mask keeps the index within 0 to 2047, the exact size of the table, whatever the
        // upper bits hold.
        for (int i = 0; i < kWidth * kHeight; ++i) out[i] = millimetres_[raw[i] & 0x7ff];
    }

    // Has no use but its destructor, which stops the library's loop when the source goes.
    SyncRunloop runloop_;
    int index_;
    std::array<std::uint16_t, 2048> millimetres_{};
    cv::Mat pending_;
    std::string error_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::unique_ptr<FrameSource> OpenDepthCamera(int index, std::string& error) {
    void* first = nullptr;
    if (ReadRaw(index, first) != 0) {
        // No DepthCameraSource exists yet whose destructor would stop the loop, so it is stopped
        // by hand.
        freenect_sync_stop();
        // libfreenect's own complaint before this one ends without a line end.
        std::fputc('\n', stderr);
        error = "no depth camera number " + std::to_string(index) +
                " (is it plugged in, with its power supply? may you use its USB device? lsusb lists it)";
        return nullptr;
    }
    return std::make_unique<DepthCameraSource>(index, first);
}

}  // namespace zav::camtrack
