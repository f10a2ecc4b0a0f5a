// The Windows build's checks against a real HID stack: run under wine inside
// the QEMU guest while zav-uhid-adapter (the Linux build) presents an adapter
// through uhid, which wine's HID stack reaches through hidraw. HidDevice and
// the library's exports go through SetupAPI, hid.dll and overlapped file I/O
// exactly as on Windows. The adapter runs in another process, so what it
// received is checked by its own log; here every frame is checked by its echo.
//
// Without arguments: the device and library checks. With --until-removed:
// connect, print "streaming", send until a send fails while whoever runs it
// takes the adapter away, and check how the library comes out of that.
// Exit status 0 only when every check passed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "check_log.h"
#include "check_values.h"
#include "core/hid/hid_device.h"
#include "platform/hid/hid_platform.h"
#include "zavcore.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zav::HidDevice;
using zav::guest::CheckLog;
using zav::guest::Ms;
using zav::guest::TestState;
using zav::guest::Utf16Text;

constexpr const char* kAdapterSerial = "ZAVUHID0001";
constexpr std::uint16_t kReportLength = 64;
constexpr std::uint16_t kFeatureLength = 9;  // report 0x46: ID and 8 bytes
constexpr std::uint8_t kFrameReportId = 0x86;  // six serial bytes
constexpr int kSends = 1000;
constexpr std::uint32_t kEmptyReadTimeoutMs = 100;
// Transfers that should succeed may take this long on a loaded host.
constexpr std::uint32_t kEchoTimeoutMs = 5000;
// Room above the connection's 200 and 100 ms time-outs for an emulated
// processor, wine's several processes and a loaded host.
constexpr auto kFailureBound = 3000ms;
// How long the adapter may take to be removed once streaming started.
constexpr auto kRemovalBound = 120s;

std::string Status(int status) { return "status " + std::to_string(status); }

// What Windows guarantees but this HID stack may not provide: a miss is
// printed as a limit of the stack, not counted as a failure.
void Limit(const std::string& name, bool held, const std::string& detail) {
    std::printf("%s %s%s%s\n", held ? "PASS" : "LIMIT", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
}

// Every HID interface wine lists, the adapter's and its own virtual ones.
std::uint32_t HidInterfaces() {
    std::uint32_t count = 0;
    char16_t path[zav::kDevicePathUnits];
    while (HidDevice::GetDevicePath(count, path)) ++count;
    return count;
}

// One report 0x86 whose payload differs with `i`, written and read back;
// what went wrong, or nothing.
std::string EchoRoundTrip(HidDevice& device, std::uint8_t i) {
    const std::uint8_t frame[7] = {kFrameReportId, 1, 2, 3, 4, 5, i};
    std::uint8_t report[kReportLength] = {};
    std::memcpy(report, frame, sizeof frame);
    const zav::HidStatus written = device.WriteOutput(report, kReportLength);
    if (written != zav::HID_OK) return "report " + std::to_string(i) + ": write " + Status(written);
    std::uint8_t echo[kReportLength];
    std::uint32_t bytesRead = 0;
    const zav::HidStatus read = device.ReadInput(echo, kReportLength, 1, bytesRead);
    if (read != zav::HID_OK) return "report " + std::to_string(i) + ": read " + Status(read);
    if (bytesRead != kReportLength || std::memcmp(echo, frame, sizeof frame) != 0) {
        return "report " + std::to_string(i) + ": " + std::to_string(bytesRead) + " bytes, ID " +
               std::to_string(echo[0]) + ", last byte " + std::to_string(echo[6]);
    }
    return {};
}

// Empties whatever input wine has queued; ends with a read that timed out.
void DrainInput(HidDevice& device) {
    std::uint8_t report[kReportLength];
    std::uint32_t bytesRead = 0;
    while (device.ReadInput(report, kReportLength, 1, bytesRead) == zav::HID_OK) {
    }
}

void CheckDirectAccess(CheckLog& log) {
    log.Check("enumeration counts the adapter and nothing else", HidDevice::GetDeviceCount() == 1,
              std::to_string(HidInterfaces()) + " HID interfaces listed");

    std::uint8_t serial[zav::kSerialNumberBytes] = {};
    const zav::HidStatus first = HidDevice::GetSerialNumber(0, serial);
    const std::string text = Utf16Text(serial, sizeof serial);
    log.Check("serial number of adapter 0", first == zav::HID_OK && text == kAdapterSerial, "'" + text + "'");
    log.Check("no adapter 1", HidDevice::GetSerialNumber(1, serial) == zav::HID_NOT_FOUND);

    HidDevice device;
    const zav::HidStatus opened = device.Open(device.GetMaxReportRequest());
    if (!log.Check("HidDevice::Open finds the adapter", opened == zav::HID_OK, Status(opened))) return;
    zav::platform::HidAttributes attributes;
    const bool identified = zav::platform::Hid().GetAttributes(device.handle, attributes) &&
                            attributes.vendorId == zav::kAdapterVendorId &&
                            attributes.productId == zav::kAdapterProductId;
    log.Check("the opened device is 10C4:8253", identified);
    log.Check("report lengths from HidP_GetCaps 64 / 64 / 9",
              device.GetInputReportLength() == kReportLength && device.GetOutputReportLength() == kReportLength &&
                  device.GetFeatureReportLength() == kFeatureLength,
              std::to_string(device.GetInputReportLength()) + " / " + std::to_string(device.GetOutputReportLength()) +
                  " / " + std::to_string(device.GetFeatureReportLength()));
    std::printf("INFO input buffer count (HidD_GetNumInputBuffers): %u\n", device.inputBufferCount);

    // Windows refuses a second open of a device held without sharing; wine
    // 8 opens it again, and the library's claim on the device refuses it.
    HidDevice second;
    const zav::HidStatus again = second.Open(second.GetMaxReportRequest());
    log.Check("a second HidDevice::Open while held fails", again == zav::HID_NOT_FOUND, Status(again));
    second.Close();
    const std::uint32_t held = HidDevice::GetDeviceCount();
    log.Check("a held adapter is not counted", held == 0, std::to_string(held) + " counted");

    device.SetTimeouts(kEchoTimeoutMs, kEchoTimeoutMs);
    const std::uint8_t open[] = {0x40, 2};
    const std::uint8_t activate[] = {0x41, 0};
    const std::uint8_t enable[] = {0x45, 1};
    std::uint8_t state[2] = {0x42, 0xEE};
    const bool handshake = device.SetFeature(open, 2) == zav::HID_OK && device.GetFeature(state, 2) == zav::HID_OK &&
                           state[0] == 0x42 && state[1] == 0 && device.SetFeature(activate, 2) == zav::HID_OK &&
                           device.GetFeature(state, 2) == zav::HID_OK && state[1] == 1 &&
                           device.SetFeature(enable, 2) == zav::HID_OK;
    log.Check("feature reports: open handshake by hand", handshake);

    std::string fault;
    for (int i = 0; i < 20 && fault.empty(); ++i) fault = EchoRoundTrip(device, static_cast<std::uint8_t>(i));
    log.Check("20 output reports each read back as a whole 64-byte input report", fault.empty(), fault);

    // A read with nothing to read waits out its time-out and is cancelled.
    device.SetTimeouts(kEmptyReadTimeoutMs, kEchoTimeoutMs);
    DrainInput(device);
    std::uint8_t report[kReportLength];
    std::uint32_t bytesRead = 12345;
    const Clock::time_point start = Clock::now();
    const zav::HidStatus empty = device.ReadInput(report, kReportLength, 1, bytesRead);
    const Clock::duration waited = Clock::now() - start;
    log.Check("a read with no input returns 4 after its time-out, bytesRead kept",
              empty == zav::HID_TIMEOUT && waited >= std::chrono::milliseconds(kEmptyReadTimeoutMs) - 5ms &&
                  waited < kFailureBound && bytesRead == 12345,
              Status(empty) + " after " + Ms(waited));

    // The cancelled read must be gone: a report that arrives now goes to the
    // next read, never into the buffer the timed-out read was given. The
    // next read returns once the report is there, so both are known after it.
    std::memset(report, 0xA5, sizeof report);
    const std::uint8_t late[kReportLength] = {kFrameReportId, 9, 8, 7, 6, 5, 4};
    device.SetTimeouts(kEchoTimeoutMs, kEchoTimeoutMs);
    const bool written = device.WriteOutput(late, kReportLength) == zav::HID_OK;
    std::uint8_t next[kReportLength];
    const bool delivered = written && device.ReadInput(next, kReportLength, 1, bytesRead) == zav::HID_OK &&
                           std::memcmp(next, late, 7) == 0;
    log.Check("a report after the cancel goes to the next read", delivered);
    bool untouched = true;
    for (const std::uint8_t byte : report) untouched = untouched && byte == 0xA5;
    log.Check("it never lands in the timed-out read's buffer", untouched);

    const bool flushed = device.FlushQueue();
    Limit("HidD_FlushQueue succeeds", flushed, flushed ? "" : "false: the stack does not implement it");
    device.SetFeature(open, 2);  // the adapter reads 40 02 on an open link as closing it
    log.Check("HidDevice::Close", device.Close() == zav::HID_OK);
    log.Check("the closed adapter is counted again", HidDevice::GetDeviceCount() == 1);
}

bool SendMany(int count, Clock::duration& slowest, std::int32_t& failure) {
    slowest = {};
    for (int i = 0; i < count; ++i) {
        const Xbox360InputState state = TestState(i);
        const Clock::time_point start = Clock::now();
        failure = ZAVSendXbox360Input(&state);
        slowest = std::max(slowest, Clock::now() - start);
        if (failure != STATUS_OK) return false;
    }
    return true;
}

void CheckLibrary(CheckLog& log) {
    std::int32_t status = ZAVConnect();
    if (!log.Check("ZAVConnect", status == STATUS_OK, Status(status))) return;

    Clock::duration slowest{};
    std::int32_t failure = STATUS_OK;
    const Clock::time_point start = Clock::now();
    const bool sent = SendMany(kSends, slowest, failure);
    const Clock::duration took = Clock::now() - start;
    log.Check("1000 sends, each echoed", sent,
              sent ? "average " + Ms(took / kSends) + ", slowest " + Ms(slowest) : "failed with " + Status(failure));

    HidDevice other;
    const zav::HidStatus held = other.Open(other.GetMaxReportRequest());
    log.Check("HidDevice::Open while the library holds the adapter fails", held == zav::HID_NOT_FOUND, Status(held));
    other.Close();

    ZAVDisconnect();
    log.Check("ZAVDisconnect lets the adapter go", HidDevice::GetDeviceCount() == 1);
    status = ZAVConnect();
    log.Check("ZAVConnect again after ZAVDisconnect", status == STATUS_OK, Status(status));
    log.Check("20 sends on the new connection", SendMany(20, slowest, failure), Status(failure));
    ZAVDisconnect();
}

// Sends until a send fails, for at most kRemovalBound.
void CheckRemovalMidStream(CheckLog& log) {
    const std::int32_t status = ZAVConnect();
    if (!log.Check("ZAVConnect before the removal", status == STATUS_OK, Status(status))) return;
    std::printf("streaming\n");

    const Clock::time_point deadline = Clock::now() + kRemovalBound;
    int sent = 0;
    std::int32_t failure = STATUS_OK;
    Clock::duration took{};
    while (failure == STATUS_OK && Clock::now() < deadline) {
        const Xbox360InputState state = TestState(sent);
        const Clock::time_point start = Clock::now();
        failure = ZAVSendXbox360Input(&state);
        took = Clock::now() - start;
        if (failure == STATUS_OK) ++sent;
    }
    log.Check("a send fails once the adapter is removed", failure != STATUS_OK,
              std::to_string(sent) + " sends before it");
    log.Check("that send returns within the time-out", failure != STATUS_OK && took < kFailureBound,
              Status(failure) + " after " + Ms(took));

    const Xbox360InputState neutral{};
    const Clock::time_point start = Clock::now();
    const std::int32_t after = ZAVSendXbox360Input(&neutral);
    took = Clock::now() - start;
    log.Check("the send after it fails within the time-out", after != STATUS_OK && took < kFailureBound,
              Status(after) + " after " + Ms(took));

    const Clock::time_point closing = Clock::now();
    ZAVDisconnect();
    log.Check("ZAVDisconnect from a removed adapter returns", Clock::now() - closing < kFailureBound,
              "after " + Ms(Clock::now() - closing));
    const std::uint32_t left = HidDevice::GetDeviceCount();
    Limit("the HID stack drops the removed adapter", left == 0,
          std::to_string(left) + " adapter(s) among " + std::to_string(HidInterfaces()) + " HID interfaces listed");
    const std::int32_t reconnect = ZAVConnect();
    std::printf("INFO ZAVConnect after the removal: %d\n", reconnect);
    ZAVDisconnect();
}

}  // namespace

int main(int argc, char** argv) {
    const bool untilRemoved = argc == 2 && std::strcmp(argv[1], "--until-removed") == 0;
    if (argc > 2 || (argc == 2 && !untilRemoved)) {
        const bool help = std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0;
        std::fprintf(help ? stdout : stderr,
                     "Usage: zav-windows-guest-checks [--until-removed]\n\n"
                     "Checks HidDevice and the library against an adapter through the HID stack.\n"
                     "With --until-removed: connects, prints \"streaming\" and sends until the\n"
                     "adapter is taken away, then checks how the library comes out of that.\n");
        return help ? 0 : 2;
    }
    // Unbuffered: the log must hold every line even if the program dies.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    CheckLog log;
    if (untilRemoved) {
        CheckRemovalMidStream(log);
    } else {
        CheckDirectAccess(log);
        CheckLibrary(log);
    }
    std::printf("%d checks failed\n", log.Failures());
    return log.Failures() == 0 ? 0 : 1;
}
