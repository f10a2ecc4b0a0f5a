/*
 * Picks a free file name and runs one recording at a time. Start begins it, Add, Frame and Tick
 * feed it, and Stop closes the file and hands back the result with the sticks' trace. A set
 * recorder_ is what marks a recording as running; without it the feeding calls and Stop do
 * nothing.
 */
#include "page_recording.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace zav::padmap {
namespace {

constexpr int kMaxRecordingNumber = 9999;

std::int64_t Us(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

}  // namespace

RecordingFile CreateRecordingFile(const std::string& dir, std::string& path, std::string& error) {
    for (int number = 1; number <= kMaxRecordingNumber; ++number) {
        const std::filesystem::path candidate =
            std::filesystem::path(dir) / ("padmap-recording-" + std::to_string(number) + ".txt");
        std::error_code failure;
        // Never over an existing file, nor through a link of that name.
        const std::filesystem::file_status status = std::filesystem::symlink_status(candidate, failure);
        // A taken name moves on to the next number, so with 1 and 2 there the file is 3; a name
        // whose status cannot be read ends the search with that error.
        if (status.type() != std::filesystem::file_type::not_found) {
            if (!failure) continue;
            error = candidate.string() + ": " + failure.message();
            return nullptr;
        }
        path = candidate.string();
        RecordingFile file(std::fopen(path.c_str(), "w"));
        if (!file) error = path + ": " + std::strerror(errno);
        return file;
    }
    error = dir + ": padmap-recording-1.txt to -" + std::to_string(kMaxRecordingNumber) + ".txt are all taken";
    return nullptr;
}

void PageRecording::Start(RecordStart start, Clock::time_point now) {
    Stop(now);
    file_ = std::move(start.file);
    path_ = std::move(start.path);
    began_ = now;
    // The recorder gets file_'s raw pointer, so file_ has to stay open until Stop has reset the
    // recorder.
    recorder_.emplace(file_.get(), start_, now);
    events_ = 0;
    trace_ = StickTrace();
}

void PageRecording::Add(const InputEvent& event) {
    if (!recorder_) return;
    recorder_->Add(event);
    ++events_;
}

void PageRecording::Frame(Clock::time_point now, const Xbox360InputState& state) {
    if (!recorder_) return;
    trace_.Add(Us(now - began_), {state.axis[0], state.axis[1], state.axis[2], state.axis[3]});
}

void PageRecording::Tick(Clock::time_point now) {
    if (recorder_) recorder_->Tick(now);
}

std::shared_ptr<const RecordingResult> PageRecording::Stop(Clock::time_point now) {
    if (!recorder_) return nullptr;
    recorder_->End(now);
    // Read before the reset destroys the recorder; a close error counts only when there was no
    // write error before it.
    int error = recorder_->WriteError();
    recorder_.reset();
    // What the recorder wrote is flushed; the close may still fail (a network file system).
    if (std::fclose(file_.release()) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    auto result = std::make_shared<RecordingResult>();
    result->path = std::move(path_);
    result->events = events_;
    result->durationUs = Us(now - began_);
    result->trace = trace_.Points();
    if (error != 0) result->error = "cannot write " + result->path + ": " + std::strerror(error);
    // A moved-from string holds an unspecified value; clearing it makes Path() empty between
    // recordings.
    path_.clear();
    return result;
}

}  // namespace zav::padmap
