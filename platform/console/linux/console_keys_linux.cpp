#include "platform/console/console_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/console/terminal_keys.h"

namespace zav::platform {
namespace {

// How long a trailing ESC (or unfinished sequence) waits for its next byte
// before it counts as a key of its own.
constexpr int kSequenceWaitMs = 30;
constexpr int kSignalsToRestoreOn[] = {SIGINT, SIGTERM, SIGQUIT};

// The terminal's mode before this process changed it, for the signal handler.
struct termios savedMode;
volatile std::sig_atomic_t modeChanged = 0;

void RestoreTerminal() {
    if (modeChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

extern "C" void RestoreAndReraise(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Non-canonical, no echo, Enter as 13 and Ctrl+S/Ctrl+Q as keys, as a
// Windows console gives them; signals from the keyboard stay on.
class TerminalMode {
public:
    TerminalMode() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
        struct sigaction handler {};
        handler.sa_handler = RestoreAndReraise;
        sigemptyset(&handler.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignalsToRestoreOn); ++i) {
            sigaction(kSignalsToRestoreOn[i], &handler, &previousHandlers_[i]);
        }
        struct termios keyMode = savedMode;
        keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keyMode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
        keyMode.c_cc[VMIN] = 1;
        keyMode.c_cc[VTIME] = 0;
        modeChanged = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) != 0) Release();
    }
    ~TerminalMode() { Release(); }
    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

private:
    void Release() {
        if (!modeChanged) return;
        RestoreTerminal();
        modeChanged = 0;
        for (std::size_t i = 0; i < std::size(kSignalsToRestoreOn); ++i) {
            sigaction(kSignalsToRestoreOn[i], &previousHandlers_[i], nullptr);
        }
    }

    struct sigaction previousHandlers_[std::size(kSignalsToRestoreOn)] {};
};

// Waits up to timeoutMs (-1: without limit) for standard input to be readable.
bool WaitReadable(int timeoutMs) {
    struct pollfd input {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int ready = poll(&input, 1, timeoutMs);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return true;  // let read report the error
    }
}

}  // namespace

struct ConsoleKeys::Reader {
    TerminalMode mode;
    std::vector<std::uint8_t> pending;  // bytes not yet decoded
    std::deque<int> codes;              // decoded, not yet delivered
    bool ended = false;

    // Reads what standard input holds, after waiting up to timeoutMs for it.
    void Fill(int timeoutMs) {
        if (ended || !WaitReadable(timeoutMs)) return;
        std::uint8_t buffer[256];
        ssize_t count;
        do {
            count = read(STDIN_FILENO, buffer, sizeof buffer);
        } while (count < 0 && errno == EINTR);
        if (count <= 0) {
            ended = true;  // end of input, a hung-up terminal or a read error
            return;
        }
        pending.insert(pending.end(), buffer, buffer + count);
    }

    void Decode() {
        std::size_t start = 0;
        while (start < pending.size()) {
            const std::span<const std::uint8_t> rest(pending.data() + start, pending.size() - start);
            DecodedKey key = DecodeTerminalKey(rest, !ended);
            if (key.consumed == 0) {
                // An unfinished sequence at the end of what arrived: give its
                // next byte a moment, else settle it as it stands.
                const std::size_t before = pending.size();
                Fill(kSequenceWaitMs);
                if (pending.size() != before) continue;
                key = DecodeTerminalKey(std::span<const std::uint8_t>(pending.data() + start, pending.size() - start),
                                        false);
            }
            codes.insert(codes.end(), key.codes, key.codes + key.count);
            start += key.consumed;
        }
        pending.clear();
    }

    void Poll(int timeoutMs) {
        Fill(timeoutMs);
        Decode();
    }
};

ConsoleKeys::ConsoleKeys() : reader_(std::make_unique<Reader>()) {}

ConsoleKeys::~ConsoleKeys() = default;

bool ConsoleKeys::KeyWaiting() {
    if (reader_->codes.empty()) reader_->Poll(0);
    return !reader_->codes.empty();
}

int ConsoleKeys::ReadKey() {
    while (reader_->codes.empty() && !reader_->ended) reader_->Poll(-1);
    if (reader_->codes.empty()) return -1;
    const int code = reader_->codes.front();
    reader_->codes.pop_front();
    return code;
}

}  // namespace zav::platform
