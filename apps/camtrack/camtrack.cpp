/*
 * Turns the arguments into one of three jobs: checking a profile, writing a marker image, or
 * tracking. For tracking it opens the frame source, the tracker and the preview first and the
 * shared region last, then gives RunTracking a set of hooks through which keys, tracking lines and
 * status pass. Keys from the terminal and from the preview window end in the same requests to
 * recentre or stop. Clean-up rests on destructors, so failures travel as return values or as
 * exceptions caught in Run, and the region is closed and the terminal restored either way.
 */
#include "apps/camtrack/camtrack.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "apps/camtrack/camtrack_options.h"
#include "apps/camtrack/console_keys.h"
#include "apps/camtrack/frame_source.h"
#include "apps/camtrack/marker_tracker.h"
#include "apps/camtrack/preview_window.h"
#include "apps/camtrack/profile_loader.h"
#include "apps/camtrack/run_signals.h"
#include "apps/camtrack/status_line.h"
#include "apps/camtrack/tracker.h"
#include "apps/camtrack/tracking_run.h"
#include "text_channel/shared_text_channel.h"

namespace zav::camtrack {
namespace {

using Clock = std::chrono::steady_clock;
// The shortest time between two rewrites of the terminal line, and so also the shortest span over
// which the frame rate is averaged.
constexpr auto kStatusPeriod = std::chrono::milliseconds(250);

// The writing endpoint, closed (its writer mark cleared) on every way out.
class RegionWriter {
public:
    // Must succeed before Write is used. The result is kept so that the destructor closes only
    // what was opened; after a failure there is nothing to close.
    bool Open() {
        open_ = SharedTextChannel::OpenWriter() == 0;
        return open_;
    }
    ~RegionWriter() {
        if (open_) SharedTextChannel::CloseWriter();
    }
    void Write(const std::string& line) { SharedTextChannel::WriteText(line.c_str()); }

private:
    bool open_ = false;
};

// The status line, rewritten in place on a terminal; on anything else only
// the changes of state, one line each, so a log stays readable.
class StatusReporter {
public:
    // Standard error is the stream tested because the status goes there; standard output may be a
    // pipe for --echo without changing how the status looks.
    StatusReporter() : terminal_(isatty(STDERR_FILENO) != 0) {}
    ~StatusReporter() {
        if (shown_) std::fputc('\n', stderr);
    }
    StatusReporter(const StatusReporter&) = delete;
    StatusReporter& operator=(const StatusReporter&) = delete;

    // A message on a line of its own, below the status line where one is shown.
    void Say(const std::string& text) {
        // The cursor still stands on the status line, so that line is ended first. Clearing shown_
        // keeps the destructor from adding a second line end, and clearing state_ makes a log name
        // the tracking state again after the message, even where it has not changed.
        if (shown_) std::fputc('\n', stderr);
        shown_ = false;
        state_.reset();
        std::fprintf(stderr, "camtrack: %s\n", text.c_str());
    }

    void Report(const FrameReport& report) {
        // Counted before either early return, so that frames which print nothing still enter the
        // rate.
        ++frames_;
        const Clock::time_point now = Clock::now();
        if (!terminal_) {
            if (!state_ || *state_ != report.step.state) {
                state_ = report.step.state;
                std::fprintf(stderr, "camtrack: %s\n", FormatStateChange(report.step).c_str());
            }
            return;
        }
        if (now - lastShown_ < kStatusPeriod) return;
        const double elapsed = std::chrono::duration<double>(now - lastShown_).count();
        // Frames since the last rewrite over the time since then: 8 frames in 0.25 s give 32. The
        // first line, and the first after Say, show 0.0 because there is no shown line to measure
        // from.
        const double fps = shown_ ? (frames_ - framesShown_) / elapsed : 0.0;
        // The carriage return goes back to the first column and the escape sequence erases to the
        // end of the line, so a shorter status leaves no tail of a longer one.
        std::fprintf(stderr, "\r%s\x1b[K", FormatStatus(report.step, fps, report.processingMs).c_str());
        std::fflush(stderr);
        shown_ = true;
        lastShown_ = now;
        framesShown_ = frames_;
    }

private:
    bool terminal_;
    bool shown_ = false;
    std::optional<TrackState> state_;
    Clock::time_point lastShown_;
    long frames_ = 0;
    long framesShown_ = 0;
};

// Settles the settings in rising order of precedence: built-in defaults, then the profile file,
// then the command line. Returns nothing once it has printed what is wrong, so the caller only has
// to exit.
std::optional<Profile> ChooseProfile(const CamtrackOptions& options) {
    const std::vector<std::string_view> trackers = TrackerNames();
    Profile profile;
    profile.name = "default";
    if (!options.profilePath.empty()) {
        std::string error;
        std::optional<Profile> loaded = LoadProfile(options.profilePath, trackers, error);
        if (!loaded) {
            std::fprintf(stderr, "camtrack: %s\n", error.c_str());
            return std::nullopt;
        }
        // Replaces the whole profile, the name "default" included; nothing set above survives a
        // loaded file.
        profile = std::move(*loaded);
    }
    if (!options.tracker.empty()) {
        // The name from the command line has not been through LoadProfile, so it is checked here
        // against the same list.
        if (std::find(trackers.begin(), trackers.end(), options.tracker) == trackers.end()) {
            std::fprintf(stderr, "camtrack: --track: no tracker '%s' (there are:", options.tracker.c_str());
            // A string_view need not end in a null byte, so its length is passed as the precision.
            for (const std::string_view name : trackers) std::fprintf(stderr, " %.*s", static_cast<int>(name.size()), name.data());
            std::fputs(")\n", stderr);
            return std::nullopt;
        }
        profile.tracker = options.tracker;
    }
    // An absent option leaves the profile's own value. The command line cannot switch the drift
    // off, since ParseOptions refuses 0.
    if (options.autoCentreSeconds) profile.tracking.centring.autoCentreSeconds = *options.autoCentreSeconds;
    return profile;
}

int Check(const std::string& path) {
    std::string error;
    const std::optional<Profile> profile = LoadProfile(path, TrackerNames(), error);
    if (!profile) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: ok (profile %s, tracker %s)\n", path.c_str(), profile->name.c_str(), profile->tracker.c_str());
    return 0;
}

int PrintMarker(const std::string& path, const Profile& profile) {
    std::string error;
    if (!WriteMarkerImage(profile.marker, path, error)) {
        std::fprintf(stderr, "camtrack: %s\n", error.c_str());
        return 1;
    }
    // A negative marker id is reported as 0.
    std::printf("camtrack: wrote marker %d of dictionary %s to %s; print it with its white margin\n",
                std::max(profile.marker.id, 0), profile.marker.dictionary.c_str(), path.c_str());
    return 0;
}

// The same keys in the terminal and in the preview window.
void ActOnKey(char key) {
    if (key == 'c' || key == 'C') RequestRecentre();
    // 27 is the Escape key.
    if (key == 'q' || key == 'Q' || key == 27) RequestStop();
}

// Words for a tracker that cannot read the source's frames; empty where it can.
std::string InputMismatch(const std::string& tracker, FrameKind given) {
    if (TrackerInput(tracker) == given) return {};
    if (given == FrameKind::Depth) {
        return "the " + tracker + " tracker reads colour frames, and a depth camera has none: track with --track hand";
    }
    return "the " + tracker + " tracker reads a depth camera's frames: give one with --depth N";
}

std::unique_ptr<FrameSource> OpenSource(const CamtrackOptions& options, const Profile& profile, std::string& error) {
    // ParseOptions has made sure that exactly one source was given, so the order of these tests
    // decides nothing. A video is paced unless --as-fast-as-possible was given.
    if (options.depthCamera) return OpenDepthCamera(*options.depthCamera, error);
    if (!options.videoPath.empty()) return OpenVideoFile(options.videoPath, !options.asFastAsPossible, error);
    return OpenCamera(options.camera, profile.camera, error);
}

// Sets up and runs one tracking session and returns the exit status. The order of the locals
// matters: those declared later are destroyed first, so the console keys and the status line are
// put away while the region's writer is still open.
int Track(const CamtrackOptions& options, const Profile& profile) {
    // Told before any device is opened.
    std::string error = InputMismatch(profile.tracker, options.depthCamera ? FrameKind::Depth : FrameKind::Colour);
    if (!error.empty()) {
        std::fprintf(stderr, "camtrack: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<FrameSource> source = OpenSource(options, profile, error);
    // The recorder takes the source over and stands in its place, so the code below reads through
    // it unawares. A null from either step ends in the same error message.
    if (source != nullptr && !options.recordPath.empty()) source = RecordFrames(std::move(source), options.recordPath, error);
    if (source == nullptr) {
        std::fprintf(stderr, "camtrack: %s\n", error.c_str());
        return 1;
    }
    const std::unique_ptr<Tracker> tracker = MakeTracker(profile.tracker, profile, error);
    if (tracker == nullptr) {
        std::fprintf(stderr, "camtrack: %s\n", error.c_str());
        return 1;
    }
    // Before the region is taken: where the window toolkit fails it ends the
    // process, and nothing must be left held then.
    std::unique_ptr<PreviewWindow> preview;
    if (!options.headless) {
        preview = PreviewWindow::Open(error);
        // A missing preview is no failure: the run goes on with the pointer null, and the show
        // hook is then left empty.
        if (preview == nullptr) std::fprintf(stderr, "camtrack: %s: the status line only\n", error.c_str());
    }
    InstallRunSignals();
    RegionWriter writer;
    if (!writer.Open()) {
        std::fprintf(stderr,
                     "camtrack: cannot open the shared region \"%s\" (an existing one must be %u bytes,\n"
                     "belong to you and be closed to other users)\n",
                     SharedTextChannel::kRegionName, SharedTextChannel::kRegionSize);
        return 1;
    }
    // Line buffering hands each echoed line on at once, even into a pipe, where output would
    // otherwise wait for a full block.
    if (options.echo) setvbuf(stdout, nullptr, _IOLBF, 0);
    std::fprintf(stderr, "camtrack: %s, tracker %s; hold still for a second to set the centre (c recentres, q quits)\n",
                 source->Description().c_str(), profile.tracker.c_str());

    PointToLine pipeline(profile.tracking);
    ConsoleKeys keys;
    RunEnd end = RunEnd::Stopped;
    {
        // The inner block ends the reporter's life before the closing messages, so its destructor
        // has already finished the status line when they are printed.
        StatusReporter status;
        // The hooks hold references to the locals here, so they may be called only while this
        // block is active. The first one empties the whole queue of waiting keys before it answers
        // whether to stop, so a q typed just now counts in the same call.
        RunHooks hooks{
            [&] {
                while (const std::optional<char> key = keys.Poll()) ActOnKey(*key);
                return StopRequested();
            },
            TakeRecentreRequest,
            [&](const std::string& line) {
                writer.Write(line);
                if (options.echo) std::printf("%s\n", line.c_str());
            },
            [&](const FrameReport& report) { status.Report(report); },
            [&](bool gone) {
                status.Say(gone ? source->Error() + "; waiting for it to come back, the sticks centred (q quits)"
                                : "the camera is back: " + source->Description());
            },
            {},
        };
        if (preview != nullptr) {
            hooks.show = [&](const cv::Mat& frame, const FrameReport& report) {
                if (const std::optional<char> key = preview->Show(frame, report)) ActOnKey(*key);
            };
        }
        try {
            end = RunTracking(*source, *tracker, pipeline, hooks);
        } catch (const std::exception&) {
            // Without this, the last line written could keep an offset from before the failure. It
            // has to happen here, while the writer is open; the rethrow then unwinds the locals,
            // and Run prints the message.
            writer.Write(FormatTrackingLine(pipeline.CentredLine()));
            throw;
        }
    }
    // A failed source gives status 1; the end of a video and a stop on request both give 0.
    if (end == RunEnd::SourceFailed) {
        std::fprintf(stderr, "camtrack: %s; the sticks are centred\n", source->Error().c_str());
        return 1;
    }
    std::fprintf(stderr, "camtrack: %s; the sticks are centred\n",
                 end == RunEnd::SourceEnded ? "end of the video" : "stopped");
    return 0;
}

}  // namespace

int Run(int argc, char** argv) {
    std::string error;
    const std::optional<CamtrackOptions> options = ParseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "camtrack: %s\n\n%s", error.c_str(), Usage().c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    // Handled before ChooseProfile, so the file is judged by itself, without --track or
    // --auto-centre laid over it.
    if (!options->checkPath.empty()) return Check(options->checkPath);
    // Its own words say what went wrong; OpenCV's warnings would only repeat them.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    const std::optional<Profile> profile = ChooseProfile(*options);
    if (!profile) return 1;
    try {
        if (!options->printMarkerPath.empty()) return PrintMarker(options->printMarkerPath, *profile);
        // The cv::Exception handler has to come first, because that type derives from
        // std::exception and the general handler would take it.
        return Track(*options, *profile);
    } catch (const cv::Exception& failure) {
        std::fprintf(stderr, "camtrack: OpenCV failed: %s\n", failure.what());
        return 1;
    } catch (const std::exception& failure) {
        // Caught, so that the region's writer is closed on the way out.
        std::fprintf(stderr, "camtrack: %s\n", failure.what());
        return 1;
    }
}

}  // namespace zav::camtrack
