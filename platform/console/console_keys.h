// Key presses from the program's own console, one code at a time, in the codes
// of the Windows console runtime (_kbhit/_getch): Enter 13, Escape 27, Space
// 32, letters in the case typed; a cursor, editing or function key gives a
// prefix (0 or 224) and then its extended code on the next read.
//
// On Linux a terminal on standard input is put into non-canonical mode
// without echo for the object's lifetime (Ctrl+C still raises SIGINT), and
// restored when the object goes away or SIGINT, SIGTERM or SIGQUIT ends the
// process. Any other standard input is read as raw bytes.
#pragma once

#include <memory>

namespace zav::platform {

class ConsoleKeys {
public:
    ConsoleKeys();
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    // True when a code can be read without waiting. Never waits, except
    // briefly to tell a lone Escape from the start of a key's sequence.
    bool KeyWaiting();
    // The next code (0-255), waiting for a key if none is ready; -1 when
    // standard input has ended and no key will come.
    int ReadKey();

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

}  // namespace zav::platform
