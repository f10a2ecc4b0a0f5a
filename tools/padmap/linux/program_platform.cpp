#include "program_platform.h"

#include <unistd.h>

namespace zav::padmap {
namespace {

volatile std::sig_atomic_t* stopFlag = nullptr;

void RequestStop(int) {
    *stopFlag = 1;
}

}  // namespace

void StopOnRequest(volatile std::sig_atomic_t& stop) {
    stopFlag = &stop;
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool StatusTerminal(std::FILE* out) {
    return isatty(fileno(out)) != 0;
}

// Linux sleeps to the microsecond already.
FineTiming::FineTiming() = default;
FineTiming::~FineTiming() = default;

}  // namespace zav::padmap
