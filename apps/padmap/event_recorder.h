// A recording written as padmap runs (--record), in the format of
// event_log.h. Flushed at least once a second, so that a crash loses at most
// the last second of it.
#pragma once

#include <cstdio>

#include "event_log.h"
#include "input_source.h"

namespace zav::padmap {

class EventRecorder {
public:
    // Records nothing when file is null.
    EventRecorder(std::FILE* file, Clock::time_point start);

    void Add(const InputEvent& event);
    // Flushes what is unwritten once a second has passed since the last flush.
    void Tick(Clock::time_point now);
    // The end line, flushed.
    void End(Clock::time_point now);

private:
    std::FILE* file_;
    Clock::time_point start_;
    Clock::time_point lastFlush_;
    bool unwritten_ = false;
};

}  // namespace zav::padmap
