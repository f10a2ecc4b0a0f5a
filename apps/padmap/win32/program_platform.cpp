#include "program_platform.h"

#include <io.h>
#include <windows.h>
#include <timeapi.h>

namespace zav::padmap {
namespace {

volatile std::sig_atomic_t* stopFlag = nullptr;

// Windows ends the process once this returns from a close, log-off or
// shut-down event: those wait a little for the loop to let go first (main
// returning ends the process, and this wait with it).
constexpr DWORD kCloseGraceMs = 2000;

BOOL WINAPI RequestStop(DWORD event) {
    *stopFlag = 1;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(kCloseGraceMs);
    return TRUE;
}

}  // namespace

void StopOnRequest(volatile std::sig_atomic_t& stop) {
    stopFlag = &stop;
    SetConsoleCtrlHandler(RequestStop, TRUE);
}

// A console that takes terminal sequences; an older console, or output
// redirected, gets messages only.
bool StatusTerminal(std::FILE* out) {
    if (_isatty(_fileno(out)) == 0) return false;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    return SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

FineTiming::FineTiming() {
    timeBeginPeriod(1);
}

FineTiming::~FineTiming() {
    timeEndPeriod(1);
}

}  // namespace zav::padmap
