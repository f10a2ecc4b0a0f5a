#include "event_recorder.h"

#include <cerrno>

namespace zav::padmap {
namespace {

constexpr std::chrono::seconds kFlushInterval{1};

}  // namespace

EventRecorder::EventRecorder(std::FILE* file, Clock::time_point start) : file_(file), start_(start), lastFlush_(start) {}

void EventRecorder::Check(bool written) {
    if (!written && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

void EventRecorder::Add(const InputEvent& event) {
    if (file_ == nullptr) return;
    Check(std::fprintf(file_, "%s\n", FormatEvent(event).c_str()) >= 0);
    unwritten_ = true;
}

void EventRecorder::Tick(Clock::time_point now) {
    if (file_ == nullptr || !unwritten_ || now - lastFlush_ < kFlushInterval) return;
    Check(std::fflush(file_) == 0);
    lastFlush_ = now;
    unwritten_ = false;
}

void EventRecorder::End(Clock::time_point now) {
    if (file_ == nullptr) return;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    Check(std::fprintf(file_, "%s\n", FormatEnd(us).c_str()) >= 0);
    Check(std::fflush(file_) == 0);
    Check(std::ferror(file_) == 0);
}

}  // namespace zav::padmap
