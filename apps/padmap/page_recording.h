// A recording started and stopped from the page while padmap runs: the input
// events in the format of --record, in a file padmap names itself, and the
// sticks as sent over its time, for the page to plot.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_recorder.h"
#include "input_source.h"
#include "stick_trace.h"
#include "zavcore.h"

namespace zav::padmap {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using RecordingFile = std::unique_ptr<std::FILE, FileCloser>;

// The page's requests to the loop; the server opens the file, the loop writes it.
struct RecordStart {
    RecordingFile file;
    std::string path;
};
struct RecordStop {};

struct RecordingResult {
    std::string path;
    std::size_t events = 0;
    std::int64_t durationUs = 0;
    std::vector<TracePoint> trace;
    std::string error;  // why the file is not whole (a full disk); empty when it is
};

// A new file in dir, padmap-recording-N.txt with N the first number not
// taken; nothing, error saying why, when none can be made.
RecordingFile CreateRecordingFile(const std::string& dir, std::string& path, std::string& error);

class PageRecording {
public:
    // Events' times count from start, as the input source stamps them.
    explicit PageRecording(Clock::time_point start) : start_(start) {}

    bool Active() const { return recorder_.has_value(); }
    const std::string& Path() const { return path_; }

    // A recording still running is stopped first.
    void Start(RecordStart start, Clock::time_point now);
    void Add(const InputEvent& event);
    // A frame sent: its sticks go into the trace.
    void Frame(Clock::time_point now, const Xbox360InputState& state);
    void Tick(Clock::time_point now);
    // Ends and closes the file; nothing when none is running.
    std::shared_ptr<const RecordingResult> Stop(Clock::time_point now);

private:
    Clock::time_point start_;
    Clock::time_point began_;
    RecordingFile file_;
    std::string path_;
    std::optional<EventRecorder> recorder_;
    std::size_t events_ = 0;
    StickTrace trace_;
};

}  // namespace zav::padmap
