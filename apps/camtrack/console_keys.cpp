/*
 * Switches the terminal to unbuffered, silent input and restores the saved mode only if the switch
 * succeeded.
 */
#include "apps/camtrack/console_keys.h"

#include <unistd.h>

namespace zav::camtrack {

ConsoleKeys::ConsoleKeys() {
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With both at 0, read returns at once even when no key waits, so Poll never blocks.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

ConsoleKeys::~ConsoleKeys() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

std::optional<char> ConsoleKeys::Poll() {
    char key = 0;
    if (!active_ || read(STDIN_FILENO, &key, 1) != 1) return std::nullopt;
    return key;
}

}  // namespace zav::camtrack
