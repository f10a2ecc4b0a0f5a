#include "event_recorder.h"

namespace zav::padmap {
namespace {

constexpr std::chrono::seconds kFlushInterval{1};

}  // namespace

EventRecorder::EventRecorder(std::FILE* file, Clock::time_point start) : file_(file), start_(start), lastFlush_(start) {}

void EventRecorder::Add(const InputEvent& event) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%s\n", FormatEvent(event).c_str());
    unwritten_ = true;
}

void EventRecorder::Tick(Clock::time_point now) {
    if (file_ == nullptr || !unwritten_ || now - lastFlush_ < kFlushInterval) return;
    std::fflush(file_);
    lastFlush_ = now;
    unwritten_ = false;
}

void EventRecorder::End(Clock::time_point now) {
    if (file_ == nullptr) return;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - start_).count();
    std::fprintf(file_, "%s\n", FormatEnd(us).c_str());
    std::fflush(file_);
}

}  // namespace zav::padmap
