#include "core/connection.h"

#include <algorithm>
#include <memory>
#include <new>

#include "core/earlier_frames.h"
#include "core/hid/uart_bridge.h"
#include "platform/hid/hid_platform.h"
#include "zavcore.h"

namespace zav {
namespace {

// Every wait for the adapter is bounded, so that a silent adapter ends a call
// with a failure instead of a hang. At 115200 baud a six-byte frame takes
// about 0.5 ms each way, USB polls every 1 ms, and a write-to-echo round trip
// was measured at 0.15-0.37 ms (6 ms at worst): 200 ms for a read and 100 ms
// for a write leave more than an order of magnitude of room.
constexpr std::uint32_t kReadTimeoutMs = 200;
constexpr std::uint32_t kWriteTimeoutMs = 100;
// The neutral frame comes once the adapter has let its console side out of
// reset, which may take longer than an echo, and a slow host (wine on a
// loaded machine) was seen to miss it at 200 ms. A connect that fails here
// leaves the adapter held until the library is unloaded, so it may wait
// longer than a send, which must fail fast to keep the caller's loop going.
constexpr std::uint32_t kNeutralFrameTimeoutMs = 1000;

// After a failed send, reads that do not wait take what is queued before the
// next frame goes out. Reads rather than HidDevice::FlushQueue: wine's HID
// stack does not implement the flush, and a read discards exactly what the
// echo check would have read. One read takes every report the driver holds,
// so the second normally finds nothing; the bound keeps an adapter that
// never stops sending from holding the send.
constexpr int kMaxDiscardReads = 4;

// A read may succeed with only reports that carry no data; this many such
// reads in one echo check count as the echo not arriving.
constexpr int kMaxEmptyEchoReads = 16;

constexpr std::uint32_t kSetUpWaitMs = 50;
constexpr std::array<std::uint8_t, 4> kSetUpReportI = {0, 0, 0, 0};
constexpr LineConfig kLineConfig = {115200, {0, 0, 8, 0}};

UartBridge bridge;
std::unique_ptr<std::uint8_t[]> echoBuffer;
std::uint32_t echoBufferLength = 0;
// The last send failed: its echo may still come, or what is left of it, and
// must not be compared with the next frame.
bool echoOutOfStep = false;
// Frames written since the last echo that can only have been a send's own:
// their echoes may still come, ahead of the next frame's.
EarlierFrames earlierFrames;

void DiscardQueuedInput() {
    bridge.device.SetTimeouts(0, kWriteTimeoutMs);
    std::uint16_t count = 0;
    for (int reads = 0; reads < kMaxDiscardReads; ++reads) {
        if (bridge.ReadData(echoBuffer.get(), echoBufferLength, &count) != HID_OK) break;
    }
    bridge.device.SetTimeouts(kReadTimeoutMs, kWriteTimeoutMs);
}

}  // namespace

std::int32_t ConnectSteps() {
    bridge.device.SetTimeouts(kReadTimeoutMs, kWriteTimeoutMs);
    const HidStatus opened = bridge.Open();
    if (opened != HID_OK) {
        // "Already open" is how the bridge says that no adapter could be opened.
        return opened == HID_ALREADY_OPEN ? STATUS_ADAPTER_NOT_FOUND : STATUS_ADAPTER_OPEN_FAILED;
    }

    bridge.SetReportI(&kSetUpReportI);
    bridge.Enable();
    bridge.SetLineConfig(&kLineConfig);
    platform::Hid().Sleep(kSetUpWaitMs);
    // The console side is held in reset, then let run: it announces itself
    // with the neutral frame.
    bridge.SetReportK(static_cast<std::uint8_t>(~kConsoleRunBit));
    platform::Hid().Sleep(kSetUpWaitMs);
    bridge.device.FlushQueue();
    bridge.SetReportK(kConsoleRunBit);
    if (!bridge.IsEnabled()) return STATUS_ADAPTER_NOT_READY;

    echoBufferLength = bridge.ReadCapacity();
    echoBuffer.reset(new (std::nothrow) std::uint8_t[echoBufferLength]());
    // No status of its own: like a failed buffer allocation while the bridge
    // opens, this is a failure to open the adapter for use.
    if (!echoBuffer) return STATUS_ADAPTER_OPEN_FAILED;

    bridge.device.SetTimeouts(kNeutralFrameTimeoutMs, kWriteTimeoutMs);
    const std::int32_t status = CheckEcho(NeutralWireFrame.data());
    bridge.device.SetTimeouts(kReadTimeoutMs, kWriteTimeoutMs);
    return status;
}

void DisconnectSteps() {
    bridge.Close();
    echoBuffer.reset();
    echoBufferLength = 0;
    echoOutOfStep = false;
    earlierFrames.Clear();
}

std::int32_t SendControllerFrame(const ControllerFrame& frame) {
    if (echoOutOfStep) DiscardQueuedInput();
    const ControllerFrame wire = ToWireForm(frame);
    std::uint32_t written = 0;
    if (bridge.WriteData(wire.data(), static_cast<std::uint32_t>(wire.size()), &written) != HID_OK ||
        written != wire.size()) {
        // A write given up on may still reach the adapter, which then echoes it.
        echoOutOfStep = true;
        earlierFrames.Add(wire);
        return STATUS_SEND_FAILED;
    }
    const std::int32_t status = CheckEcho(wire.data());
    echoOutOfStep = status != STATUS_OK;
    if (status == STATUS_OK) {
        earlierFrames.Confirmed(wire);
    } else {
        earlierFrames.Add(wire);
    }
    return status;
}

std::int32_t CheckEcho(const std::uint8_t* expected) {
    constexpr std::uint32_t kFrameLength = NeutralWireFrame.size();
    // The bytes of the six-byte unit being read; whole units that are the
    // echo of an earlier frame are passed over.
    ControllerFrame unit{};
    std::uint32_t matched = 0;
    int emptyReads = 0;
    while (true) {
        std::uint16_t count = 0;
        if (bridge.ReadData(echoBuffer.get(), echoBufferLength, &count) != HID_OK) {
            return STATUS_ECHO_READ_FAILED;
        }
        for (std::uint32_t j = 0; j < count; ++j) {
            if (matched == kFrameLength) {
                // More in the same read after a whole echo of this frame: it
                // was an earlier identical frame's, or the adapter sent more
                // than a frame.
                const std::size_t earlier = earlierFrames.FindOldest(unit.data(), kFrameLength);
                if (earlier == EarlierFrames::kNone) return STATUS_ECHO_MISMATCH;
                earlierFrames.ForgetThrough(earlier);
                matched = 0;
            }
            unit[matched++] = echoBuffer[j];
            const bool own = std::equal(unit.begin(), unit.begin() + matched, expected);
            if (!own && earlierFrames.FindOldest(unit.data(), matched) == EarlierFrames::kNone) {
                return STATUS_ECHO_MISMATCH;
            }
            if (matched == kFrameLength && !own) {
                earlierFrames.ForgetThrough(earlierFrames.FindOldest(unit.data(), kFrameLength));
                matched = 0;
            }
        }
        if (matched == kFrameLength) return STATUS_OK;
        if (count == 0 && ++emptyReads >= kMaxEmptyEchoReads) return STATUS_ECHO_READ_FAILED;
    }
}

void ReloadConnectionForTesting() {
    echoBuffer.reset();
    echoBufferLength = 0;
    echoOutOfStep = false;
    std::destroy_at(&bridge);
    std::construct_at(&bridge);
}

}  // namespace zav
