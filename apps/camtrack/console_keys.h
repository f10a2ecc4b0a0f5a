// Single key presses from the console, without Enter and without echo, while
// an object of this class lives; the terminal's mode is put back after.
// Ctrl+C still raises SIGINT. Reads nothing when standard input is no
// terminal.
#pragma once

#include <termios.h>

#include <optional>

namespace zav::camtrack {

class ConsoleKeys {
public:
    ConsoleKeys();
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    // A key pressed since the last call, without waiting.
    std::optional<char> Poll();

private:
    bool active_ = false;
    termios saved_{};
};

}  // namespace zav::camtrack
