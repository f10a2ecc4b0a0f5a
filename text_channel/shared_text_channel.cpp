#include "text_channel/shared_text_channel.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "text_channel/shared_text_channel_testing.h"
#include "text_channel/shared_text_region.h"
#include "platform/console/shared_memory.h"

namespace SharedTextChannel {
namespace {

using zav::platform::SharedMemory;
using zav::platform::SharedMemoryAccess;
using Clock = std::chrono::steady_clock;

// How often an endpoint looks whether the name still leads to its object.
// Trackers may unlink, replace or shrink it (on Linux), and then start again
// on a new one; the endpoint follows them there. A look costs system calls,
// so it is spaced out: the reader's busy loop makes one clock read per pass.
constexpr auto kNameCheckInterval = std::chrono::milliseconds(100);

constinit Testing::NameCheckClock nameCheckClock = Clock::now;

// One endpoint: its view, when it last looked at the name, and (writer) when
// it last stored a text.
struct Endpoint {
    SharedMemory view;
    Clock::time_point lastNameCheck{};
    Clock::time_point lastStore{};

    // True when the name no longer leads to the object of `view`; false
    // also when the last look was less than kNameCheckInterval ago.
    bool NameLeadsElsewhere(const std::string& name) {
        const auto now = nameCheckClock();
        if (now - lastNameCheck < kNameCheckInterval) {
            return false;
        }
        lastNameCheck = now;
        return !view.IsNamedBy(name.c_str());
    }
};

std::string regionName = kRegionName;
constinit Endpoint writer;
constinit Endpoint reader;
std::uint32_t lastBusyTests = 0;

// An attached writer that still maps the object after its name was removed
// or replaced: its lines reach only a reader that stays (two Python trackers
// that overlap end so, the first one's exit removes the name under the
// second). One killed with readyFlag set maps nothing any more, and a reader
// that stayed would send its last line for ever.
bool LiveWriterHolds(const SharedMemory& view) {
    return !view.Lost() && IsReadyFlagSet(view.Data()) && !view.IsOnlyHolder();
}

}  // namespace

std::int32_t OpenWriter() {
    if (!writer.view.IsOpen()) {
        writer.view = SharedMemory::Open(regionName.c_str(), kRegionSize, SharedMemoryAccess::ReadWrite);
        if (!writer.view.IsOpen()) {
            return -1;
        }
        writer.lastNameCheck = nameCheckClock();
        writer.lastStore = {};
        StoreRegionText(writer.view.Data(), "");
    }
    StoreReadyFlag(writer.view.Data(), 1);
    return 0;
}

std::int32_t WriteText(const char* text) {
    if (!writer.view.IsOpen() || text == nullptr) {
        return -1;
    }
    // A failed open keeps the old view, to be tried again at the next look.
    SharedMemory moved;
    if (writer.NameLeadsElsewhere(regionName)) {
        moved = SharedMemory::Open(regionName.c_str(), kRegionSize, SharedMemoryAccess::ReadWrite);
    }
    if (moved.IsOpen()) {
        // Readers still on the old object see its writer leave, and look
        // again; on the new one the text comes before readyFlag, so that what
        // the object held before is never read as ours.
        StoreReadyFlag(writer.view.Data(), 0);
        writer.view = std::move(moved);
        StoreRegionText(writer.view.Data(), text);
        StoreReadyFlag(writer.view.Data(), 1);
    } else {
        StoreRegionText(writer.view.Data(), text);
    }
    writer.lastStore = Clock::now();
    return 0;
}

std::int32_t CloseWriter() {
    if (writer.view.IsOpen()) {
        // Windows' sleep can wake a fraction of a millisecond early.
        const auto until = writer.lastStore + kLinger;
        while (Clock::now() < until) {
            std::this_thread::sleep_until(until);
        }
        StoreReadyFlag(writer.view.Data(), 0);
        writer.view.Close();
    }
    return 0;
}

std::int32_t OpenReader() {
    if (!reader.view.IsOpen()) {
        reader.view = SharedMemory::Open(regionName.c_str(), kRegionSize, SharedMemoryAccess::ReadOnly);
        if (!reader.view.IsOpen()) {
            return -1;
        }
        reader.lastNameCheck = nameCheckClock();
    }
    return IsWriterReady();
}

std::int32_t ReadText(char* destination) {
    if (!reader.view.IsOpen() || destination == nullptr) {
        return -1;
    }
    // Also while a writer is attached: one killed with readyFlag set, whose
    // name was then removed or replaced, would hold us on its object.
    if (reader.NameLeadsElsewhere(regionName) && !LiveWriterHolds(reader.view)) {
        SharedMemory moved = SharedMemory::Open(regionName.c_str(), kRegionSize, SharedMemoryAccess::ReadOnly);
        if (moved.IsOpen()) {
            reader.view = std::move(moved);
        }
    }
    // The copy goes through a buffer of our own: should the object shrink
    // under it, the zero pages that take its place cut the text short, and
    // that cut text must not reach the caller.
    char copy[kMaxTextLength + 1];
    const ReadOutcome outcome = ReadRegionText(reader.view.Data(), copy);
    lastBusyTests = outcome.busyTests;
    if (outcome.status != 0 || reader.view.Lost()) {
        return -1;
    }
    std::memcpy(destination, copy, std::strlen(copy) + 1);
    return 0;
}

std::int32_t IsWriterReady() {
    return reader.view.IsOpen() && IsReadyFlagSet(reader.view.Data()) ? 0 : -1;
}

std::int32_t CloseReader() {
    reader.view.Close();
    return 0;
}

namespace Testing {

void SetRegionName(const char* name) { regionName = name; }

std::uint32_t LastBusyTests() { return lastBusyTests; }

void SetNameCheckClock(NameCheckClock now) { nameCheckClock = now != nullptr ? now : Clock::now; }

}  // namespace Testing

}  // namespace SharedTextChannel
