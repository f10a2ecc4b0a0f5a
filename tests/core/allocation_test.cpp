// Heap allocations of the connection: none on the send path, all given back
// at disconnect, and failed ones handled. The counting allocator replaces the
// global allocation functions, so this runs as a program of its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// A failed send makes the next one discard what is queued first; that too
// takes nothing from the heap.
TEST_F(SendAllocations, NoneWhenSendsFailAndTheNextDiscardsFirst) {
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    Xbox360InputState state{};
    constexpr int kSends = 100;
    int failed = 0;
    const std::size_t before = testing::AllocationCount();
    for (int i = 0; i < kSends; ++i) {
        if (i % 2 == 0) {
            Model().Options().corruptEchoByte = 0;
        } else {
            Model().Options().corruptEchoByte.reset();
        }
        state.digital[i % 17] = i & 1;
        if (ZAVSendXbox360Input(&state) != STATUS_OK) ++failed;
    }
    const std::size_t made = testing::AllocationCount() - before;
    EXPECT_EQ(failed, kSends / 2);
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

// The interface walk builds each path on the heap. Running out of memory
// there ends the walk as a failed lookup does: what was found before it
// counts, nothing after it is looked at, and nothing is thrown through the
// export.
TEST(WalkAllocations, NoMemoryForAPathEndsTheWalk) {
    // Long enough to live on the heap: (40 + 1) UTF-16 units.
    const std::u16string longPath(40, u'p');
    constexpr std::size_t kLongPathBytes = 41 * sizeof(char16_t);
    struct Interface {
        std::u16string path;
        bool adapter;
    };
    struct Case {
        const char* name;
        std::vector<Interface> interfaces;  // in enumeration order
        std::int32_t status;
        std::size_t lookups;
    };
    const Case cases[] = {
        {"the adapter's own path", {{longPath, true}}, STATUS_ADAPTER_NOT_FOUND, 1},
        {"a path before the adapter's", {{longPath, false}, {u"adapter", true}}, STATUS_ADAPTER_NOT_FOUND, 1},
        {"a path after the adapter's", {{u"adapter", true}, {longPath, false}}, STATUS_OK, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        rig.fake.SetRecording(false);
        for (const Interface& interface : c.interfaces) {
            rig.fake.AddInterface(interface.adapter ? testing::ModelAdapterInterface(interface.path, rig.device)
                                                    : testing::FakeInterface::Other(interface.path));
        }
        testing::RefuseAllocationsOfSize(kLongPathBytes);
        const std::int32_t status = ZAVConnect();
        testing::RefuseAllocationsOfSize(0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(rig.fake.CallCount(testing::FakeOp::GetInterfacePath), c.lookups);
        EXPECT_EQ(rig.fake.OpenHandleCount(), c.status == STATUS_OK ? 1u : 0u);
    }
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
