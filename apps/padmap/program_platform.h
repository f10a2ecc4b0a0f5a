// What padmap's program needs from the system besides its input: stop
// requests, a terminal for the status line, fine timing. One file per
// platform implements it.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>

namespace zav::padmap {

// Ctrl+C, a polite kill, the console closing or the session ending set stop
// while this lives, so that the loop ends, the devices are let go and the
// console is left with everything released. Made before the loop's devices
// and ended after them: its end tells a close or session end waiting on it
// that padmap has let go.
class StopOnRequest {
public:
    explicit StopOnRequest(std::atomic<bool>& stop);
    ~StopOnRequest();
    StopOnRequest(const StopOnRequest&) = delete;
    StopOnRequest& operator=(const StopOnRequest&) = delete;

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

// Whether out is a terminal the status line can be redrawn on (carriage
// return and erase to the end of the line); turns that on where needed.
bool StatusTerminal(std::FILE* out);

// Timers and sleeps as fine as the system gives while it lives, for the
// thread that makes it (a 4 ms period needs it where the default tick is
// coarser or a wake-up may slip).
class FineTiming {
public:
    FineTiming();
    ~FineTiming();
    FineTiming(const FineTiming&) = delete;
    FineTiming& operator=(const FineTiming&) = delete;

private:
    long previous_ = 0;  // the setting it replaced, where there is one to put back
};

}  // namespace zav::padmap
