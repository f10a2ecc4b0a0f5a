/*
 * Runs the adapter's serial link over one HidDevice: feature reports control it, and data reports
 * carry the serial bytes. Open comes first, since it copies the report lengths and allocates the
 * three buffers that the later calls work in. The setters and getters go through SetReport and
 * GetReport, which share one feature buffer, so an answer is copied out before the next call
 * overwrites it. WriteData and ReadData pack and unpack the payload. Nothing here locks, so calls
 * must not overlap.
 */
#include "core/hid/uart_bridge.h"

#include <algorithm>
#include <new>

namespace zav {
namespace {

constexpr std::uint8_t kControlReport = 0x40;
constexpr std::uint8_t kActivateReport = 0x41;
constexpr std::uint8_t kStateReport = 0x42;
constexpr std::uint8_t kReportC = 0x43;
constexpr std::uint8_t kReportD = 0x44;
constexpr std::uint8_t kEnableReport = 0x45;
constexpr std::uint8_t kLineConfigReport = 0x46;
constexpr std::uint8_t kReportG = 0x47;
constexpr std::uint8_t kReportH = 0x48;
constexpr std::uint8_t kReportI = 0x49;
constexpr std::uint8_t kReportJ = 0x4A;
constexpr std::uint8_t kReportK = 0x4B;

// Lengths the feature reports are moved with, report ID byte included.
constexpr std::uint32_t kByteReportLength = 2;
constexpr std::uint32_t kReportKLength = 3;
constexpr std::uint32_t kFourByteReportLength = 5;
constexpr std::uint32_t kLineConfigLength = 9;

constexpr std::uint8_t kControlBackOut = 1;
constexpr std::uint8_t kControlOpenClose = 2;
constexpr std::uint8_t kStateIdle = 0;
constexpr std::uint8_t kStateActive = 1;

// The ID of a data report also gives its payload size, as 0x80 plus the number of bytes: 0x81
// carries 1 byte and 0xC0 carries 64.
constexpr std::uint8_t kFirstDataReport = 0x81;
constexpr std::uint8_t kLastDataReport = 0xC0;
constexpr std::uint8_t kDataReportBase = 0x80;

std::unique_ptr<std::uint8_t[]> AllocateZeroed(std::size_t length) {
    // Gives null instead of throwing when memory runs out, so the result must be tested. A length
    // of 0 still gives a non-null pointer.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[length]());
}

}  // namespace

UartBridge::UartBridge()
    : enabled(0), featureReportLength(0), outputReportLength(0), inputReportLength(0) {}

// Only closes the handle: unlike Close, it sends the adapter no control code.
UartBridge::~UartBridge() { CloseDevice(); }

std::uint32_t UartBridge::GetDeviceCount() { return HidDevice::GetDeviceCount(); }

HidStatus UartBridge::GetSerialNumber(std::uint32_t index, void* serial) {
    return HidDevice::GetSerialNumber(index, serial);
}

// Leaves the buffers, the copied lengths and the enabled flag as they are; Close clears the
// buffers and the flag itself.
void UartBridge::CloseDevice() {
    if (device.opened) device.Close();
}

void UartBridge::ReleaseBuffers() {
    featureBuffer.reset();
    writeBuffer.reset();
    readBuffer.reset();
}

// `length` counts the ID byte, so `data` must hold length - 1 bytes: a length of 2 takes one. A
// closed device, a missing buffer and a failed transfer all come back as HID_TIMEOUT; only a
// report too long for the device has a code of its own.
HidStatus UartBridge::SetReport(std::uint8_t id, std::uint32_t length, const std::uint8_t* data) {
    if (!device.opened) return HID_TIMEOUT;
    if (!featureBuffer) return HID_TIMEOUT;
    // A device whose feature reports are too short for this one cannot take it.
    if (length > featureReportLength) return HID_BAD_BUFFER_SIZE;
    // Wipes what the previous report left in the shared buffer.
    std::fill_n(featureBuffer.get(), featureReportLength, std::uint8_t{0});
    featureBuffer[0] = id;
    std::copy_n(data, length - 1, featureBuffer.get() + 1);
    return device.SetFeature(featureBuffer.get(), length) == HID_OK ? HID_OK : HID_TIMEOUT;
}

// On HID_OK the answer starts at featureBuffer[1] and lasts only until the next feature report, in
// either direction.
HidStatus UartBridge::GetReport(std::uint8_t id, std::uint32_t length) {
    if (!device.opened) return HID_TIMEOUT;
    if (!featureBuffer) return HID_TIMEOUT;
    if (length > featureReportLength) return HID_BAD_BUFFER_SIZE;
    std::fill_n(featureBuffer.get(), featureReportLength, std::uint8_t{0});
    featureBuffer[0] = id;
    return device.GetFeature(featureBuffer.get(), length) == HID_OK ? HID_OK : HID_TIMEOUT;
}

// `*value` is written only on success.
HidStatus UartBridge::GetByteReport(std::uint8_t id, std::uint8_t* value) {
    if (value == nullptr) return HID_BAD_ARGUMENT;
    const HidStatus status = GetReport(id, kByteReportLength);
    if (status != HID_OK) return status;
    *value = featureBuffer[1];
    return HID_OK;
}

HidStatus UartBridge::SetControl(std::uint8_t code) {
    if (code != kControlBackOut && code != kControlOpenClose) return HID_BAD_ARGUMENT;
    return SetReport(kControlReport, kByteReportLength, &code);
}

HidStatus UartBridge::GetState(std::uint8_t* state) { return GetByteReport(kStateReport, state); }
HidStatus UartBridge::GetReportC(std::uint8_t* value) { return GetByteReport(kReportC, value); }
HidStatus UartBridge::GetReportD(std::uint8_t* value) { return GetByteReport(kReportD, value); }
HidStatus UartBridge::GetReportJ(std::uint8_t* value) { return GetByteReport(kReportJ, value); }

HidStatus UartBridge::SendEnable(std::uint8_t on) {
    const HidStatus status = SetReport(kEnableReport, kByteReportLength, &on);
    // Changed only once the report was accepted, so after a failure Enable or Disable sends it
    // again instead of taking it as done.
    if (status == HID_OK) enabled = on;
    return status;
}

// Goes by the remembered flag and does not ask the adapter, so no report is sent when the flag
// already matches.
HidStatus UartBridge::Enable() { return enabled ? HID_OK : SendEnable(1); }

HidStatus UartBridge::Disable() { return enabled ? SendEnable(0) : HID_OK; }

HidStatus UartBridge::SetLineConfig(const LineConfig* config) {
    if (config == nullptr) return HID_BAD_ARGUMENT;
    std::array<std::uint8_t, kLineConfigLength - 1> data{};
    // Lowest byte first: 115200 is 0x0001C200 and goes out as 00 C2 01 00.
    for (std::size_t i = 0; i < 4; ++i) {
        data[i] = static_cast<std::uint8_t>(config->baudRate >> (8 * i));
    }
    std::copy(config->lineSettings.begin(), config->lineSettings.end(), data.begin() + 4);
    return SetReport(kLineConfigReport, kLineConfigLength, data.data());
}

HidStatus UartBridge::GetLineConfig(LineConfig* config) {
    if (config == nullptr) return HID_BAD_ARGUMENT;
    const HidStatus status = GetReport(kLineConfigReport, kLineConfigLength);
    if (status != HID_OK) return status;
    const std::uint8_t* bytes = featureBuffer.get();
    // Undoes the byte order of SetLineConfig, one place further on because byte 0 is the report
    // ID. The casts come before the shifts so that the top byte is not shifted into the sign bit
    // of an int.
    config->baudRate = static_cast<std::uint32_t>(bytes[1]) | static_cast<std::uint32_t>(bytes[2]) << 8 |
                       static_cast<std::uint32_t>(bytes[3]) << 16 |
                       static_cast<std::uint32_t>(bytes[4]) << 24;
    std::copy_n(bytes + 5, 4, config->lineSettings.begin());
    return HID_OK;
}

HidStatus UartBridge::GetReportG(std::array<std::uint16_t, 2>* values) {
    if (values == nullptr) return HID_BAD_ARGUMENT;
    const HidStatus status = GetReport(kReportG, kFourByteReportLength);
    if (status != HID_OK) return status;
    // These two values come high byte first, unlike the baud rate: bytes 01 02 give 0x0102.
    const std::uint8_t* bytes = featureBuffer.get();
    (*values)[0] = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    (*values)[1] = static_cast<std::uint16_t>(bytes[3] << 8 | bytes[4]);
    return HID_OK;
}

HidStatus UartBridge::SetReportH(bool first, bool second) {
    // Selector 0 already stands for `first` alone, so there is no value for "neither": nothing is
    // sent and the call succeeds.
    if (!first && !second) return HID_OK;
    const std::uint8_t selector = first && second ? 2 : (second ? 1 : 0);
    return SetReport(kReportH, kByteReportLength, &selector);
}

HidStatus UartBridge::SetReportI(const std::array<std::uint8_t, 4>* bytes) {
    if (bytes == nullptr) return HID_BAD_ARGUMENT;
    return SetReport(kReportI, kFourByteReportLength, bytes->data());
}

HidStatus UartBridge::GetReportI(std::array<std::uint8_t, 4>* bytes) {
    if (bytes == nullptr) return HID_BAD_ARGUMENT;
    const HidStatus status = GetReport(kReportI, kFourByteReportLength);
    if (status != HID_OK) return status;
    std::copy_n(featureBuffer.get() + 1, 4, bytes->begin());
    return HID_OK;
}

HidStatus UartBridge::SetReportK(std::uint8_t value) {
    // The second byte is kConsoleRunBit whatever `value` is; the connection passes that bit's
    // complement to hold the console side and the bit itself to let it run.
    const std::uint8_t data[] = {value, kConsoleRunBit};
    return SetReport(kReportK, kReportKLength, data);
}

// Succeeds only if the state read back is active, not merely because the report was accepted. If
// the state is still idle the attempt is backed out: HID_IO_FAILED then tells Open that the
// back-out was accepted and the device can be closed, while HID_TIMEOUT leaves it open.
HidStatus UartBridge::Activate() {
    const std::uint8_t zero = 0;
    if (SetReport(kActivateReport, kByteReportLength, &zero) != HID_OK) return HID_TIMEOUT;
    std::uint8_t state = 0;
    if (GetState(&state) != HID_OK) return HID_TIMEOUT;
    if (state == kStateActive) return HID_OK;
    if (state == kStateIdle) return SetControl(kControlBackOut) == HID_OK ? HID_IO_FAILED : HID_TIMEOUT;
    return HID_TIMEOUT;
}

HidStatus UartBridge::Open() {
    // Not HID_ALREADY_OPEN, which the connection reads as "no adapter found".
    if (device.IsOpen()) return HID_BAD_HANDLE;
    // The protocol reports "no adapter" as already open; the connection
    // turns it into 401.
    if (device.Open(device.GetMaxReportRequest()) != HID_OK) return HID_ALREADY_OPEN;

    featureReportLength = device.featureReportLength;
    outputReportLength = device.outputReportLength;
    inputReportLength = device.inputReportLength;
    // An Open that failed and closed the device leaves its buffers behind; they are freed before
    // new ones are allocated.
    ReleaseBuffers();
    featureBuffer = AllocateZeroed(featureReportLength);
    writeBuffer = AllocateZeroed(outputReportLength);
    // Room for the largest batch ReadData requests: 64-byte reports at a depth of 32 need 2048
    // bytes.
    readBuffer = AllocateZeroed(std::size_t{inputReportLength} * device.GetMaxReportRequest());
    if (!featureBuffer || !writeBuffer || !readBuffer) return HID_TIMEOUT;

    // The HID_TIMEOUT returns of this method leave the device open, so another Open gives
    // HID_BAD_HANDLE until the device is closed.
    if (SetControl(kControlOpenClose) != HID_OK) return HID_TIMEOUT;
    std::uint8_t state = 0;
    if (GetState(&state) != HID_OK) return HID_TIMEOUT;
    if (state == kStateIdle) {
        const HidStatus activated = Activate();
        if (activated == HID_IO_FAILED) CloseDevice();
        return activated;
    }
    // An adapter that is active before Activate has been sent is not taken over: the control code
    // is backed out and the device closed.
    if (state == kStateActive) {
        if (SetControl(kControlBackOut) != HID_OK) return HID_TIMEOUT;
        CloseDevice();
        return HID_IO_FAILED;
    }
    return HID_TIMEOUT;
}

// Sends the same control code as Open, but here idle is the state that means success. Whatever the
// adapter answers, the handle, the flag and the buffers are given up, so the result only tells how
// the exchange went.
HidStatus UartBridge::Close() {
    if (!device.IsOpen()) return HID_NOT_OPEN;
    HidStatus result = HID_TIMEOUT;
    std::uint8_t state = 0;
    if (SetControl(kControlOpenClose) == HID_OK && GetState(&state) == HID_OK) {
        if (state == kStateIdle) {
            result = HID_OK;
        } else if (state == kStateActive && SetControl(kControlBackOut) == HID_OK) {
            result = HID_IO_FAILED;
        }
    }
    // Has to follow the exchange above, which needs the open device and the feature buffer.
    CloseDevice();
    enabled = 0;
    ReleaseBuffers();
    return result;
}

// True as soon as the device is open, even if a later step of Open failed; IsEnabled also needs an
// accepted enable report.
bool UartBridge::IsOpen() { return device.IsOpen(); }

bool UartBridge::IsEnabled() { return device.IsOpen() && enabled != 0; }

// `*written` is added to and not set, so the caller starts it at 0. After a failure it holds the
// bytes of the reports that went out before the failing one.
HidStatus UartBridge::WriteData(const std::uint8_t* data, std::uint32_t length, std::uint32_t* written) {
    if (!device.IsOpen()) return HID_NOT_OPEN;
    // Below two bytes an output report has no room for payload.
    if (outputReportLength < 2) return HID_BAD_BUFFER_SIZE;
    if (!writeBuffer) return HID_TIMEOUT;
    // One byte goes to the ID: with 64-byte reports the room is 63, and 100 bytes go out as 63 and
    // then 37.
    const std::uint32_t room = outputReportLength - 1u;
    for (std::uint32_t sent = 0; sent < length;) {
        const std::uint32_t n = std::min(room, length - sent);
        // The report is sent at full length, so bytes of an earlier payload must not remain behind
        // a shorter one.
        std::fill_n(writeBuffer.get(), outputReportLength, std::uint8_t{0});
        std::copy_n(data + sent, n, writeBuffer.get() + 1);
        // A six-byte controller frame gets ID 0x86.
        writeBuffer[0] = static_cast<std::uint8_t>(kDataReportBase + n);
        if (device.WriteOutput(writeBuffer.get(), outputReportLength) != HID_OK) return HID_TIMEOUT;
        if (written != nullptr) *written += n;
        sent += n;
    }
    return HID_OK;
}

// Makes one read and packs the payloads of its reports end to end into `destination`. `*count` is
// set only on HID_OK, and may then be 0.
HidStatus UartBridge::ReadData(std::uint8_t* destination, std::uint32_t capacity, std::uint16_t* count) {
    if (!device.IsOpen()) return HID_NOT_OPEN;
    if (destination == nullptr || count == nullptr) return HID_BAD_BUFFER_SIZE;
    // Below two bytes an input report has no room for payload.
    if (inputReportLength < 2) return HID_BAD_BUFFER_SIZE;
    const std::uint32_t reports = device.GetMaxReportRequest();
    const std::uint32_t room = inputReportLength - 1u;
    // Tested against the most a read could yield, before anything is read: 63 * 32 = 2016 bytes
    // for 64-byte reports at a depth of 32.
    if (capacity < room * reports) return HID_BAD_BUFFER_SIZE;
    if (!readBuffer) return HID_TIMEOUT;

    const std::uint32_t bufferLength = std::uint32_t{inputReportLength} * reports;
    std::fill_n(readBuffer.get(), bufferLength, std::uint8_t{0});
    std::uint32_t bytesRead = 0;
    if (device.ReadInput(readBuffer.get(), bufferLength, static_cast<std::uint16_t>(reports), bytesRead) !=
        HID_OK) {
        return HID_TIMEOUT;
    }

    // At most `reports` whole reports fit the buffer, and each gives at most
    // `room` bytes, so the output stays within `capacity`. A report that
    // claims more payload than it holds is cut at its end.
    const std::uint32_t end = std::min(bytesRead, bufferLength);
    std::uint32_t position = 0;
    // Reports sit a full report length apart, however little payload each one carries.
    for (std::uint32_t offset = 0; offset < end; offset += inputReportLength) {
        const std::uint8_t id = readBuffer[offset];
        // Reports with other IDs add nothing to the output, so a read made up of these alone
        // succeeds with a count of 0.
        if (id < kFirstDataReport || id > kLastDataReport) continue;
        const std::uint32_t n = std::min<std::uint32_t>(id - kDataReportBase, room);
        // Reports with IDs 0x83 and 0x82 put 3 bytes at position 0 and 2 at position 3, for a
        // count of 5.
        std::copy_n(readBuffer.get() + offset + 1, n, destination + position);
        position += n;
    }
    *count = static_cast<std::uint16_t>(position);
    return HID_OK;
}

std::uint16_t UartBridge::ReadCapacity() const {
    // Without this test a length of 0 would wrap in the subtraction below.
    if (inputReportLength == 0) return 0;
    return static_cast<std::uint16_t>((inputReportLength - 1u) * device.GetMaxReportRequest());
}

HidStatus UartBridge::FlushInput() { return device.FlushQueue() ? HID_OK : HID_TIMEOUT; }

}  // namespace zav
