#include "tools/trackfeed/trackfeed.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "examples_dir.h"
#include "text_channel/shared_text_channel.h"
#include "tools/trackfeed/demo_motion.h"
#include "tools/trackfeed/stop_request.h"

namespace trackfeed {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kDefaultHz = 60;
constexpr std::uint32_t kMaxHz = 1000;
constexpr auto kHoldPoll = std::chrono::milliseconds(20);

constexpr const char* kUsage =
    "Usage: trackfeed\n"
    "  or:  trackfeed --line TEXT\n"
    "  or:  trackfeed --demo [--hz N]\n"
    "\n"
    "Writes tracking lines such as 1000,0,0,10,-10 into the shared-memory region\n"
    "\"IPC_XFER_LIB_SHARED_MEMORY\" that padbridge reads: with no option, each line\n"
    "of standard input. Lines longer than 1007 characters are cut. trackfeed\n"
    "attaches with an empty text, so padbridge never takes what an earlier writer\n"
    "left for a line of ours. At the end (end of input, Ctrl+C or SIGTERM) it stays\n"
    "until its last line has stood for half a second, so that padbridge takes it,\n"
    "and then the region shows no writer.\n"
    "\n"
    "  --line TEXT  store TEXT and hold the region until interrupted\n"
    "  --demo       write a circle of both sticks until interrupted\n"
    "  --hz N       the circle's lines a second (default 60, at most 1000)\n"
    "  -h, --help   show this help\n";

enum class Mode { Pipe, Line, Demo, Help };

struct Options {
    Mode mode = Mode::Pipe;
    std::string line;
    std::uint32_t hz = kDefaultHz;
};

bool ParseHz(const char* text, std::uint32_t& hz) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > static_cast<long>(kMaxHz)) {
        return false;
    }
    hz = static_cast<std::uint32_t>(value);
    return true;
}

bool Parse(int argc, char** argv, Options& options) {
    bool hzGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            options.mode = Mode::Help;
            return true;
        }
        if (argument == "--line" && i + 1 < argc && options.mode == Mode::Pipe) {
            options.mode = Mode::Line;
            options.line = argv[++i];
        } else if (argument == "--demo" && options.mode == Mode::Pipe) {
            options.mode = Mode::Demo;
        } else if (argument == "--hz" && i + 1 < argc && !hzGiven) {
            hzGiven = true;
            if (!ParseHz(argv[++i], options.hz)) {
                std::fprintf(stderr, "trackfeed: --hz takes a number from 1 to %u (see --help)\n", kMaxHz);
                return false;
            }
        } else {
            std::fprintf(stderr, "trackfeed: unknown argument '%s' (see --help)\n", argument.c_str());
            return false;
        }
    }
    if (hzGiven && options.mode != Mode::Demo) {
        std::fprintf(stderr, "trackfeed: --hz goes with --demo (see --help)\n");
        return false;
    }
    return true;
}

// One line of standard input without its line end. False at the end of
// input, or when a stop request broke off the read.
bool ReadLine(std::string& line) {
    line.clear();
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, stdin) != nullptr) {
        line += chunk;
        if (line.back() == '\n') {
            line.pop_back();
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
    }
    return !line.empty() && !StopRequested();
}

void FeedStandardInput() {
    std::string line;
    while (!StopRequested() && ReadLine(line)) {
        SharedTextChannel::WriteText(line.c_str());
    }
}

// The line is stored again on every poll: a store is where the writer
// follows the region to a new object when a tracker removed or shrank its own.
void HoldLine(const std::string& line) {
    SharedTextChannel::WriteText(line.c_str());
    std::fprintf(stderr, "trackfeed: holding \"%s\" (Ctrl+C to stop)\n", line.c_str());
    while (!StopRequested()) {
        std::this_thread::sleep_for(kHoldPoll);
        SharedTextChannel::WriteText(line.c_str());
    }
}

void FeedDemo(std::uint32_t hz) {
    std::fprintf(stderr, "trackfeed: demo motion, %u lines a second (Ctrl+C to stop)\n", hz);
    const auto start = Clock::now();
    const auto period = std::chrono::duration<double>(1.0 / hz);
    for (std::uint64_t index = 0; !StopRequested(); ++index) {
        SharedTextChannel::WriteText(DemoLine(index, hz).c_str());
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(period * (index + 1)));
    }
}

}  // namespace

int Run(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) return 2;
    if (options.mode == Mode::Help) {
        std::fputs(kUsage, stdout);
        std::printf("Tracking sides of your own, in C and in Python, start from tracker.c and\n"
                    "tracker.py in %s.\n",
                    zav::kExamplesDir);
        return 0;
    }
    InstallStopHandlers();
    if (SharedTextChannel::OpenWriter() != 0) {
        std::fprintf(stderr,
                     "trackfeed: cannot open the shared region \"%s\" (an existing one must be %u bytes,\n"
                     "belong to you and be closed to other users)\n",
                     SharedTextChannel::kRegionName, SharedTextChannel::kRegionSize);
        return 1;
    }
    switch (options.mode) {
        case Mode::Line:
            HoldLine(options.line);
            break;
        case Mode::Demo:
            FeedDemo(options.hz);
            break;
        default:
            FeedStandardInput();
            break;
    }
    SharedTextChannel::CloseWriter();
    return 0;
}

}  // namespace trackfeed
