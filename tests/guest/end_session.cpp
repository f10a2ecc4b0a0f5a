// Tells a program's hidden top-level window that the session ends, as
// Windows does at log-off: WM_QUERYENDSESSION, then WM_ENDSESSION, each with
// the time Windows gives before it ends a program anyway. Wine has no
// log-off to drive it.
// Usage: zav-end-session.exe WINDOW_CLASS
// Exits 0 once the window has answered both.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kFindTries = 600;  // 60 s: the program may still be starting (wine starts its desktop with the first window)
constexpr UINT kQueryTimeoutMs = 5000;
constexpr UINT kEndTimeoutMs = 10000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zav-end-session.exe WINDOW_CLASS\n");
        return 2;
    }
    HWND window = nullptr;
    for (int i = 0; i < kFindTries && window == nullptr; ++i) {
        window = FindWindowA(argv[1], nullptr);
        if (window == nullptr) Sleep(100);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "no window of that class\n");
        return 1;
    }
    DWORD_PTR agreed = 0;
    if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kQueryTimeoutMs, &agreed) == 0) {
        std::fprintf(stderr, "no answer to WM_QUERYENDSESSION (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("WM_QUERYENDSESSION answered %s\n", agreed != 0 ? "yes" : "no");
    const DWORD start = GetTickCount();
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, kEndTimeoutMs, &ignored) == 0) {
        std::fprintf(stderr, "no answer to WM_ENDSESSION (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("WM_ENDSESSION answered after %lu ms\n", GetTickCount() - start);
    return agreed != 0 ? 0 : 1;
}
