// Where Windows asks padmap to stop, for StopOnRequest: the console's
// handler (Ctrl+C, Ctrl+Break, the console closing) and the hidden
// top-level window through which Windows tells of the session's end (a
// console program that uses windows gets no console event for log-off or
// shut-down, and a message-only window is not told). Both set the stop
// flag; a close and a session end then wait until padmap has let go (the
// StopOnRequest's end), or for the time Windows allows, since Windows ends
// the process once they return.
#pragma once

#include <windows.h>

namespace zav::padmap::win32 {

constexpr wchar_t kSessionEndWindowClass[] = L"padmap session end";

BOOL WINAPI ConsoleStopHandler(DWORD event);

LRESULT CALLBACK SessionEndWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zav::padmap::win32
