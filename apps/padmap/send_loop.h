// padmap's loop: events from the source through the mapper, a frame every
// period and at once on a button change, the mouse stick computed once per
// period, control keys acted on, events recorded. The frames go to the
// adapter through a sender thread, so the loop never waits on the adapter.
#pragma once

#include <atomic>
#include <cstdio>
#include <vector>

#include "adapter_link.h"
#include "input_source.h"
#include "live_board.h"
#include "padmap_options.h"
#include "profile.h"
#include "status_line.h"

namespace zav::padmap {

struct LoopSetup {
    const PadmapOptions& options;
    const std::vector<Profile>& profiles;
    InputSource& source;
    StatusConsole& console;
    Clock::time_point start;
    std::FILE* record = nullptr;                       // events are written here when set
    const std::atomic<bool>* stop = nullptr;           // set from a signal handler or another thread
    AdapterCalls adapter = {};
    LiveBoard* live = nullptr;                         // the page's view and changes, when it is served
};

// Runs until the quit key, a stop request or the end of a replay; the
// console is left with everything released. Returns the exit status.
int RunSendLoop(const LoopSetup& setup);

}  // namespace zav::padmap
