// Heap allocations of the connection: none on the send path, all given back
// at disconnect, and failed ones handled. The counting allocator replaces the
// global allocation functions, so this runs as a program of its own.
#include <gtest/gtest.h>

#include <functional>

#include "core/hid/uart_bridge.h"
#include "tests/core/connection_rig.h"
#include "tests/fakes/counting_allocator.h"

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
    ASSERT_EQ(ZAVSendXbox360Input(&state), STATUS_OK);

    constexpr int kSends = 1000;
    int failed = 0;
    const std::size_t before = testing::AllocationCount();
    for (int i = 0; i < kSends; ++i) {
        state.digital[i % 17] = i & 1;
        state.axis[i % 4] = static_cast<std::int8_t>(i % 255 - 127);
        if (ZAVSendXbox360Input(&state) != STATUS_OK) ++failed;
    }
    const std::size_t made = testing::AllocationCount() - before;
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(made, 0u);
}

TEST_F(SendAllocations, DisconnectGivesBackWhatConnectTook) {
    const std::size_t before = testing::LiveAllocations();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    const Xbox360InputState state{};
    ASSERT_EQ(ZAVSendXbox360Input(&state), STATUS_OK);
    ZAVDisconnect();
    EXPECT_EQ(testing::LiveAllocations(), before);
}

// The echo buffer holds one read's payload: 63 bytes from each of the 32
// reports the driver queues.
TEST_F(SendAllocations, EchoBufferThatCannotBeHadFailsTheConnect) {
    testing::RefuseAllocationsOfSize(63 * 32);
    const std::int32_t status = ZAVConnect();
    testing::RefuseAllocationsOfSize(0);
    EXPECT_EQ(status, STATUS_ADAPTER_OPEN_FAILED);
    EXPECT_EQ(fake.OpenHandleCount(), 1u) << "held, as after any failure once the bridge is open";
    EXPECT_EQ(ZAVConnect(), STATUS_ADAPTER_OPEN_FAILED);
}

// A bridge whose open stalled on a buffer it could not get holds the device
// without that buffer; closing it must not touch the missing buffer.
TEST_F(SendAllocations, BridgeStalledOnItsBuffersClosesCleanly) {
    struct Case {
        const char* missing;
        std::size_t size;
        std::function<HidStatus(UartBridge&)> use;  // needs the missing buffer
    };
    const Case cases[] = {
        {"feature", 9, [](UartBridge& b) { std::uint8_t state = 0; return b.GetState(&state); }},
        {"write", 64, [](UartBridge& b) { const std::uint8_t data[6] = {}; return b.WriteData(data, 6, nullptr); }},
        {"read", 64 * 32,
         [](UartBridge& b) {
             std::uint8_t destination[63 * 32];
             std::uint16_t count = 0;
             return b.ReadData(destination, sizeof destination, &count);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        UartBridge bridge;
        testing::RefuseAllocationsOfSize(c.size);
        const HidStatus opened = bridge.Open();
        testing::RefuseAllocationsOfSize(0);
        ASSERT_EQ(opened, HID_TIMEOUT);
        ASSERT_TRUE(bridge.IsOpen());
        EXPECT_EQ(c.use(bridge), HID_TIMEOUT);
        bridge.Close();
        EXPECT_FALSE(bridge.IsOpen());
        EXPECT_EQ(fake.OpenHandleCount(), 0u);
    }
}

}  // namespace
}  // namespace zav
