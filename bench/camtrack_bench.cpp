// camtrack: one 640x480 frame through each tracker, and a point through the
// filter, centring and shaping to its line.
#include <benchmark/benchmark.h>

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include "apps/camtrack/point_to_line.h"
#include "apps/camtrack/tracker.h"

namespace zav::camtrack {
namespace {

enum class Shows { Marker, Blob, Face };

// Random grey blocks, noise, and a marker, a white disc or a drawn face near
// the middle.
cv::Mat Frame(Shows shows) {
    cv::Mat blocks(30, 40, CV_8UC1);
    cv::theRNG().state = 99;
    cv::randu(blocks, 40, 180);
    cv::Mat grey;
    cv::resize(blocks, grey, cv::Size(640, 480), 0, 0, cv::INTER_NEAREST);
    if (shows == Shows::Marker) {
        cv::Mat image;
        cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50), 3, 72, image, 1);
        cv::copyMakeBorder(image, image, 12, 12, 12, 12, cv::BORDER_CONSTANT, cv::Scalar(255));
        image.copyTo(grey(cv::Rect(300, 200, image.cols, image.rows)));
    } else if (shows == Shows::Blob) {
        cv::circle(grey, cv::Point(333, 221), 7, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    } else {
        const cv::Point middle(320, 240);
        cv::ellipse(grey, middle, cv::Size(60, 80), 0, 0, 360, cv::Scalar(200), cv::FILLED, cv::LINE_AA);
        cv::rectangle(grey, cv::Rect(middle.x - 42, middle.y - 38, 30, 8), cv::Scalar(60), cv::FILLED);
        cv::rectangle(grey, cv::Rect(middle.x + 12, middle.y - 38, 30, 8), cv::Scalar(60), cv::FILLED);
        for (const int side : {-27, 27}) {
            cv::ellipse(grey, middle + cv::Point(side, -18), cv::Size(14, 7), 0, 0, 360, cv::Scalar(40), cv::FILLED);
        }
        cv::ellipse(grey, middle + cv::Point(0, 12), cv::Size(8, 6), 0, 0, 360, cv::Scalar(150), cv::FILLED);
        cv::ellipse(grey, middle + cv::Point(0, 40), cv::Size(24, 7), 0, 0, 360, cv::Scalar(80), cv::FILLED);
    }
    cv::Mat noise(grey.size(), CV_16SC1);
    cv::randn(noise, 0, 4);
    cv::add(grey, noise, grey, cv::noArray(), CV_8UC1);
    cv::Mat frame;
    cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
    return frame;
}

void Track(benchmark::State& state, const char* tracker, Shows shows, bool found = true) {
    const cv::Mat frame = Frame(shows);
    cv::setNumThreads(1);  // one core, as the goal is set
    std::string error;
    const std::unique_ptr<Tracker> track = MakeTracker(tracker, Profile{}, error);
    if (track == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (track->Track(frame).has_value() != found) state.SkipWithError("the frame does not show what it should");
    for (auto _ : state) benchmark::DoNotOptimize(track->Track(frame));
}

void BM_MarkerTracker(benchmark::State& state) { Track(state, "marker", Shows::Marker); }
void BM_BlobTracker(benchmark::State& state) { Track(state, "blob", Shows::Blob); }
void BM_FaceTracker(benchmark::State& state) { Track(state, "face", Shows::Face); }
// Nothing in sight: every frame is searched whole.
void BM_MarkerTrackerSearching(benchmark::State& state) { Track(state, "marker", Shows::Blob, false); }
void BM_FaceTrackerSearching(benchmark::State& state) { Track(state, "face", Shows::Blob, false); }
BENCHMARK(BM_MarkerTracker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerTrackerSearching)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlobTracker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceTracker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceTrackerSearching)->Unit(benchmark::kMillisecond);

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
