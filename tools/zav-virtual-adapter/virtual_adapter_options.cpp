/*
 * Turns the command line into a VirtualAdapterOptions, or into an error text and no options.
 * ParseOptions walks the arguments once and hands values to ParseNumber and ParseFrame, which
 * report failure by returning false and print nothing. Checks that involve two options come after
 * the walk. Usage is plain text, separate from the parsing, so a changed option or limit has to be
 * changed in both.
 */
#include "virtual_adapter_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/virtual_link/socket_name.h"

namespace zav::virtual_adapter {
namespace {

// The help text repeats this limit by hand.
constexpr unsigned long kMaxEchoDelayMs = 60000;

// Takes a null text, so the caller need not check whether a value follows. A leading minus is
// refused because strtoul would wrap -1 round to a huge number. `value` changes only on success,
// and `max` must fit in 32 bits for the cast to keep the number.
bool ParseNumber(const char* text, unsigned long max, std::uint32_t& value) {
    if (text == nullptr || *text == '\0' || *text == '-') return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would spoil
    // a good number.
    errno = 0;
    const unsigned long parsed = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed > max) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// Six hex bytes separated by blanks, as in "FF FF 01 01 01 02".
bool ParseFrame(const char* text, ControllerFrame& frame) {
    // Bytes are stored as they are read, so a bad text leaves the frame half changed. ParseOptions
    // then gives up on the options as a whole, and that frame is not used.
    std::istringstream in(text);
    for (std::uint8_t& byte : frame) {
        std::string word;
        // One digit is enough, so "1" reads as 01, but "0FF" is refused for its length. Fewer than
        // six words fail here too.
        if (!(in >> word) || word.size() > 2) return false;
        char* end = nullptr;
        const unsigned long value = std::strtoul(word.c_str(), &end, 16);
        if (*end != '\0') return false;
        byte = static_cast<std::uint8_t>(value);
    }
    std::string rest;
    // A seventh word is an error, while blanks at the end are not.
    return !(in >> rest);
}

}  // namespace

const char* Usage() {
    return "Usage: zav-virtual-adapter [options]\n"
           "\n"
           "An adapter in software: while it runs, ZAVcore on this machine finds it as an\n"
           "attached adapter (10C4:8253) and drives it as it drives the hardware. It shows\n"
           "what reaches the console side: buttons, sticks, frame rate, connection state.\n"
           "One program at a time may hold it, as with a real adapter. The socket lives in\n"
           "$XDG_RUNTIME_DIR, or in /tmp/zav-<uid>/ (private to you). Ends on Ctrl+C.\n"
           "Several may run at once, each with its own --name; a program takes the first\n"
           "one nobody holds: hardware first, then the unnamed adapter, then the named\n"
           "ones in the order of their names.\n"
           "\n"
           "  --name NAME          a second, third... adapter: its socket is\n"
           "                       zav-virtual-adapter-NAME.sock (1 to 32 letters, digits,\n"
           "                       '-' or '_', starting with a letter or digit)\n"
           "  --frames-out FILE    append every frame received, one line of six hex bytes\n"
           "                       (\"FF FF 01 01 01 01\"), flushed at once\n"
           "  --quiet              no live view\n"
           "Faults, to see how a program copes (all off by default):\n"
           "  --state-at-open N    state byte at the start of the open handshake (0, 1, 2)\n"
           "  --refuse-enable      refuse to enable the serial link\n"
           "  --neutral \"B B B B B B\"  the six bytes sent after set-up (default FF FF 01 01 01 01)\n"
           "  --chunk N            at most N payload bytes per data report sent (1..63)\n"
           "  --silent             never send serial bytes: no neutral frame, no echo\n"
           "  --silent-after N     fall silent once N frames have arrived\n"
           "  --unplug-after N     drop off after N frames (comes back for the next connection)\n"
           "  --corrupt-echo K     invert byte K (0..5) of every echo\n"
           "  --extra-byte         send one stray byte after every echo\n"
           "  --echo-delay-ms N    hold the neutral frame and every echo N ms (up to 60000)\n"
           "                       before the program can read it; later output waits behind\n"
           "  --delay-only K       with --echo-delay-ms: hold only the echo of frame K\n"
           "                       (1 = the first frame since it came up; 0 = the neutral frame)\n"
           "  -h, --help           show this help\n";
}

std::optional<VirtualAdapterOptions> ParseOptions(int argc, char** argv, std::string& error) {
    VirtualAdapterOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only a look ahead: a branch that uses the value also steps over it with ++i. For the
        // last argument it is null.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::uint32_t number = 0;
        if (arg == "-h" || arg == "--help") {
            // Parsing goes on, so a bad argument after --help is still an error.
            options.help = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--refuse-enable") {
            options.model.refuseEnable = true;
        } else if (arg == "--silent") {
            // The same field as --silent-after, so the later of the two wins: "--silent
            // --silent-after 5" falls silent after 5 frames.
            options.model.silentAfter = 0;
        } else if (arg == "--extra-byte") {
            options.model.extraByteAfterEcho = true;
        } else if (arg == "--name" && value != nullptr) {
            // Listen checks the name again, but testing it here gives a message that states the
            // rule.
            if (!platform::virtual_link::IsValidAdapterName(value)) {
                error = "bad adapter name '" + std::string(value) +
                        "': use 1 to " + std::to_string(platform::virtual_link::kMaxAdapterNameLength) +
                        " letters, digits, '-' or '_', starting with a letter or digit";
                return std::nullopt;
            }
            options.name = value;
            ++i;
        } else if (arg == "--frames-out" && value != nullptr && *value != '\0') {
            // An empty file name does not get this far, since main takes an empty string to mean
            // that no file is wanted.
            options.framesOut = value;
            ++i;
        } else if (arg == "--state-at-open" && ParseNumber(value, 255, number)) {
            // The limit of 255 makes the cast exact; values beyond the three in the help are
            // passed on as well.
            options.model.stateAtOpen = static_cast<std::uint8_t>(number);
            ++i;
        } else if (arg == "--neutral" && value != nullptr && ParseFrame(value, options.model.neutral)) {
            // The frame was already parsed into the options by the condition above.
            ++i;
        } else if (arg == "--chunk" && ParseNumber(value, adapter::kMaxReportPayload, number) && number >= 1) {
            // Zero is ruled out in the condition, as reports without payload would carry nothing.
            options.model.chunk = number;
            ++i;
        } else if (arg == "--silent-after" && ParseNumber(value, 0xFFFFFFFF, number)) {
            options.model.silentAfter = number;
            ++i;
        } else if (arg == "--unplug-after" && ParseNumber(value, 0xFFFFFFFF, number)) {
            options.model.unplugAfter = number;
            ++i;
        } else if (arg == "--corrupt-echo" && ParseNumber(value, 5, number)) {
            options.model.corruptEchoByte = number;
            ++i;
        } else if (arg == "--echo-delay-ms" && ParseNumber(value, kMaxEchoDelayMs, number)) {
            options.model.echoDelayMs = number;
            ++i;
        } else if (arg == "--delay-only" && ParseNumber(value, 0xFFFFFFFF, number)) {
            options.model.delayOnly = number;
            ++i;
        } else {
            // Also reached by a known option whose value is missing or out of range, because its
            // branch tests the value along with the name. "--chunk 0" therefore reports '--chunk'.
            error = "bad or incomplete argument '" + arg + "'";
            return std::nullopt;
        }
    }
    // Tested only after the loop, so the two options may come in either order. An explicit
    // "--echo-delay-ms 0" counts as no delay.
    if (options.model.delayOnly && options.model.echoDelayMs == 0) {
        error = "--delay-only needs --echo-delay-ms";
        return std::nullopt;
    }
    return options;
}

}  // namespace zav::virtual_adapter
