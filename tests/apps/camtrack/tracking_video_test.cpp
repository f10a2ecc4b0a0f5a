// Each tracker on a video made for the test, through the whole pipeline:
// file source, tracker, filter, centre, lines.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <ostream>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "apps/camtrack/frame_source.h"
#include "apps/camtrack/marker_tracker.h"
#include "apps/camtrack/tracker.h"
#include "apps/camtrack/tracking_run.h"
#include "tests/apps/camtrack/synthetic_video.h"
#include "tests/apps/camtrack/tracking_line_reader.h"

namespace zav::camtrack {
namespace {

using testing::Scene;
using testing::Target;
using testing::TempFolder;

// The story, at 30 frames/s: still at A, a smooth move to B (through a
// blink of one frame and a drop of the light), still at B, a recentre,
// gone for half a second, back at B.
constexpr Point kA{320, 240};
constexpr Point kB{400, 200};
constexpr int kFrames = 165;
constexpr int kMoveFrom = 45;
constexpr int kMoveTo = 90;
constexpr int kBlink = 75;
constexpr int kDimFrom = 60;
constexpr int kRecentreAt = 120;
constexpr int kGoneFrom = 135;
constexpr int kBackFrom = 150;

// How far an offset may lag behind the truth's while moving, in line units.
constexpr int kMotionTolerance = 6;

std::optional<Point> StoryPath(int frame) {
    if (frame == kBlink || (frame >= kGoneFrom && frame < kBackFrom)) return std::nullopt;
    if (frame < kMoveFrom) return kA;
    if (frame >= kMoveTo) return kB;
    const double eased = (1.0 - std::cos(std::numbers::pi * (frame - kMoveFrom) / (kMoveTo - kMoveFrom))) / 2.0;
    return Point{kA.x + (kB.x - kA.x) * eased, kA.y + (kB.y - kA.y) * eased};
}

TrackingSettings Plain() {
    TrackingSettings settings;
    settings.shape = {1.0, 1.0, 4.0, false, false};
    return settings;
}

// Every line a run on `video` wrote, the last one (written as it ends)
// included; its frames kept in `record` when that is given.
std::vector<LineValues> RunVideo(const std::string& tracker, const std::filesystem::path& video,
                                 const std::string& record = {}) {
    std::string error;
    std::unique_ptr<FrameSource> source = OpenVideoFile(video.string(), false, error);
    if (source != nullptr && !record.empty()) source = RecordFrames(std::move(source), record, error);
    EXPECT_NE(source, nullptr) << error;
    if (source == nullptr) return {};
    Profile profile;
    profile.blob.minArea = 20;
    PointToLine pipeline(Plain());
    std::vector<LineValues> lines;
    int frame = 0;
    int shown = 0;
    const RunHooks hooks{
        [] { return false; },
        [&] { return frame++ == kRecentreAt; },
        [&](const std::string& text) {
            const std::optional<LineValues> line = testing::ReadTrackingLine(text);
            EXPECT_TRUE(line) << text;
            if (line) lines.push_back(*line);
        },
        [](const FrameReport&) {},
        {},
        // Every frame is shown with the point it gave; the last line, the
        // centred one, has no frame.
        [&](const cv::Mat& image, const FrameReport& report) {
            EXPECT_FALSE(image.empty());
            if (report.step.state == TrackState::Tracking) {
                EXPECT_TRUE(report.point.has_value());
            }
            ++shown;
        },
    };
    const std::unique_ptr<Tracker> track = MakeTracker(tracker, profile, error);
    EXPECT_NE(track, nullptr) << error;
    if (track == nullptr) return {};
    EXPECT_EQ(RunTracking(*source, *track, pipeline, hooks), RunEnd::SourceEnded);
    EXPECT_EQ(static_cast<std::size_t>(shown) + 1, lines.size());
    return lines;
}

std::vector<LineValues> RunStory(Target target, const std::string& tracker) {
    TempFolder folder;
    const std::filesystem::path video = folder / "story.avi";
    EXPECT_TRUE(testing::WriteSceneVideo({target, kFrames, 30.0, StoryPath, kDimFrom}, video));
    return RunVideo(tracker, video);
}

struct TrackerCase {
    const char* name;
    Target target;
    // How far the raw point may be from the truth, in pixels, and a still
    // offset from the truth's, in line units: a face's box moves in steps of
    // its detector's scales.
    double pointTolerance;
    int stillTolerance;
};

void PrintTo(const TrackerCase& c, std::ostream* os) { *os << c.name; }

class TrackingVideoTest : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(TrackingVideoTest, LinesFollowTheStory) {
    const std::vector<LineValues> lines = RunStory(GetParam().target, GetParam().name);
    const double kPointTolerance = GetParam().pointTolerance;
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kFrames + 1));
    for (int f = 0; f < kFrames; ++f) {
        const LineValues& line = lines[f];
        SCOPED_TRACE("frame " + std::to_string(f));
        if (const std::optional<Point> truth = StoryPath(f)) {
            EXPECT_NEAR(line.x, truth->x, kPointTolerance);
            EXPECT_NEAR(line.y, truth->y, kPointTolerance);
        }
        if (f > 30 && f < kMoveFrom) {
            // Still after the first steady second: exactly centred.
            EXPECT_EQ(line.dx, 0);
            EXPECT_EQ(line.dy, 0);
        } else if (f == kBlink) {
            // One frame missing: the last line again, within the grace.
            EXPECT_EQ(FormatTrackingLine(line), FormatTrackingLine(lines[f - 1]));
        } else if (f >= kMoveFrom && f < kMoveTo) {
            const Offset expected = ShapeOffset(*StoryPath(f), kA, Plain().shape);
            EXPECT_NEAR(line.dx, expected.dx, kMotionTolerance);
            EXPECT_NEAR(line.dy, expected.dy, kMotionTolerance);
        } else if (f >= kMoveTo + 15 && f < kRecentreAt) {
            const Offset expected = ShapeOffset(kB, kA, Plain().shape);
            EXPECT_NEAR(line.dx, expected.dx, GetParam().stillTolerance);
            EXPECT_NEAR(line.dy, expected.dy, GetParam().stillTolerance);
        } else if (f >= kRecentreAt && f < kGoneFrom) {
            EXPECT_EQ(line.dx, 0);
            EXPECT_EQ(line.dy, 0);
        } else if (f >= kGoneFrom + 8 && f < kBackFrom) {
            // Gone past the grace (a quarter second): centred on the centre.
            EXPECT_EQ(line.dx, 0);
            EXPECT_EQ(line.dy, 0);
            EXPECT_NEAR(line.x, kB.x, kPointTolerance);
            EXPECT_NEAR(line.y, kB.y, kPointTolerance);
        } else if (f >= kBackFrom) {
            EXPECT_EQ(line.dx, 0);
            EXPECT_EQ(line.dy, 0);
        }
    }
    EXPECT_EQ(lines.back().dx, 0);
    EXPECT_EQ(lines.back().dy, 0);
}

INSTANTIATE_TEST_SUITE_P(Trackers, TrackingVideoTest,
                         ::testing::Values(TrackerCase{"marker", Target::Marker, 2.0, 1},
                                           TrackerCase{"blob", Target::Blob, 2.0, 1},
                                           TrackerCase{"face", Target::Face, 6.0, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A recorded run played again gives the same lines, but for what MJPEG's
// second pass changes (a pixel, a line unit).
TEST(RecordTest, ARecordingReplaysTheRun) {
    TempFolder folder;
    const std::filesystem::path video = folder / "story.avi";
    ASSERT_TRUE(testing::WriteSceneVideo({Target::Marker, kFrames, 30.0, StoryPath, kDimFrom}, video));
    const std::vector<LineValues> live = RunVideo("marker", video, (folder / "kept.avi").string());
    const std::vector<LineValues> replayed = RunVideo("marker", folder / "kept.avi");
    ASSERT_EQ(replayed.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_NEAR(replayed[i].x, live[i].x, 1);
        EXPECT_NEAR(replayed[i].y, live[i].y, 1);
        EXPECT_NEAR(replayed[i].dx, live[i].dx, 1);
        EXPECT_NEAR(replayed[i].dy, live[i].dy, 1);
    }
    std::string error;
    std::unique_ptr<FrameSource> source = OpenVideoFile(video.string(), false, error);
    EXPECT_EQ(RecordFrames(std::move(source), (folder / "no/such/folder.avi").string(), error), nullptr);
    EXPECT_EQ(error, (folder / "no/such/folder.avi").string() +
                         ": cannot write a video there (an .avi name in a writable folder?)");
}

TEST(PrintMarkerTest, ThePrintedMarkerIsTracked) {
    TempFolder folder;
    const std::filesystem::path file = folder / "marker.png";
    std::string error;
    Profile profile;
    profile.marker.id = 7;
    ASSERT_TRUE(WriteMarkerImage(profile.marker, file.string(), error)) << error;
    const cv::Mat page = cv::imread(file.string());
    ASSERT_FALSE(page.empty());
    const std::optional<Point> point = MakeTracker("marker", profile, error)->Track(page);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, (page.cols - 1) / 2.0, 1.0);
    EXPECT_NEAR(point->y, (page.rows - 1) / 2.0, 1.0);
    // Another id is not this marker.
    profile.marker.id = 8;
    EXPECT_FALSE(MakeTracker("marker", profile, error)->Track(page));
    EXPECT_FALSE(WriteMarkerImage(profile.marker, (folder / "no/such/folder.png").string(), error));
}

struct BadSourceCase {
    const char* name;
    std::function<std::unique_ptr<FrameSource>(const TempFolder&, std::string&)> open;
    std::string error;  // with the temporary folder's path as "@"
};

void PrintTo(const BadSourceCase& c, std::ostream* os) { *os << c.name; }

class BadSourceTest : public ::testing::TestWithParam<BadSourceCase> {};

TEST_P(BadSourceTest, SaysWhyInWords) {
    TempFolder folder;
    std::ofstream(folder / "text.avi") << "not a video\n";
    std::string error;
    EXPECT_EQ(GetParam().open(folder, error), nullptr);
    std::string expected = GetParam().error;
    if (const std::size_t at = expected.find('@'); at != std::string::npos) {
        expected.replace(at, 1, (folder / "").string());
    }
    EXPECT_EQ(error, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BadSourceTest,
    ::testing::Values(
        BadSourceCase{"MissingVideo",
                      [](const TempFolder& f, std::string& e) { return OpenVideoFile((f / "gone.avi").string(), false, e); },
                      "@gone.avi: no such file"},
        BadSourceCase{"NotAVideo",
                      [](const TempFolder& f, std::string& e) { return OpenVideoFile((f / "text.avi").string(), false, e); },
                      "@text.avi: not a video that can be read (unknown format, or no frames)"},
        BadSourceCase{"AFolder",
                      [](const TempFolder& f, std::string& e) { return OpenVideoFile((f / "").string(), false, e); },
                      "@: cannot read the file (no permission, or not a file)"},
        BadSourceCase{"MissingCamera",
                      [](const TempFolder& f, std::string& e) { return OpenCamera((f / "video9").string(), {}, e); },
                      "no camera at @video9 (is it plugged in? ls /dev/video* lists the cameras)"},
        BadSourceCase{"NotACamera", [](const TempFolder&, std::string& e) { return OpenCamera("/dev/null", {}, e); },
                      "cannot start /dev/null: another program may be using it, or it is not a capture device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zav::camtrack
