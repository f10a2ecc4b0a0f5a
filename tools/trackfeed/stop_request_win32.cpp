#include "tools/trackfeed/stop_request.h"

#include <windows.h>

#include <atomic>

namespace trackfeed {
namespace {

std::atomic<bool> stopRequested{false};
HANDLE mainThread = nullptr;

// Runs on a thread of its own: it wakes the main thread out of a blocking
// read of standard input and, when the console is closing, gives it time to
// close the region before the system ends the process.
BOOL WINAPI OnConsoleControl(DWORD event) {
    stopRequested.store(true);
    if (mainThread != nullptr) {
        CancelSynchronousIo(mainThread);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(2000);
    }
    return TRUE;
}

}  // namespace

void InstallStopHandlers() {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool StopRequested() { return stopRequested.load(); }

}  // namespace trackfeed
