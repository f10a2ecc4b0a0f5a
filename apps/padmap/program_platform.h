// What padmap's program needs from the system besides its input: stop
// requests, a terminal for the status line, fine timing. One file per
// platform implements it.
#pragma once

#include <csignal>
#include <cstdio>

namespace zav::padmap {

// Ctrl+C, a polite kill or the console closing set stop, so that the loop
// ends, the devices are let go and the console is left with everything
// released.
void StopOnRequest(volatile std::sig_atomic_t& stop);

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
