/*
 * Wraps a frame source so that the frames it hands on also go to a video writer. RecordFrames
 * pulls one frame before it opens the writer, then passes that frame and its time to the wrapper.
 * Next hands the held frame out first and only then asks the source for more, so the consumer
 * still sees the stream from its start.
 */
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "apps/camtrack/frame_source.h"

namespace zav::camtrack {
namespace {

class RecordingSource : public FrameSource {
public:
    // size_ is declared before pending_, so the size is read before first is moved away; the other
    // order could record an empty size.
    RecordingSource(std::unique_ptr<FrameSource> source, cv::VideoWriter writer, cv::Mat first, double seconds)
        : source_(std::move(source)), writer_(std::move(writer)), size_(first.size()), pending_(std::move(first)),
          pendingSeconds_(seconds) {}

    FrameResult Next(cv::Mat& image, double& seconds) override {
        if (!pending_.empty()) {
            image = std::move(pending_);
            // An empty pending_ is what sends later calls to the source.
            pending_.release();
            seconds = pendingSeconds_;
        } else if (const FrameResult result = source_->Next(image, seconds); result != FrameResult::Frame) {
            // Without a frame nothing is written, so a time when the source is gone leaves no gap
            // in the video.
            return result;
        }
        if (image.size() == size_) {
            writer_.write(image);
        } else {
            // A camera back at another size: a video has one size, and
            // frames of another would be dropped from it without a word.
            cv::resize(image, scaled_, size_);
            // Only the copy is scaled; the caller still gets image at its own size.
            writer_.write(scaled_);
        }
        return FrameResult::Frame;
    }

    std::string Error() const override { return source_->Error(); }
    double FramesPerSecond() const override { return source_->FramesPerSecond(); }
    std::string Description() const override { return source_->Description(); }

private:
    std::unique_ptr<FrameSource> source_;
    cv::VideoWriter writer_;
    cv::Size size_;
    cv::Mat scaled_;
    cv::Mat pending_;
    double pendingSeconds_;
};

}  // namespace

std::unique_ptr<FrameSource> RecordFrames(std::unique_ptr<FrameSource> source, const std::string& path,
                                          std::string& error) {
    // The first frame gives the recording its size.
    cv::Mat first;
    double seconds = 0.0;
    // A source that is merely gone at this moment fails too: there is no waiting here.
    if (source->Next(first, seconds) != FrameResult::Frame) {
        error = "no frame to record: " + source->Error();
        return nullptr;
    }
    cv::VideoWriter writer;
    // Opening can fail by exception or quietly; both end at the isOpened check.
    try {
        // FFmpeg, as for reading: what it writes it reads back.
        writer.open(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), source->FramesPerSecond(),
                    first.size());
    } catch (const cv::Exception&) {
    }
    if (!writer.isOpened()) {
        error = path + ": cannot write a video there (an .avi name in a writable folder?)";
        return nullptr;
    }
    return std::make_unique<RecordingSource>(std::move(source), std::move(writer), std::move(first), seconds);
}

}  // namespace zav::camtrack
