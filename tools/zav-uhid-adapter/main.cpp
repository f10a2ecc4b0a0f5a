// zav-uhid-adapter: a virtual adapter that the kernel itself sees as a USB
// HID device, through /dev/uhid, so the real hidraw path can be exercised
// without hardware.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "adapter/adapter_model.h"
#include "uhid_adapter.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

void PrintUsage() {
    std::printf(
        "Usage: zav-uhid-adapter [--frames] [--chunk N]\n"
        "\n"
        "Presents a virtual adapter (USB HID 10C4:8253) to the kernel through\n"
        "/dev/uhid; programs then find it as a hidraw device, like hardware.\n"
        "It answers the set-up reports, announces the console side with the\n"
        "neutral frame and echoes every controller frame. Needs read and write\n"
        "access to /dev/uhid (root, or a udev rule) and the uhid module.\n"
        "Runs until interrupted (Ctrl+C or SIGTERM), then prints how many\n"
        "frames arrived.\n"
        "\n"
        "  --frames    print each frame received that differs from the one before,\n"
        "              as the console side sees it (pressed inputs, the four axes)\n"
        "  --chunk N   at most N serial bytes per input report (1 to 63, default 63)\n"
        "  -h, --help  show this help\n");
}

void PrintFrame(std::uint64_t number, const zav::adapter::ConsoleState& state) {
    std::string pressed;
    for (int input = 0; input < 17; ++input) {
        if (!zav::adapter::IsDigitalPressed(state, input)) continue;
        pressed += ' ';
        pressed += std::to_string(input);
    }
    std::printf("frame %llu: digital%s axes %d %d %d %d\n", static_cast<unsigned long long>(number),
                pressed.empty() ? " -" : pressed.c_str(), state.axis[0], state.axis[1], state.axis[2], state.axis[3]);
}

// Prints each frame that arrived since the last call and differs from the
// one before it; `seen` counts the frames looked at.
void PrintChangedFrames(const zav::adapter::AdapterModel& model, std::uint64_t& seen,
                        std::optional<zav::ControllerFrame>& last) {
    const std::uint64_t received = model.Counters().framesReceived;
    const std::uint64_t logged = model.LoggedFrames();
    if (received - seen > logged) seen = received - logged;  // older ones are no longer kept
    for (; seen < received; ++seen) {
        const zav::adapter::ReceivedFrame& frame = model.LoggedFrame(static_cast<std::size_t>(logged - (received - seen)));
        if (last != frame.wire) PrintFrame(seen + 1, frame.console);
        last = frame.wire;
    }
}

}  // namespace

int main(int argc, char** argv) {
    zav::adapter::AdapterOptions options;
    bool printFrames = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            PrintUsage();
            return 0;
        }
        if (!std::strcmp(argv[i], "--frames")) {
            printFrames = true;
            continue;
        }
        if (!std::strcmp(argv[i], "--chunk") && i + 1 < argc) {
            char* end = nullptr;
            const long chunk = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || chunk < 1 || chunk > static_cast<long>(zav::adapter::kMaxReportPayload)) {
                std::fprintf(stderr, "zav-uhid-adapter: --chunk needs a number from 1 to %u\n",
                             zav::adapter::kMaxReportPayload);
                return 2;
            }
            options.chunk = static_cast<std::uint32_t>(chunk);
            continue;
        }
        std::fprintf(stderr, "zav-uhid-adapter: unknown argument '%s' (see --help)\n", argv[i]);
        return 2;
    }

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    zav::uhid::UhidAdapter adapter(options);
    std::string error;
    if (!adapter.Plug(error)) {
        std::fprintf(stderr, "zav-uhid-adapter: %s\n", error.c_str());
        return 1;
    }
    std::printf("virtual adapter created\n");

    std::uint64_t seen = 0;
    std::optional<zav::ControllerFrame> last;
    while (!stopRequested) {
        if (!adapter.Serve(std::chrono::milliseconds(100), error)) {
            std::fprintf(stderr, "zav-uhid-adapter: %s\n", error.c_str());
            return 1;
        }
        if (printFrames) {
            adapter.WithModel([&](const zav::adapter::AdapterModel& model) { PrintChangedFrames(model, seen, last); });
        }
    }
    const std::uint64_t frames =
        adapter.WithModel([](const zav::adapter::AdapterModel& model) { return model.Counters().framesReceived; });
    std::printf("frames received: %llu\n", static_cast<unsigned long long>(frames));
    return 0;
}
