// What the outside asks of a running camtrack: SIGINT, SIGTERM and SIGHUP
// stop it (the region's writer mark is cleared on the way out); SIGUSR1
// recentres, for scripts and hot keys. SIGPIPE is ignored.
#pragma once

namespace zav::camtrack {

void InstallRunSignals();
bool StopRequested();
void RequestStop();
// True once for each recentre asked for since the last call.
bool TakeRecentreRequest();
void RequestRecentre();

}  // namespace zav::camtrack
