// The run loop on a scripted source: a camera that goes away and comes back
// leaves the sticks centred meanwhile, says so once each way, and can still
// be stopped while it is away; a recording of it keeps every frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include <opencv2/videoio.hpp>

#include "apps/camtrack/tracking_run.h"
#include "tests/apps/camtrack/synthetic_video.h"

namespace zav::camtrack {
namespace {

// Each letter one call of Next: F a frame (black, 64x48), f a frame of
// another size (white, 32x24), G gone, E the end, X failed.
class ScriptedSource : public FrameSource {
public:
    explicit ScriptedSource(std::string script) : script_(std::move(script)) {}

    FrameResult Next(cv::Mat& image, double& seconds) override {
        const char step = calls_ < script_.size() ? script_[calls_] : 'E';
        ++calls_;
        seconds = static_cast<double>(calls_) / 30.0;
        switch (step) {
            case 'F':
                image = cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(0));
                return FrameResult::Frame;
            case 'f':
                image = cv::Mat(24, 32, CV_8UC3, cv::Scalar::all(255));
                return FrameResult::Frame;
            case 'G':
                return FrameResult::Gone;
            case 'X':
                return FrameResult::Failed;
            default:
                return FrameResult::End;
        }
    }
    std::string Error() const override { return "scripted"; }
    double FramesPerSecond() const override { return 30.0; }
    std::string Description() const override { return "script"; }
    std::size_t Calls() const { return calls_; }

private:
    std::string script_;
    std::size_t calls_ = 0;
};

// Always at the same point, far from where the run takes its centre first.
class MovingTracker : public Tracker {
public:
    std::optional<Point> Track(const cv::Mat&) override {
        ++frames_;
        return frames_ <= 40 ? Point{100, 100} : Point{300, 100};
    }

private:
    int frames_ = 0;
};

struct GoneCase {
    const char* name;
    std::string script;
    std::size_t stopAfterCalls;  // 0: never
    RunEnd end;
    // From the first steering line on: C a centred line, g gone, b back.
    std::string events;
};

// Both offsets 0: the sticks at rest.
bool Centred(const std::string& line) {
    int first = 0, x = 0, y = 0, dx = 0, dy = 0;
    return std::sscanf(line.c_str(), "%d,%d,%d,%d,%d", &first, &x, &y, &dx, &dy) == 5 && dx == 0 && dy == 0;
}

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class TrackingRunGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(TrackingRunGoneTest, CentresOnceSaysSoAndGoesOn) {
    const GoneCase& c = GetParam();
    ScriptedSource source(c.script);
    MovingTracker tracker;
    TrackingSettings settings;
    PointToLine pipeline(settings);
    std::string events;
    bool steered = false;
    const RunHooks hooks{
        [&] { return c.stopAfterCalls != 0 && source.Calls() >= c.stopAfterCalls; },
        [] { return false; },
        [&](const std::string& line) {
            if (!Centred(line)) {
                steered = true;
            } else if (steered) {
                events += 'C';
            }
        },
        [](const FrameReport&) {},
        [&](bool gone) { events += gone ? 'g' : 'b'; },
        {},
    };

    EXPECT_EQ(RunTracking(source, tracker, pipeline, hooks), c.end);
    EXPECT_TRUE(steered);
    EXPECT_EQ(events, c.events);
}

const std::string kSteering(60, 'F');

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackingRunGoneTest,
    ::testing::Values(
        // Steering again once back; centred at the end of the video.
        GoneCase{"GoneAndBack", kSteering + "GGGG" + "FFFF", 0, RunEnd::SourceEnded, "CgbC"},
        GoneCase{"GoneTwice", kSteering + "GG" + "FF" + "GGG" + "FF", 0, RunEnd::SourceEnded, "CgbCgbC"},
        // Stopped while away: the run ends (and centres) without a frame.
        GoneCase{"StoppedWhileGone", kSteering + std::string(100, 'G'), 65, RunEnd::Stopped, "CgC"},
        GoneCase{"FailedIsNotWaitedFor", kSteering + "X" + "FFFF", 0, RunEnd::SourceFailed, "C"}),
    [](const auto& info) { return std::string(info.param.name); });

// A camera back at another size: the tracker gets its frames as they come,
// the recording keeps every one at the size it started with.
TEST(RecordFramesTest, ACameraBackAtAnotherSizeIsRecordedAtTheFirstSize) {
    const testing::TempFolder folder;
    const std::filesystem::path path = folder / "camera-back.avi";
    std::string error;
    std::unique_ptr<FrameSource> recording =
        RecordFrames(std::make_unique<ScriptedSource>("FFGfff"), path.string(), error);
    ASSERT_NE(recording, nullptr) << error;
    std::string sizes;
    cv::Mat image;
    double seconds = 0.0;
    for (FrameResult result; (result = recording->Next(image, seconds)) != FrameResult::End;) {
        sizes += result == FrameResult::Gone ? "G" : std::to_string(image.cols) + " ";
    }
    EXPECT_EQ(sizes, "64 64 G32 32 32 ");
    recording.reset();

    cv::VideoCapture video(path.string(), cv::CAP_FFMPEG);
    ASSERT_TRUE(video.isOpened());
    std::vector<double> brightness;
    while (video.read(image)) {
        EXPECT_EQ(image.size(), cv::Size(64, 48));
        brightness.push_back(cv::mean(image)[0]);
    }
    ASSERT_EQ(brightness.size(), 5U);
    EXPECT_LT(brightness[1], 20.0);
    EXPECT_GT(brightness[2], 235.0);
}

}  // namespace
}  // namespace zav::camtrack
