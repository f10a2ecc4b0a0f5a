/*
 * Finds the adapter among the HID interfaces, holds one open handle to it and moves reports
 * through the platform layer. The device count, the serial number lookup and Open share one walk,
 * which opens the interface paths in turn and closes each adapter handle its visitor does not
 * keep. Open records the report lengths and the input queue depth, and reads and writes check
 * their sizes against these. ReadInput and WriteOutput run as overlapped transfers bounded by the
 * time-outs from SetTimeouts; the other report calls go straight to the platform and do not use
 * those time-outs.
 */
#include "core/hid/hid_device.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace zav {

using platform::Handle;
using platform::Hid;
using platform::HidPlatform;
using platform::InterfaceLookup;
using platform::IsValidHandle;

namespace {

constexpr std::uint32_t kNtPlatform = 2;
constexpr std::uint16_t kNt50InputBuffers = 200;
constexpr std::uint16_t kNt51InputBuffers = 512;
constexpr std::uint16_t kMaxReportRequestDefault = 32;

enum class PathStep { Copied, Skipped, End };

// The walk and the open build paths and device records on the heap. Running
// out of memory there fails that one step, as any other failure of it does,
// instead of throwing through the exports.
template <typename Result, typename Call>
Result OrOnNoMemory(Result failure, Call call) {
    // Only bad_alloc becomes the failure value; any other exception still propagates.
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return failure;
    }
}

// One step of the interface walk. A path that does not fit the buffer is
// skipped rather than cut: a cut path would name another device or none.
PathStep ReadDevicePath(std::uint32_t index, char16_t (&path)[kDevicePathUnits]) {
    // Bounds the walk even if lookups keep succeeding.
    if (index >= kMaxInterfaceIndex) return PathStep::End;
    std::u16string found;
    const InterfaceLookup lookup =
        OrOnNoMemory(InterfaceLookup::Failed, [&] { return Hid().GetInterfacePath(index, found); });
    // A failed lookup, running out of memory included, ends the walk just as a missing index does.
    if (lookup != InterfaceLookup::Found) return PathStep::End;
    // The buffer has 260 units with the NUL, so a path of 259 units is copied and one of 260 is
    // skipped.
    if (found.size() >= kDevicePathUnits) return PathStep::Skipped;
    std::copy(found.begin(), found.end(), path);
    path[found.size()] = u'\0';
    return PathStep::Copied;
}

// Walks every interface to the end and offers each adapter that opens to
// `visit`, which returns true when it keeps the handle; all others are closed.
template <typename Visit>
void ForEachAdapter(Visit visit) {
    char16_t path[kDevicePathUnits];
    for (std::uint32_t index = 0;; ++index) {
        const PathStep step = ReadDevicePath(index, path);
        if (step == PathStep::End) return;
        if (step == PathStep::Skipped) continue;
        const Handle handle = HidDevice::OpenAdapterPath(path);
        // The visitor owns the handle only if it returns true. The short circuit keeps an invalid
        // handle away from both the visitor and the close.
        if (IsValidHandle(handle) && !visit(handle)) Hid().CloseDevice(handle);
    }
}

// The event of one transfer, closed when the transfer's call ends.
class TransferEvent {
public:
    explicit TransferEvent(HidPlatform& hid) : hid_(hid), event_(hid.CreateTransferEvent()) {}
    ~TransferEvent() {
        if (event_ != 0) hid_.CloseTransferEvent(event_);
    }
    // A copy would close the same event a second time.
    TransferEvent(const TransferEvent&) = delete;
    TransferEvent& operator=(const TransferEvent&) = delete;
    platform::Event Get() const { return event_; }

private:
    HidPlatform& hid_;
    platform::Event event_;
};

// Starts a transfer with `start` and waits for it at most `timeout` ms. A
// transfer given up on is cancelled and then waited for, so that the platform
// no longer touches the record, the event or the caller's buffer once this
// returns.
template <typename Start>
HidStatus OverlappedTransfer(Handle handle, std::uint32_t timeout, std::uint32_t& moved, Start start) {
    HidPlatform& hid = Hid();
    // Closed at each return below, by which time the transfer has completed, failed to start or
    // been waited out.
    TransferEvent event(hid);
    platform::Transfer transfer;
    transfer.event = event.Get();
    std::uint32_t count = 0;
    switch (start(hid, transfer, count)) {
    case platform::TransferStart::Completed:
        moved = count;
        return HID_OK;
    case platform::TransferStart::Failed:
        return HID_IO_FAILED;
    case platform::TransferStart::Pending:
        break;
    }
    const platform::WaitResult wait = hid.WaitForTransfer(transfer, timeout);
    if (wait == platform::WaitResult::Signalled) {
        moved = hid.GetTransferResult(handle, transfer, false);
        return HID_OK;
    }
    hid.CancelIo(handle);
    // Waits for the cancelled transfer to settle. The count is dropped, so a transfer that
    // finished just before the cancel is still reported as a failure although its bytes moved.
    hid.GetTransferResult(handle, transfer, true);
    return wait == platform::WaitResult::TimedOut ? HID_TIMEOUT : HID_IO_FAILED;
}

void ClearAfterReportId(std::uint8_t* buffer, std::uint32_t length) {
    // Byte 0 keeps the report ID that says which report is asked for. The test also stops length -
    // 1 from wrapping when length is 0.
    if (length > 1) std::memset(buffer + 1, 0, length - 1);
}

}  // namespace

// A path too long for the buffer and the end of the interfaces both give false.
bool HidDevice::GetDevicePath(std::uint32_t index, char16_t (&path)[kDevicePathUnits]) {
    return ReadDevicePath(index, path) == PathStep::Copied;
}

// Returns an open handle that the caller must close, or kInvalidHandle. The IDs are read through a
// handle, so a device that is not the adapter is opened briefly and closed again.
Handle HidDevice::OpenAdapterPath(const char16_t* path) {
    HidPlatform& hid = Hid();
    const Handle handle = OrOnNoMemory(platform::kInvalidHandle, [&] { return hid.OpenDevice(path); });
    if (!IsValidHandle(handle)) return platform::kInvalidHandle;
    platform::HidAttributes attributes;
    if (hid.GetAttributes(handle, attributes) && attributes.vendorId == kAdapterVendorId &&
        attributes.productId == kAdapterProductId) {
        return handle;
    }
    hid.CloseDevice(handle);
    return platform::kInvalidHandle;
}

// Counts the adapters that could be opened, so one that is present but refuses to open is left
// out.
std::uint32_t HidDevice::GetDeviceCount() {
    std::uint32_t count = 0;
    ForEachAdapter([&count](Handle) {
        ++count;
        return false;
    });
    return count;
}

// `serial` must have room for kSerialNumberBytes. `index` counts the adapters that open, in walk
// order, and not the interfaces: with adapters at interfaces 2 and 5, index 1 means the one at 5.
// An index past the last adapter and a string that cannot be read both give HID_NOT_FOUND.
HidStatus HidDevice::GetSerialNumber(std::uint32_t index, void* serial) {
    HidStatus result = HID_NOT_FOUND;
    std::uint32_t adapter = 0;
    ForEachAdapter([&](Handle handle) {
        if (adapter == index && Hid().GetSerialNumberString(handle, serial, kSerialNumberBytes)) {
            result = HID_OK;
        }
        ++adapter;
        return false;
    });
    return result;
}

HidDevice::HidDevice() : readTimeout(kNoTimeout), writeTimeout(kNoTimeout) { ResetState(); }

HidDevice::~HidDevice() {
    if (opened == 0) return;
    if (IsValidHandle(handle)) Hid().CloseDevice(handle);
    ResetState();
}

// Forgets the handle without closing it, so an open one must be closed first. The time-outs are
// left alone, which lets values set before Open apply after it.
void HidDevice::ResetState() {
    handle = platform::kInvalidHandle;
    opened = 0;
    inputReportLength = 0;
    outputReportLength = 0;
    featureReportLength = 0;
    const platform::OsVersion version = Hid().GetOsVersion();
    inputBufferCount = 0;
    // Major version 5 starts from a preset depth, 200 for minor version 0 and 512 for the others.
    // Elsewhere the depth stays 0, which makes Open ask the driver for it.
    if (version.platformId == kNtPlatform && version.majorVersion == 5) {
        inputBufferCount = version.minorVersion == 0 ? kNt50InputBuffers : kNt51InputBuffers;
    }
}

// Keeps the first adapter that opens. `requested` is the input queue depth to set, and it is used
// only when ResetState has preset a depth and it is not 0; otherwise the driver's own depth is
// read.
HidStatus HidDevice::Open(std::uint16_t requested) {
    if (opened != 0) return HID_ALREADY_OPEN;
    char16_t first[kDevicePathUnits];
    // A first path that is merely too long is not the end, so the walk still runs for the
    // interfaces after it.
    if (ReadDevicePath(0, first) == PathStep::End) return HID_NOT_FOUND;

    ForEachAdapter([this, requested](Handle adapter) {
        // The walk goes on after the first adapter is taken, so later ones are turned down here
        // and closed by the walk.
        if (opened != 0) return false;
        opened = 1;
        handle = adapter;
        HidPlatform& hid = Hid();
        platform::HidCaps caps;
        // An adapter whose capabilities cannot be read is kept open with report lengths of 0, and
        // the bridge's first feature report then fails its length check.
        if (!hid.GetCaps(handle, caps)) return true;
        if (caps.inputReportByteLength != 0) inputReportLength = caps.inputReportByteLength;
        if (caps.outputReportByteLength != 0) outputReportLength = caps.outputReportByteLength;
        if (caps.featureReportByteLength != 0) featureReportLength = caps.featureReportByteLength;
        if (inputBufferCount != 0 && requested != 0) {
            inputBufferCount = std::max(inputBufferCount, requested);
            hid.SetNumInputBuffers(handle, requested);
        } else if (std::uint32_t depth = 0; hid.GetNumInputBuffers(handle, depth)) {
            // Capped because a plain cast would turn a depth of 65536 into 0, which means "not
            // known" here.
            inputBufferCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(depth, 0xFFFF));
        }
        return true;
    });
    return opened != 0 ? HID_OK : HID_NOT_FOUND;
}

HidStatus HidDevice::Close() {
    if (opened == 0) return HID_NOT_OPEN;
    // Taken before ResetState overwrites the handle. The state is reset even when the handle was
    // invalid, so a second Close gives HID_NOT_OPEN.
    const bool valid = IsValidHandle(handle);
    if (valid) Hid().CloseDevice(handle);
    ResetState();
    return valid ? HID_OK : HID_BAD_HANDLE;
}

// More than a query: a device marked open whose handle is invalid is reset to closed here, which
// also zeroes its report lengths.
bool HidDevice::IsOpen() {
    if (opened == 0) return false;
    if (!IsValidHandle(handle)) {
        ResetState();
        return false;
    }
    return true;
}

HidStatus HidDevice::ReadInput(std::uint8_t* buffer, std::uint32_t bufferLength, std::uint16_t reportCount,
                               std::uint32_t& bytesRead) {
    // With 64-byte reports and a reportCount of 32 this is 2048 bytes. A larger buffer is accepted
    // and cleared whole, but only these bytes are requested.
    const std::uint32_t wanted = std::uint32_t{inputReportLength} * reportCount;
    if (bufferLength < wanted || reportCount > inputBufferCount) return HID_BAD_BUFFER_SIZE;
    if (bufferLength != 0) std::memset(buffer, 0, bufferLength);
    if (!IsOpen()) return HID_NOT_OPEN;
    return OverlappedTransfer(handle, readTimeout, bytesRead,
                              [&](HidPlatform& hid, platform::Transfer& transfer, std::uint32_t& count) {
                                  return hid.StartRead(handle, buffer, wanted, transfer, count);
                              });
}

// Nothing is padded here: `length` may be below the report length and goes out as given, so a
// caller that needs full reports pads them itself, as the bridge does.
HidStatus HidDevice::WriteOutput(const std::uint8_t* buffer, std::uint32_t length) {
    if (length > outputReportLength) return HID_BAD_BUFFER_SIZE;
    if (!IsOpen()) return HID_NOT_OPEN;
    std::uint32_t written = 0;
    return OverlappedTransfer(handle, writeTimeout, written,
                              [&](HidPlatform& hid, platform::Transfer& transfer, std::uint32_t& count) {
                                  return hid.StartWrite(handle, buffer, length, transfer, count);
                              });
}

// Byte 0 must hold the report ID on entry; the rest of the buffer is cleared before the request.
HidStatus HidDevice::GetFeature(std::uint8_t* buffer, std::uint32_t length) {
    if (opened == 0) return HID_NOT_OPEN;
    ClearAfterReportId(buffer, length);
    return Hid().GetFeature(handle, buffer, length) ? HID_OK : HID_IO_FAILED;
}

HidStatus HidDevice::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    if (opened == 0) return HID_NOT_OPEN;
    return Hid().SetFeature(handle, buffer, length) ? HID_OK : HID_IO_FAILED;
}

HidStatus HidDevice::GetInputReport(std::uint8_t* buffer, std::uint32_t length) {
    if (length < inputReportLength) return HID_BAD_BUFFER_SIZE;
    ClearAfterReportId(buffer, length);
    if (!IsOpen()) return HID_NOT_OPEN;
    // The buffer may be longer than a report, but exactly one report's length is asked for.
    return Hid().GetInputReport(handle, buffer, inputReportLength) ? HID_OK : HID_IO_FAILED;
}

HidStatus HidDevice::SetOutputReport(const std::uint8_t* buffer, std::uint32_t length) {
    if (!IsOpen()) return HID_NOT_OPEN;
    return Hid().SetOutputReport(handle, buffer, length) ? HID_OK : HID_IO_FAILED;
}

bool HidDevice::FlushQueue() { return Hid().FlushQueue(handle); }

// Applies to transfers started afterwards. A read time-out of 0 gives up at once on a pending
// read, which is how the connection drains queued input.
void HidDevice::SetTimeouts(std::uint32_t read, std::uint32_t write) {
    readTimeout = read;
    writeTimeout = write;
}

void HidDevice::GetTimeouts(std::uint32_t& read, std::uint32_t& write) const {
    read = readTimeout;
    write = writeTimeout;
}

// The bridge sizes both its read buffer and each read by this value, so it must not change while
// the device is open.
std::uint16_t HidDevice::GetMaxReportRequest() const {
    return inputBufferCount != 0 ? inputBufferCount : kMaxReportRequestDefault;
}

}  // namespace zav
