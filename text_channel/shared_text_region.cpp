#include "text_channel/shared_text_region.h"

#include <atomic>
#include <cstddef>

namespace SharedTextChannel {
namespace {

// The flags and the text are reached through std::atomic_ref: lock-free
// atomics are address-free, so their single-byte loads and stores and their
// ordering hold between processes mapping the same bytes, and the compiler may
// neither merge nor cache them. volatile would give the first but no ordering.
using SharedByte = std::atomic_ref<std::uint8_t>;
static_assert(SharedByte::is_always_lock_free);

// A read-only view is only ever loaded from; a byte load never writes.
SharedByte At(const std::uint8_t* region, std::size_t offset) {
    return SharedByte(const_cast<std::uint8_t&>(region[offset]));
}

bool IsBusy(const std::uint8_t* region, std::memory_order order) {
    return At(region, kBusyFlagOffset).load(order) != 0;
}

// One pass, byte by byte, so that a text that changes under the copy still
// leaves a terminator within kMaxTextLength + 1 bytes.
void CopyText(const std::uint8_t* region, char* destination) {
    for (std::uint32_t i = 0; i < kMaxTextLength; ++i) {
        const auto c = At(region, kTextOffset + i).load(std::memory_order_relaxed);
        destination[i] = static_cast<char>(c);
        if (c == 0) {
            return;
        }
    }
    destination[kMaxTextLength] = '\0';
}

bool StillHolds(const std::uint8_t* region, const char* copy) {
    for (std::uint32_t i = 0; i < kMaxTextLength; ++i) {
        const auto c = static_cast<char>(At(region, kTextOffset + i).load(std::memory_order_relaxed));
        if (c != copy[i]) {
            return false;
        }
        if (c == '\0') {
            return true;
        }
    }
    return true;
}

}  // namespace

bool IsReadyFlagSet(const std::uint8_t* region) {
    return At(region, kReadyFlagOffset).load(std::memory_order_acquire) != 0;
}

void StoreReadyFlag(std::uint8_t* region, std::uint8_t value) {
    At(region, kReadyFlagOffset).store(value, std::memory_order_release);
}

void StoreRegionText(std::uint8_t* region, const char* text) {
    At(region, kBusyFlagOffset).store(1, std::memory_order_relaxed);
    // busyFlag = 1 reaches the reader before any byte of the new text.
    std::atomic_thread_fence(std::memory_order_release);
    std::uint32_t length = 0;
    for (; length < kMaxTextLength && text[length] != '\0'; ++length) {
        At(region, kTextOffset + length).store(static_cast<std::uint8_t>(text[length]), std::memory_order_relaxed);
    }
    At(region, kTextOffset + length).store(0, std::memory_order_relaxed);
    At(region, kBusyFlagOffset).store(0, std::memory_order_release);
}

ReadOutcome ReadRegionText(const std::uint8_t* region, char* destination) {
    if (!IsReadyFlagSet(region)) {
        return {-1, 0};
    }
    // All tests of busyFlag in one read, the check after a copy included,
    // come out of one budget of kBusyTests.
    std::uint32_t tests = 0;
    for (;;) {
        bool idle = false;
        while (tests < kBusyTests && !idle) {
            ++tests;
            idle = !IsBusy(region, std::memory_order_acquire);
        }
        CopyText(region, destination);
        if (!idle || tests == kBusyTests) {
            return {0, tests};  // a writer stuck in a store: take what is there
        }
        // The copy is whole when no store has begun since busyFlag was seen
        // clear. busyFlag alone misses a store that began and ended during the
        // copy, so the region must also still hold what was copied.
        std::atomic_thread_fence(std::memory_order_acquire);
        ++tests;
        if (!IsBusy(region, std::memory_order_relaxed) && StillHolds(region, destination)) {
            return {0, tests};
        }
    }
}

}  // namespace SharedTextChannel
