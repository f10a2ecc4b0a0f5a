// Counts heap allocations across sends. This program replaces the global
// allocation functions, so it runs apart from the other tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/core/connection_rig.h"

namespace {

std::size_t allocations = 0;
std::size_t live = 0;
// Compared with the size exactly as requested. A matching request makes the throwing forms throw
// std::bad_alloc and the nothrow forms return null.
std::size_t refusedSize = 0;  // 0: refuse nothing

void* Allocate(std::size_t size) {
    if (refusedSize != 0 && size == refusedSize) return nullptr;
    // malloc(0) may return null, which operator new would take for exhaustion and throw, so an
    // empty request asks for one byte.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++allocations;
        ++live;
    }
    return block;
}

void Release(void* block) {
    // Deleting null is legal and was never counted. Without this return, live, being unsigned,
    // could wrap below zero.
    if (block == nullptr) return;
    --live;
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

namespace zav {
namespace {

class SendAllocations : public ::testing::Test, public ConnectionRig {
protected:
    SendAllocations() {
        fake.SetRecording(false);
        AddAdapter();
    }
};

TEST_F(SendAllocations, NoneAcrossABatchOfSends) {
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    Xbox360InputState state{};
    // One send goes before the count starts, so anything allocated once on first use stays out of
    // it.
    ASSERT_EQ(ZAVSendXbox360Input(&state), STATUS_OK);

    constexpr int kSends = 1000;
    int failed = 0;
    const std::size_t before = allocations;
    for (int i = 0; i < kSends; ++i) {
        // Since 17 is odd, a slot gets the other value on its next turn: slot 0 is 0 at i = 0 and
        // 1 at i = 17. The axis values run from -127 to 127.
        state.digital[i % 17] = i & 1;
        state.axis[i % 4] = static_cast<std::int8_t>(i % 255 - 127);
        if (ZAVSendXbox360Input(&state) != STATUS_OK) ++failed;
    }
    // Read before the expectations, because a failing one allocates its message through the same
    // operators.
    const std::size_t made = allocations - before;
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(made, 0u);
}

TEST_F(SendAllocations, DisconnectGivesBackWhatConnectTook) {
    const std::size_t before = live;
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    const Xbox360InputState state{};
    ASSERT_EQ(ZAVSendXbox360Input(&state), STATUS_OK);
    ZAVDisconnect();
    EXPECT_EQ(live, before);
}

// The echo buffer holds one read's payload: 63 bytes from each of the 32
// reports the driver queues.
TEST_F(SendAllocations, EchoBufferThatCannotBeHadFailsTheConnect) {
    refusedSize = 63 * 32;
    const std::int32_t status = ZAVConnect();
    // Lifted before any expectation runs, so that only the connect meets the refusal.
    refusedSize = 0;
    EXPECT_EQ(status, STATUS_ADAPTER_OPEN_FAILED);
    EXPECT_EQ(fake.OpenHandleCount(), 1u) << "held, as after any failure once the bridge is open";
    // The refusal is off by now, so this second failure does not come from the allocator.
    EXPECT_EQ(ZAVConnect(), STATUS_ADAPTER_OPEN_FAILED);
}

}  // namespace
}  // namespace zav
