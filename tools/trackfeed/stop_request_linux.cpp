#include "tools/trackfeed/stop_request.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace trackfeed {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) {
    stopRequested.store(true);
    // A read of standard input that has not begun yet then fails at once; one
    // already waiting returns EINTR, since the handler is installed without
    // SA_RESTART.
    close(STDIN_FILENO);
}

}  // namespace

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

bool StopRequested() { return stopRequested.load(); }

}  // namespace trackfeed
