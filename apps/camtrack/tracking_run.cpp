/*
 * Drives one run in a single loop: wait for a frame, find the point, turn it into a line, write
 * it, then report. The stop request is checked once per pass, so a wait inside the source delays
 * it until Next returns. While the source is gone the loop keeps asking it for frames.
 */
#include "apps/camtrack/tracking_run.h"

#include <chrono>

namespace zav::camtrack {

RunEnd RunTracking(FrameSource& source, Tracker& tracker, PointToLine& pipeline, const RunHooks& hooks) {
    RunEnd end = RunEnd::Stopped;
    cv::Mat frame;
    bool gone = false;
    while (!hooks.stopRequested()) {
        double seconds = 0.0;
        const FrameResult result = source.Next(frame, seconds);
        if (result == FrameResult::Gone) {
            // The sticks rest while nothing is seen, however long that is.
            if (!gone) {
                // Centred line and hook come once per outage, not on each failed try.
                gone = true;
                hooks.writeLine(FormatTrackingLine(pipeline.CentredLine()));
                if (hooks.sourceGone) hooks.sourceGone(true);
            }
            continue;
        }
        if (result != FrameResult::Frame) {
            end = result == FrameResult::End ? RunEnd::SourceEnded : RunEnd::SourceFailed;
            break;
        }
        if (gone) {
            gone = false;
            if (hooks.sourceGone) hooks.sourceGone(false);
        }
        // Started after Next, so waiting for the frame is not counted.
        const auto start = std::chrono::steady_clock::now();
        // Taken before the step so that it can act on this frame; a request made during an outage
        // waits for the next frame.
        if (hooks.takeRecentre()) pipeline.RequestRecentre();
        const std::optional<Point> point = tracker.Track(frame);
        const TrackStep step = pipeline.Next(point, seconds);
        hooks.writeLine(FormatTrackingLine(step.line));
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const FrameReport report{step, point, seconds, ms};
        hooks.report(report);
        if (hooks.show) hooks.show(frame, report);
    }
    // Whatever ended the run, the sticks are left at rest.
    hooks.writeLine(FormatTrackingLine(pipeline.CentredLine()));
    return end;
}

}  // namespace zav::camtrack
