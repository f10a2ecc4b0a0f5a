#include "program_platform.h"

#include "win32/stop_request_handlers.h"

#include <io.h>
#include <windows.h>
#include <timeapi.h>

#include <future>
#include <thread>

namespace zav::padmap {
namespace {

// How long a close or a session end waits for padmap to let go: what
// Windows gives a console's close and a window's WM_ENDSESSION before it
// ends the process anyway.
constexpr DWORD kLetGoWaitMs = 5000;

// Set once padmap has let go. Never closed: a close handler or the window's
// thread may still wait on it while the process ends.
HANDLE LetGo() {
    static const HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return letGo;
}

std::atomic<std::atomic<bool>*> stopFlag{nullptr};

void RequestStopAndWait() {
    if (std::atomic<bool>* stop = stopFlag) *stop = true;
    WaitForSingleObject(LetGo(), kLetGoWaitMs);
}

// A selection in a classic console holds every write to it, and the status
// line writes four times a second: the loop would stop with the console
// holding its last frame. Quick-edit mode is off while padmap runs.
class QuickEditOff {
public:
    QuickEditOff() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
        if (!GetConsoleMode(input_, &previous_)) return;
        changed_ = SetConsoleMode(input_, (previous_ | ENABLE_EXTENDED_FLAGS) & ~ENABLE_QUICK_EDIT_MODE) != 0;
    }
    ~QuickEditOff() {
        if (changed_) SetConsoleMode(input_, previous_ | ENABLE_EXTENDED_FLAGS);
    }
    QuickEditOff(const QuickEditOff&) = delete;
    QuickEditOff& operator=(const QuickEditOff&) = delete;

private:
    HANDLE input_;
    DWORD previous_ = 0;
    bool changed_ = false;
};

// Windows 11 may ignore the timer resolution of a process without a visible
// window to save power; padmap's periods need it.
void KeepTimerResolution() {
    using SetInformation = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    const auto set = reinterpret_cast<SetInformation>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation")));
    if (set == nullptr) return;  // before Windows 8: no such throttling
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    set(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state);
}

}  // namespace

// Windows ends the process once this returns from a close: it waits for the
// loop to let go first. A console program that loads user32, as padmap
// does, never gets the log-off and shut-down events; the hidden window does.
BOOL WINAPI win32::ConsoleStopHandler(DWORD event) {
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        RequestStopAndWait();
    } else if (std::atomic<bool>* stop = stopFlag) {
        *stop = true;
    }
    return TRUE;
}

// Windows may end the process any time after WM_ENDSESSION returns, so it
// returns only once padmap has let go (the console got its released frame).
LRESULT CALLBACK win32::SessionEndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) {
        if (wParam != FALSE) RequestStopAndWait();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The hidden top-level window that hears of the session's end (a
// message-only window is not told), on a thread of its own, since the
// loop's thread is the one it waits for.
struct StopOnRequest::Platform {
    Platform() {
        std::promise<DWORD> started;
        thread = std::thread([this, &started] {
            const HINSTANCE instance = GetModuleHandleW(nullptr);
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = win32::SessionEndWindowProc;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = win32::kSessionEndWindowClass;
            RegisterClassExW(&windowClass);
            HWND window = CreateWindowExW(0, win32::kSessionEndWindowClass, L"padmap", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                          nullptr, instance, nullptr);
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            started.set_value(GetCurrentThreadId());
            if (window == nullptr) return;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            DestroyWindow(window);
        });
        threadId = started.get_future().get();
    }
    ~Platform() {
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        thread.join();
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    QuickEditOff quickEdit;
    std::thread thread;
    DWORD threadId = 0;
};

StopOnRequest::StopOnRequest(std::atomic<bool>& stop) {
    stopFlag = &stop;
    ResetEvent(LetGo());
    SetConsoleCtrlHandler(win32::ConsoleStopHandler, TRUE);
    platform_ = std::make_unique<Platform>();
}

StopOnRequest::~StopOnRequest() {
    // Whatever waits for padmap to let go returns now.
    SetEvent(LetGo());
    platform_.reset();
    SetConsoleCtrlHandler(win32::ConsoleStopHandler, FALSE);
    stopFlag = nullptr;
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
    KeepTimerResolution();
    timeBeginPeriod(1);
}

FineTiming::~FineTiming() {
    timeEndPeriod(1);
}

}  // namespace zav::padmap
