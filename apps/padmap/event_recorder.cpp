/*
 * Writes events as text lines to a stream the caller opened, which is not closed here. Add writes
 * and marks the stream unflushed, Tick flushes, and End writes the last line; each passes its
 * results through Check, which keeps the first error.
 */
#include "event_recorder.h"

#include <algorithm>
#include <cerrno>

namespace zav::padmap {
namespace {

constexpr std::chrono::seconds kFlushInterval{1};

}  // namespace

EventRecorder::EventRecorder(std::FILE* file, Clock::time_point start) : EventRecorder(file, start, start) {}

// With start at 10 s and origin at 12 s the shift is 2000000, so an event at 2500000 is written as
// 500000.
EventRecorder::EventRecorder(std::FILE* file, Clock::time_point start, Clock::time_point origin)
    : file_(file),
      origin_(origin),
      shiftUs_(std::chrono::duration_cast<std::chrono::microseconds>(origin - start).count()),
      lastFlush_(origin) {}

void EventRecorder::Check(bool written) {
    // EIO stands in when errno is 0, as 0 would read as no failure.
    if (!written && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

void EventRecorder::Add(const InputEvent& event) {
    if (file_ == nullptr) return;
    InputEvent shifted = event;
    // An event stamped just before the recording began, read just after.
    shifted.timeUs = std::max<std::int64_t>(0, event.timeUs - shiftUs_);
    Check(std::fprintf(file_, "%s\n", FormatEvent(shifted).c_str()) >= 0);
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
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - origin_).count();
    Check(std::fprintf(file_, "%s\n", FormatEnd(us).c_str()) >= 0);
    Check(std::fflush(file_) == 0);
    Check(std::ferror(file_) == 0);
}

}  // namespace zav::padmap
