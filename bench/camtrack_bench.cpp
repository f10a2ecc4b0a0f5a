// camtrack: one 640x480 frame through each tracker, and a point through the
// filter, centring and shaping to its line.
#include <benchmark/benchmark.h>

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include "apps/camtrack/point_to_line.h"
#include "apps/camtrack/tracker.h"

namespace zav::camtrack {
namespace {

// Random grey blocks, noise, and a marker or a white disc near the middle.
cv::Mat Frame(bool marker) {
    cv::Mat blocks(30, 40, CV_8UC1);
    cv::theRNG().state = 99;
    cv::randu(blocks, 40, 180);
    cv::Mat grey;
    cv::resize(blocks, grey, cv::Size(640, 480), 0, 0, cv::INTER_NEAREST);
    if (marker) {
        cv::Mat image;
        cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50), 3, 72, image, 1);
        cv::copyMakeBorder(image, image, 12, 12, 12, 12, cv::BORDER_CONSTANT, cv::Scalar(255));
        image.copyTo(grey(cv::Rect(300, 200, image.cols, image.rows)));
    } else {
        cv::circle(grey, cv::Point(333, 221), 7, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    }
    cv::Mat noise(grey.size(), CV_16SC1);
    cv::randn(noise, 0, 4);
    cv::add(grey, noise, grey, cv::noArray(), CV_8UC1);
    cv::Mat frame;
    cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
    return frame;
}

void Track(benchmark::State& state, const char* tracker, bool marker, bool found = true) {
    const cv::Mat frame = Frame(marker);
    cv::setNumThreads(1);  // one core, as the goal is set
    const std::unique_ptr<Tracker> track = MakeTracker(tracker, Profile{});
    if (track->Track(frame).has_value() != found) state.SkipWithError("the frame does not show what it should");
    for (auto _ : state) benchmark::DoNotOptimize(track->Track(frame));
}

void BM_MarkerTracker(benchmark::State& state) { Track(state, "marker", true); }
void BM_BlobTracker(benchmark::State& state) { Track(state, "blob", false); }
// No marker in sight: every frame is searched whole.
void BM_MarkerTrackerSearching(benchmark::State& state) { Track(state, "marker", false, false); }
BENCHMARK(BM_MarkerTracker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerTrackerSearching)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobTracker)->Unit(benchmark::kMillisecond);

void BM_PointToLine(benchmark::State& state) {
    PointToLine pipeline({});
    double seconds = 0.0;
    for (auto _ : state) {
        seconds += 1.0 / 60.0;
        benchmark::DoNotOptimize(FormatTrackingLine(pipeline.Next(Point{320.0, 240.0}, seconds).line));
    }
}
BENCHMARK(BM_PointToLine);

}  // namespace
}  // namespace zav::camtrack
