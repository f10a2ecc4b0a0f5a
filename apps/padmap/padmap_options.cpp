/*
 * Walks the arguments once from left to right and fills a PadmapOptions, starting from the
 * defaults in its header. An option with a value looks one argument ahead and steps over what it
 * takes; a word without a leading dash is a profile, and profiles keep the order given. The first
 * bad argument ends the walk: nothing is returned and error says why. Usage builds the help text
 * separately, so a new option has to be added in both places.
 */
#include "padmap_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "examples_dir.h"
#include "ui_server.h"

namespace zav::padmap {

std::string Usage() {
    // The leading std::string makes each + a string concatenation. The directory and the page's
    // default port come from their constants, while the period's 1 to 1000 and its 4 are written
    // out and must follow kMaxPeriodMs and kDefaultPeriod.
    return std::string("Usage: padmap [options] PROFILE [PROFILE...]\n"
           "  or:  padmap --check PROFILE [PROFILE...]\n"
           "\n"
           "Plays the console with keyboard, mouse or game controller: reads the input\n"
           "devices the profile chooses, maps them through it to one controller state,\n"
           "and sends that state to the adapter every period and at once when a button\n"
           "changes, each send confirmed by the adapter. While active it holds the devices\n"
           "for itself, so the desktop does not act on them too. The profile's control\n"
           "keys (F12, F11, F10, F9 unless it sets others) let go of the devices and take\n"
           "them again, switch to the next profile given, quit, and tune the mouse stick\n"
           "live (1 to 7 choose a setting, UP/DOWN change it; F9 again prints the profile\n"
           "lines to keep). Ctrl+C quits too. An example profile with every setting\n"
           "explained: examples/padmap-desk.toml, installed in\n") +
           kExamplesDir +
           ".\n"
           "\n"
           "  --check          check the profiles, print every mistake found, send nothing\n"
           "  --period MS      milliseconds between frames, 1 to 1000 (default 4)\n"
           "  --record FILE    write the input events with their times to FILE, flushed at\n"
           "                   least once a second; nothing typed while the devices are\n"
           "                   let go is written, only padmap's own control keys\n"
           "  --replay FILE    play FILE's events back in place of the devices\n"
           "  --ui [PORT]      serve a page on 127.0.0.1:PORT (default " + std::to_string(kDefaultPagePort) + ", 0: any free\n"
           "                   port) with the live state and the mouse stick's settings;\n"
           "                   its address, with this run's token, is printed at start\n"
           "  --record-dir DIR where recordings started from the page go, each a new\n"
           "                   padmap-recording-N.txt (default: the first profile's\n"
           "                   directory)\n"
           "  --quiet          no status line; messages only\n"
           "  -h, --help       show this help\n";
}

std::optional<PadmapOptions> ParseOptions(int argc, char** argv, std::string& error) {
    PadmapOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // An empty value counts as missing, so --record "" and a --record at the very end both
        // fall through to the last branch and are named there as incomplete.
        const bool hasValue = value != nullptr && *value != '\0';
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--period" && hasValue) {
            char* end = nullptr;
            // strtol sets errno on overflow but does not clear it, so it is cleared first. "250"
            // ends at the terminator and passes; "4ms" stops at the m and is refused.
            errno = 0;
            const long ms = std::strtol(value, &end, 10);
            if (errno != 0 || *end != '\0' || ms < 1 || ms > kMaxPeriodMs) {
                error = "--period needs a whole number of milliseconds from 1 to 1000";
                return std::nullopt;
            }
            options.period = std::chrono::milliseconds(ms);
            ++i;
        } else if (arg == "--record" && hasValue) {
            options.recordPath = value;
            ++i;
        } else if (arg == "--record-dir" && hasValue) {
            options.recordDir = value;
            ++i;
        } else if (arg == "--replay" && hasValue) {
            options.replayPath = value;
            ++i;
        } else if (arg == "--ui") {
            options.pagePort = kDefaultPagePort;
            // The port is optional: digits alone are taken as one, anything else is left for the
            // next turn. "--ui 0" asks for port 0, while "--ui desk.toml" keeps the default port
            // and desk.toml becomes a profile.
            if (hasValue && std::strspn(value, "0123456789") == std::strlen(value)) {
                errno = 0;
                const long port = std::strtol(value, nullptr, 10);
                if (errno != 0 || port > 65535) {
                    error = "--ui takes a port from 0 to 65535";
                    return std::nullopt;
                }
                options.pagePort = static_cast<int>(port);
                ++i;
            }
        } else if (!arg.empty() && arg.front() != '-') {
            options.profiles.push_back(arg);
        } else {
            error = "bad or incomplete argument '" + arg + "'";
            return std::nullopt;
        }
    }
    // --help needs no profile, but the arguments after it are still read, so a bad one among them
    // is reported instead.
    if (!options.help && options.profiles.empty()) {
        error = "no profile given";
        return std::nullopt;
    }
    return options;
}

}  // namespace zav::padmap
