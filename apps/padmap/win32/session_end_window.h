// The hidden top-level window through which Windows tells padmap that the
// session ends (log-off, shut-down): a console program that uses windows
// gets no console event for it, and a message-only window is not told.
#pragma once

#include <windows.h>

namespace zav::padmap::win32 {

constexpr wchar_t kSessionEndWindowClass[] = L"padmap session end";

// Its window procedure: WM_ENDSESSION stops padmap and returns once padmap
// has let go (the stop request's end), or after the time Windows allows.
LRESULT CALLBACK SessionEndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zav::padmap::win32
