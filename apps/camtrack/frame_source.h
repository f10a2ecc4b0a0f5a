// Where frames come from: a camera, a video file or a depth camera, one per
// run.
#pragma once

#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "apps/camtrack/frame_kind.h"
#include "apps/camtrack/profile.h"

namespace zav::camtrack {

enum class FrameResult {
    Frame,
    End,     // a video's last frame was read
    Failed,  // the source stopped giving frames; Error() says why
    Gone,    // a camera went away and is looked for again: no frame this time
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Waits for the next frame (a paced video waits for its time); `seconds`
    // is the frame's time since the first one. While a camera is gone each
    // call waits a little and says Gone, so that its caller can still stop.
    virtual FrameResult Next(cv::Mat& image, double& seconds) = 0;
    virtual std::string Error() const = 0;
    // The rate frames come at (a video's own, a camera's nominal).
    virtual double FramesPerSecond() const = 0;
    // The source in a few words, for the console.
    virtual std::string Description() const = 0;
    virtual FrameKind Kind() const { return FrameKind::Colour; }
};

// Each returns nothing, with `error` saying why in words, when the source
// cannot give a first frame.
std::unique_ptr<FrameSource> OpenVideoFile(const std::string& path, bool paced, std::string& error);
// `camera`: a number N for /dev/videoN, or a device path. A camera that goes
// away later is waited for, at the same path.
std::unique_ptr<FrameSource> OpenCamera(const std::string& camera, const CameraSettings& settings,
                                        std::string& error);
// The depth camera `index` (0: the first) through libfreenect; its frames
// are of FrameKind::Depth.
std::unique_ptr<FrameSource> OpenDepthCamera(int index, std::string& error);
// Passes `source`'s frames on and keeps each in an MJPEG video at `path`, so
// a session can be played into the tracker again.
std::unique_ptr<FrameSource> RecordFrames(std::unique_ptr<FrameSource> source, const std::string& path,
                                          std::string& error);

}  // namespace zav::camtrack
