// camtrack: one 640x480 frame through each tracker (a depth frame through
// the hand tracker), a point through the filter, centring and shaping to its
// line, and a frame all the way to the adapter through padbridge.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include "apps/camtrack/point_to_line.h"
#include "apps/camtrack/tracker.h"
#include "latency_counters.h"
#include "served_adapter.h"
#include "text_channel/shared_text_channel.h"

namespace zav::camtrack {
namespace {

enum class Shows { Marker, Blob, Face };

const cv::Point kBlobAt{333, 221};

// Random grey blocks, noise, and a marker, a white disc (at `blob`) or a
// drawn face near the middle.
cv::Mat Frame(Shows shows, cv::Point blob = kBlobAt) {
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
        cv::circle(grey, blob, 7, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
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

// A depth frame in millimetres: a wall, a body and a hand held out before it,
// with the sensor's spread and a few holes.
cv::Mat DepthFrame() {
    cv::Mat depth(480, 640, CV_16UC1, cv::Scalar(2000));
    cv::rectangle(depth, cv::Rect(220, 120, 220, 360), cv::Scalar(1150), cv::FILLED);
    cv::circle(depth, kBlobAt, 30, cv::Scalar(800), cv::FILLED);
    cv::Mat noise(depth.size(), CV_16SC1);
    cv::theRNG().state = 99;
    cv::randn(noise, 0, 6);
    cv::add(depth, noise, depth, cv::noArray(), CV_16UC1);
    cv::Mat holes(depth.size(), CV_8UC1);
    cv::randu(holes, 0, 100);
    depth.setTo(0, holes < 2);
    return depth;
}

void BM_HandTracker(benchmark::State& state) {
    const cv::Mat frame = DepthFrame();
    cv::setNumThreads(1);
    std::string error;
    const std::unique_ptr<Tracker> track = MakeTracker("hand", Profile{}, error);
    if (!track->Track(frame)) state.SkipWithError("the frame does not show a hand");
    for (auto _ : state) benchmark::DoNotOptimize(track->Track(frame));
}
BENCHMARK(BM_HandTracker)->Unit(benchmark::kMillisecond);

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

// padbridge's scaling of a line's first offset onto the left stick's x.
int LeftStickX(int dx) { return std::clamp(static_cast<int>(dx * 1.5), -127, 127); }

// A frame in memory to its stick at the adapter: the blob tracker, the line,
// the shared region, padbridge (a process of its own) and the adapter's
// socket. A camera adds its own exposure and transfer before this.
void BM_CameraFrameToAdapter(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    cv::setNumThreads(1);
    zav::bench::Adapter();
    std::string error;
    const std::unique_ptr<Tracker> track = MakeTracker("blob", Profile{}, error);
    if (track == nullptr || SharedTextChannel::OpenWriter() != 0) {
        state.SkipWithError(track == nullptr ? error.c_str() : "shared region unavailable");
        return;
    }
    zav::bench::PadbridgeProcess bridge(ZAV_PADBRIDGE);
    // The centre is taken at the first place, then the blob stands 100 px aside.
    PointToLine pipeline({});
    double seconds = 0.0;
    const cv::Mat centre = Frame(Shows::Blob);
    for (int i = 0; i < 45; ++i) pipeline.Next(track->Track(centre), seconds += 1.0 / 30.0);
    const cv::Mat aside = Frame(Shows::Blob, kBlobAt + cv::Point(100, 0));

    std::vector<double> latencies;
    const auto await = [](int axis, Clock::time_point give_up) {
        while (zav::bench::Adapter().LastAxis0() != axis && Clock::now() < give_up) {
        }
        return zav::bench::Adapter().LastAxis0() == axis;
    };
    for (auto _ : state) {
        // Back to rest first, so that each frame's stick is a change to see.
        SharedTextChannel::WriteText("1000,0,0,0,0");
        if (!await(0, Clock::now() + std::chrono::seconds(5))) {
            state.SkipWithError("padbridge never centred the stick");
            break;
        }
        const Clock::time_point start = Clock::now();
        const TrackStep step = pipeline.Next(track->Track(aside), seconds += 1.0 / 30.0);
        SharedTextChannel::WriteText(FormatTrackingLine(step.line).c_str());
        const int expected = LeftStickX(step.line.dx);
        if (expected == 0 || !await(expected, start + std::chrono::seconds(5))) {
            state.SkipWithError("the frame's line never reached the adapter");
            break;
        }
        const double taken = std::chrono::duration<double>(Clock::now() - start).count();
        latencies.push_back(taken);
        state.SetIterationTime(taken);
    }
    zav::bench::ReportLatencies(state, std::move(latencies));
    SharedTextChannel::CloseWriter();
}
BENCHMARK(BM_CameraFrameToAdapter)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zav::camtrack
