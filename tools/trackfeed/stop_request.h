// Ctrl+C, SIGTERM and their kin only ask trackfeed to stop, so that it leaves
// through its normal way out and clears readyFlag.
#pragma once

namespace trackfeed {

void InstallStopHandlers();
bool StopRequested();

}  // namespace trackfeed
