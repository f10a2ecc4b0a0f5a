// The DLL entry point has no work of its own: the connection's bridge is a
// static object, built and torn down with the library.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
