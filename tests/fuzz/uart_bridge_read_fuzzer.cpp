// Whatever input reports a device hands back, read by the bridge: any report
// length and queue depth the device states, any bytes, reads cut anywhere.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/hid/uart_bridge.h"
#include "tests/fakes/fake_hid_platform.h"
#include "tests/fakes/model_device.h"

namespace {

using zav::testing::TransferOutcome;

// Input layout: report length, driver queue depth, how each read completes
// (one bit per read), number of reads 1..4; the rest is split into the reads.
constexpr std::size_t kHeader = 4;
constexpr std::size_t kMaxReads = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    zav::testing::FakeHidPlatform fake;
    zav::platform::ScopedHidPlatform scoped(fake);
    zav::testing::FakeInterface adapter = zav::testing::ModelAdapterInterface(
        u"adapter", std::make_shared<zav::testing::ModelDevice>());
    adapter.caps.inputReportByteLength = data[0];
    adapter.driverQueueDepth = data[1] % 64u;
    fake.AddInterface(std::move(adapter));
    fake.SetRecording(false);

    zav::UartBridge bridge;
    if (bridge.Open() != zav::HID_OK) return 0;

    const std::size_t reads = data[3] % kMaxReads + 1;
    const std::size_t share = (size - kHeader) / reads;
    for (std::size_t r = 0; r < reads; ++r) {
        const std::uint8_t* begin = data + kHeader + r * share;
        const std::uint8_t* end = r + 1 == reads ? data + size : begin + share;
        const TransferOutcome outcome =
            (data[2] >> r) & 1 ? TransferOutcome::PendingThenFinish : TransferOutcome::CompleteAtOnce;
        fake.ScriptRead({outcome, std::vector<std::uint8_t>(begin, end)});
    }

    // Exactly the room the bridge says one read needs, so the sanitizer sees
    // any write past it.
    const std::uint32_t capacity = bridge.ReadCapacity();
    const auto destination = std::make_unique<std::uint8_t[]>(capacity + std::size_t{capacity == 0});
    for (std::size_t r = 0; r < reads; ++r) {
        std::uint16_t count = 0;
        if (bridge.ReadData(destination.get(), capacity, &count) != zav::HID_OK) continue;
        if (count > capacity) __builtin_trap();  // more payload than it said a read can give
    }
    return 0;
}
