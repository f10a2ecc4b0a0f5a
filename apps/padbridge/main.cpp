// padbridge: console keys and tracking lines in, controller states out.
#include <cstdio>
#include <string_view>

#include "apps/padbridge/bridge_loop.h"
#include "text_channel/shared_text_channel.h"
#include "platform/console/console_keys.h"
#include "examples_dir.h"
#include "zavcore.h"

namespace {

// The a and b of a line must be present as numbers but do not move the sticks.
constexpr const char* kUsage =
    "Usage: padbridge\n"
    "\n"
    "Bridges console keys and motion-tracking lines to the controller adapter.\n"
    "Reads tracking lines \"1000,a,b,x,y\" from the shared region\n"
    "IPC_XFER_LIB_SHARED_MEMORY: x and y drive both sticks.\n"
    "Keys: w s a d z x Enter Space tap buttons; Escape quits.\n"
    "Exit status: 0 after Escape, 1 when the adapter cannot be connected.\n";

// Help counts at any position; other arguments are ignored.
bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before anything is connected, so help works without an adapter.
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        std::printf("Tracking sides to start from, in C and in Python: tracker.c and tracker.py\n"
                    "in %s.\n",
                    zav::kExamplesDir);
        return 0;
    }
    // Must outlive calls, whose two lambdas hold a reference to it.
    zav::platform::ConsoleKeys keys;
    // Filled by position, so the order must follow the fields of BridgeCalls. OpenReader and
    // CloseReader fit the same function type, and swapping them would still compile.
    const zav::padbridge::BridgeCalls calls{
        {ZAVConnect, ZAVDisconnect, ZAVSendXbox360Input},
        {SharedTextChannel::OpenReader, SharedTextChannel::ReadText, SharedTextChannel::CloseReader},
        {[&keys] { return keys.KeyWaiting(); }, [&keys] { return keys.ReadKey(); }},
    };
    // The bridge's result is the exit status: 0 after Escape, 1 when connecting fails.
    return zav::padbridge::RunBridge(calls, stdout);
}
