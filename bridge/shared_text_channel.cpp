/*
 * Passes text from a writer to a reader through a named shared memory region. Each role has its
 * own process-wide view, so one process can hold both. Opening the writer raises a ready flag and
 * closing it lowers the flag; reads and writes return -1 until their view is open.
 */
#include "bridge/shared_text_channel.h"

#include <string>

#include "bridge/shared_text_channel_testing.h"
#include "bridge/shared_text_region.h"
#include "platform/console/shared_memory.h"

namespace SharedTextChannel {
namespace {

using zav::platform::SharedMemory;
using zav::platform::SharedMemoryAccess;

std::string regionName = kRegionName;
constinit SharedMemory writingView;
constinit SharedMemory readingView;
std::uint32_t lastBusyTests = 0;

}  // namespace

std::int32_t OpenWriter() {
    if (!writingView.IsOpen()) {
        writingView = SharedMemory::Open(regionName.c_str(), kRegionSize, SharedMemoryAccess::ReadWrite);
        if (!writingView.IsOpen()) {
            return -1;
        }
    }
    StoreReadyFlag(writingView.Data(), 1);
    return 0;
}

std::int32_t WriteText(const char* text) {
    if (!writingView.IsOpen() || text == nullptr) {
        return -1;
    }
    StoreRegionText(writingView.Data(), text);
    return 0;
}

std::int32_t CloseWriter() {
    if (writingView.IsOpen()) {
        // The flag is lowered while the region is still mapped, since the store goes through the
        // view that Close gives up.
        StoreReadyFlag(writingView.Data(), 0);
        writingView.Close();
    }
    return 0;
}

std::int32_t OpenReader() {
    if (!readingView.IsOpen()) {
        readingView = SharedMemory::Open(regionName.c_str(), kRegionSize, SharedMemoryAccess::ReadOnly);
        if (!readingView.IsOpen()) {
            return -1;
        }
    }
    // With no writer ready this returns -1 but keeps the view open, so ReadText can be called
    // later without reopening.
    return IsWriterReady();
}

std::int32_t ReadText(char* destination) {
    if (!readingView.IsOpen() || destination == nullptr) {
        return -1;
    }
    const ReadOutcome outcome = ReadRegionText(readingView.Data(), destination);
    lastBusyTests = outcome.busyTests;
    return outcome.status;
}

std::int32_t IsWriterReady() {
    return readingView.IsOpen() && IsReadyFlagSet(readingView.Data()) ? 0 : -1;
}

std::int32_t CloseReader() {
    readingView.Close();
    return 0;
}

namespace Testing {

// Takes effect at the next open; a view already open stays on its old region.
void SetRegionName(const char* name) { regionName = name; }

std::uint32_t LastBusyTests() { return lastBusyTests; }

}  // namespace Testing

}  // namespace SharedTextChannel
