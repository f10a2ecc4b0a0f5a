// The pipeline for one run: frames from the source, a point from the
// tracker, a line for each frame; a centred line when the run ends.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "apps/camtrack/frame_source.h"
#include "apps/camtrack/point_to_line.h"
#include "apps/camtrack/tracker.h"

namespace zav::camtrack {

struct FrameReport {
    TrackStep step;
    std::optional<Point> point;  // as the tracker found it, before the filter
    double seconds = 0.0;       // the frame's time
    double processingMs = 0.0;  // the tracker's and the pipeline's time on it
};

struct RunHooks {
    std::function<bool()> stopRequested;
    // True once for each recentre asked for since the last call.
    std::function<bool()> takeRecentre;
    std::function<void(const std::string& line)> writeLine;
    std::function<void(const FrameReport&)> report;
    // True when the source has gone (a camera unplugged) and is waited for,
    // false once it gives frames again; Error() of the source says why. May
    // be empty.
    std::function<void(bool gone)> sourceGone;
    // Each frame as it came, with its report; may be empty.
    std::function<void(const cv::Mat& frame, const FrameReport&)> show;
};

enum class RunEnd {
    SourceEnded,
    Stopped,
    SourceFailed,
};

RunEnd RunTracking(FrameSource& source, Tracker& tracker, PointToLine& pipeline, const RunHooks& hooks);

}  // namespace zav::camtrack
