// A recording written as padmap runs (--record), in the format of
// event_log.h. Flushed at least once a second, so that a crash loses at most
// the last second of it. A failed write is kept for the end to report.
#pragma once

#include <cstdint>
#include <cstdio>

#include "event_log.h"
#include "input_source.h"

namespace zav::padmap {

class EventRecorder {
public:
    // Records nothing when file is null. Events' times count from start.
    EventRecorder(std::FILE* file, Clock::time_point start);
    // Written with their times counting from origin instead (a recording
    // begun while padmap runs starts at 0).
    EventRecorder(std::FILE* file, Clock::time_point start, Clock::time_point origin);

    void Add(const InputEvent& event);
    // Flushes what is unwritten once a second has passed since the last flush.
    void Tick(Clock::time_point now);
    // The end line, flushed.
    void End(Clock::time_point now);
    // The errno of the first write that failed (a full disk), 0 while none.
    int WriteError() const { return writeError_; }

private:
    std::FILE* file_;
    Clock::time_point origin_;
    std::int64_t shiftUs_;
    Clock::time_point lastFlush_;
    bool unwritten_ = false;
    int writeError_ = 0;

    void Check(bool written);
};

}  // namespace zav::padmap
