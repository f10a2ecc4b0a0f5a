#include "apps/camtrack/run_signals.h"

#include <signal.h>

#include <atomic>

namespace zav::camtrack {
namespace {

std::atomic<bool> stopRequested{false};
std::atomic<bool> recentreRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStop(int) { stopRequested.store(true); }
void OnRecentre(int) { recentreRequested.store(true); }

void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, so a wait for a camera frame ends early.
    sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallRunSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) Install(signal, OnStop);
    Install(SIGUSR1, OnRecentre);
    // A closed pipe behind --echo must not end the process before it clears
    // the region's writer mark; the failed write is simply lost.
    signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return stopRequested.load(); }
void RequestStop() { stopRequested.store(true); }
bool TakeRecentreRequest() { return recentreRequested.exchange(false); }
void RequestRecentre() { recentreRequested.store(true); }

}  // namespace zav::camtrack
