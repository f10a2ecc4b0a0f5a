#include "platform/console/console_keys.h"

#include <conio.h>
#include <windows.h>

namespace zav::platform {

struct ConsoleKeys::Reader {};

ConsoleKeys::ConsoleKeys() {
    // Wine's console starts reading the terminal only after the program's
    // first wait on console input.
    WaitForSingleObject(GetStdHandle(STD_INPUT_HANDLE), 0);
}

ConsoleKeys::~ConsoleKeys() = default;

bool ConsoleKeys::KeyWaiting() { return _kbhit() != 0; }

int ConsoleKeys::ReadKey() {
    // Without a console (a pipe, a file) _getch fails at once with -1.
    const int code = _getch();
    return code < 0 ? -1 : (code & 0xFF);
}

}  // namespace zav::platform
