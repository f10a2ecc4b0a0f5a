#include "text_channel/shared_text_channel.h"

#include <chrono>
#include <cstring>
#include <string>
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
// on a new one; the endpoint follows them there.
constexpr auto kNameCheckInterval = std::chrono::milliseconds(100);

// One endpoint: its view and when it last looked at the name.
struct Endpoint {
    SharedMemory view;
    Clock::time_point lastNameCheck{};

    // A view of the object that the name leads to now, when that is no longer
    // the object of `view`; a closed one when it still is, when the open
    // fails (the old view is kept, to be tried again later), or when the last
    // look was less than kNameCheckInterval ago.
    SharedMemory OpenWhereNameLeads(SharedMemoryAccess access, const std::string& name) {
        const auto now = Clock::now();
        if (now - lastNameCheck < kNameCheckInterval) {
            return {};
        }
        lastNameCheck = now;
        if (view.IsNamedBy(name.c_str())) {
            return {};
        }
        return SharedMemory::Open(name.c_str(), kRegionSize, access);
    }
};

std::string regionName = kRegionName;
constinit Endpoint writer;
constinit Endpoint reader;
std::uint32_t lastBusyTests = 0;

}  // namespace

std::int32_t OpenWriter() {
    if (!writer.view.IsOpen()) {
        writer.view = SharedMemory::Open(regionName.c_str(), kRegionSize, SharedMemoryAccess::ReadWrite);
        if (!writer.view.IsOpen()) {
            return -1;
        }
        writer.lastNameCheck = Clock::now();
    }
    StoreReadyFlag(writer.view.Data(), 1);
    return 0;
}

std::int32_t WriteText(const char* text) {
    if (!writer.view.IsOpen() || text == nullptr) {
        return -1;
    }
    SharedMemory moved = writer.OpenWhereNameLeads(SharedMemoryAccess::ReadWrite, regionName);
    if (moved.IsOpen()) {
        // Readers still on the old object see its writer leave, and look again.
        StoreReadyFlag(writer.view.Data(), 0);
        writer.view = std::move(moved);
        StoreReadyFlag(writer.view.Data(), 1);
    }
    StoreRegionText(writer.view.Data(), text);
    return 0;
}

std::int32_t CloseWriter() {
    if (writer.view.IsOpen()) {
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
        reader.lastNameCheck = Clock::now();
    }
    return IsWriterReady();
}

std::int32_t ReadText(char* destination) {
    if (!reader.view.IsOpen() || destination == nullptr) {
        return -1;
    }
    // The copy goes through a buffer of our own: should the object shrink
    // under it, the zero pages that take its place cut the text short, and
    // that cut text must not reach the caller.
    char copy[kMaxTextLength + 1];
    const ReadOutcome outcome = ReadRegionText(reader.view.Data(), copy);
    lastBusyTests = outcome.busyTests;
    if (outcome.status != 0 || reader.view.Lost()) {
        // Only with no writer attached, so that a read of an attached
        // writer's text makes no system call.
        SharedMemory moved = reader.OpenWhereNameLeads(SharedMemoryAccess::ReadOnly, regionName);
        if (moved.IsOpen()) {
            reader.view = std::move(moved);
        }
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

}  // namespace Testing

}  // namespace SharedTextChannel
