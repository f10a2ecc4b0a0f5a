#include "program_platform.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace zav::padmap {
namespace {

// Written from a signal handler: lock-free, so that is safe.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool>* stopFlag = nullptr;

void RequestStop(int) {
    *stopFlag = true;
}

}  // namespace

struct StopOnRequest::Platform {};

StopOnRequest::StopOnRequest(std::atomic<bool>& stop) {
    stopFlag = &stop;
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

StopOnRequest::~StopOnRequest() = default;

bool StatusTerminal(std::FILE* out) {
    return isatty(fileno(out)) != 0;
}

// Linux sleeps to the microsecond, but lets a wake-up slip by the thread's
// timer slack (50 us by default): enough to push a period's frame past
// period plus round trip. The slack is per thread, so this is set on the
// loop's thread.
FineTiming::FineTiming() : previous_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

FineTiming::~FineTiming() {
    if (previous_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
}

}  // namespace zav::padmap
