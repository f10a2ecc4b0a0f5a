// What runs inside the QEMU guest: a uhid adapter (and two look-alikes) that
// the real kernel presents through hidraw, driven by HidDevice and by the
// library's exports through the real Linux backend. Exit status 0 only when
// every check passed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adapter/adapter_model.h"
#include "check_log.h"
#include "check_values.h"
#include "core/controller_frame.h"
#include "core/hid/hid_device.h"
#include "platform/hid/hid_platform.h"
#include "uhid_adapter.h"
#include "zavcore.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zav::HidDevice;
using zav::adapter::AdapterModel;
using zav::guest::CheckLog;
using zav::guest::Ms;
using zav::guest::TestState;
using zav::guest::Utf16Text;
using zav::uhid::UhidAdapter;

// UTF-8 from the kernel, UTF-16 from the library.
constexpr const char* kAdapterSerial = "ZAVUHID-\xC3\x84-0001";
constexpr std::u16string_view kAdapterSerialUtf16 = u"ZAVUHID-\u00C4-0001";
constexpr std::uint16_t kReportLength = 64;
constexpr std::uint16_t kFeatureLength = 9;  // report 0x46: ID and 8 bytes
constexpr int kSends = 1000;
// The connection's read and write time-outs are 200 and 100 ms; the rest is
// room for an emulated processor.
constexpr auto kFailureBound = 1000ms;

// Tries the condition before looking at the clock, so one that already holds returns at once. The
// limit is checked between tries, 10 ms apart, so a slow condition can overrun it.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The error_code overloads keep a missing directory or a failing step from throwing: the count so
// far is returned, which is 0 when the directory can't be opened.
std::size_t HidrawNodes() {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/sys/class/hidraw", error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

// Callers note this count first and work with the difference, since earlier checks have already
// added to it.
std::uint64_t FramesAtAdapter(UhidAdapter& adapter) {
    return adapter.WithModel([](const AdapterModel& model) { return model.Counters().framesReceived; });
}

// Serves one uhid device on its own thread for the object's life.
class Serving {
public:
    // Keeps references to the adapter and the log, so both must outlive it. A failed Serve is
    // logged as a failed check and ends the thread, after which this object serves the device no
    // more.
    Serving(UhidAdapter& adapter, CheckLog& log)
        : thread_([&adapter, &log](std::stop_token stop) {
              std::string error;
              while (!stop.stop_requested()) {
                  if (!adapter.Serve(20ms, error)) {
                      log.Check("uhid device served", false, error);
                      return;
                  }
              }
          }) {}

private:
    // Its destructor asks for a stop and joins; the request is looked at between two Serve calls.
    std::jthread thread_;
};

// Works the adapter through HidDevice, without the library's exports. The count comes before the
// open, as a held adapter isn't counted, and the device is closed at the end so that CheckLibrary
// can connect.
void CheckDirectAccess(CheckLog& log, UhidAdapter& adapter) {
    log.Check("enumeration counts the adapter and neither look-alike", HidDevice::GetDeviceCount() == 1,
              std::to_string(HidrawNodes()) + " hidraw nodes");

    std::uint8_t serial[zav::kSerialNumberBytes] = {};
    const zav::HidStatus first = HidDevice::GetSerialNumber(0, serial);
    // One unit more than the expected 14 takes in the terminator. The comparison runs up to the
    // first NUL, so a shorter serial fails, and so does a longer one, whose 15th unit isn't NUL.
    // The copy takes 30 bytes as they lie, which needs a little-endian processor.
    std::u16string units(kAdapterSerialUtf16.size() + 1, u'\0');
    std::memcpy(units.data(), serial, units.size() * sizeof(char16_t));
    log.Check("serial number of adapter 0", first == zav::HID_OK && units.c_str() == kAdapterSerialUtf16,
              "'" + Utf16Text(serial, sizeof serial) + "'");
    log.Check("no adapter 1", HidDevice::GetSerialNumber(1, serial) == zav::HID_NOT_FOUND);

    HidDevice device;
    const zav::HidStatus opened = device.Open(device.GetMaxReportRequest());
    if (!log.Check("HidDevice::Open finds the adapter", opened == zav::HID_OK, "status " + std::to_string(opened))) {
        return;
    }
    zav::platform::HidAttributes attributes;
    const bool identified = zav::platform::Hid().GetAttributes(device.handle, attributes) &&
                            attributes.vendorId == zav::kAdapterVendorId &&
                            attributes.productId == zav::kAdapterProductId;
    log.Check("the opened device is 10C4:8253", identified);
    log.Check("report lengths 64 / 64 / 9",
              device.GetInputReportLength() == kReportLength && device.GetOutputReportLength() == kReportLength &&
                  device.GetFeatureReportLength() == kFeatureLength,
              std::to_string(device.GetInputReportLength()) + " / " + std::to_string(device.GetOutputReportLength()) +
                  " / " + std::to_string(device.GetFeatureReportLength()));

    HidDevice second;
    log.Check("a second HidDevice::Open while held fails", second.Open(second.GetMaxReportRequest()) == zav::HID_NOT_FOUND);
    log.Check("a held adapter is not counted", HidDevice::GetDeviceCount() == 0);

    // Open the link by hand and let the adapter echo more frames than any
    // queue holds; what can then be read is the queue the kernel keeps.
    device.SetTimeouts(200, 200);
    const std::uint8_t open[] = {0x40, 2};
    const std::uint8_t activate[] = {0x41, 0};
    const std::uint8_t enable[] = {0x45, 1};
    // 0xEE is neither state accepted below, so a GetFeature that left the byte alone would fail.
    // The state must read 0 before the activate report and 1 after it; && keeps the reports in
    // that order and stops at the first failure.
    std::uint8_t state[2] = {0x42, 0xEE};
    const bool handshake = device.SetFeature(open, 2) == zav::HID_OK && device.GetFeature(state, 2) == zav::HID_OK &&
                           state[0] == 0x42 && state[1] == 0 && device.SetFeature(activate, 2) == zav::HID_OK &&
                           device.GetFeature(state, 2) == zav::HID_OK && state[1] == 1 &&
                           device.SetFeature(enable, 2) == zav::HID_OK;
    log.Check("feature reports: open handshake by hand", handshake);

    constexpr int kFlood = 100;
    const std::uint64_t before = FramesAtAdapter(adapter);
    bool written = true;
    for (int i = 0; i < kFlood && written; ++i) {
        std::uint8_t report[kReportLength] = {0x86, 1, 2, 3, 4, 5, static_cast<std::uint8_t>(i)};
        // One at a time: uhid's own event queue is shorter than the flood.
        written = device.WriteOutput(report, kReportLength) == zav::HID_OK &&
                  WaitFor([&] { return FramesAtAdapter(adapter) == before + i + 1; }, 2000ms);
    }
    log.Check("100 output reports reach the adapter", written);
    std::uint32_t queued = 0;
    std::uint8_t report[kReportLength];
    std::uint32_t bytesRead = 0;
    bool whole = true;
    // The echoes are queued already, so 1 ms per read is enough, and the first read that isn't
    // HID_OK ends the count.
    while (device.ReadInput(report, kReportLength, 1, bytesRead) == zav::HID_OK) {
        whole = whole && bytesRead == kReportLength && report[0] == 0x86;
        ++queued;
    }
    log.Check("input reports arrive whole, 64 bytes with their ID", whole && queued > 0);
    // What was read is what the queue kept of the 100 echoes. Fewer than 100 shows that it
    // overflowed; otherwise the count would be the size of the flood and say nothing of the depth.
    log.Check("input buffer count is the kernel's queue depth",
              device.inputBufferCount == queued && queued < static_cast<std::uint32_t>(kFlood),
              "inputBufferCount " + std::to_string(device.inputBufferCount) + ", reports queued " +
                  std::to_string(queued));

    // Two more echoes wait in the queue; a flush must discard them.
    const std::uint64_t flushBase = FramesAtAdapter(adapter);
    for (int i = 0; i < 2; ++i) {
        std::uint8_t frame[kReportLength] = {0x86, 6, 5, 4, 3, 2, 1};
        device.WriteOutput(frame, kReportLength);
    }
    // The adapter counts a frame and writes its echo under one lock, and the
    // kernel queues the echo within that write: once counted, it is queued.
    WaitFor([&] { return FramesAtAdapter(adapter) == flushBase + 2; }, 2000ms);
    const bool flushed = device.FlushQueue();
    log.Check("FlushQueue discards queued input reports",
              flushed && device.ReadInput(report, kReportLength, 1, bytesRead) == zav::HID_TIMEOUT);
    device.SetFeature(open, 2);  // the adapter reads 40 02 on an open link as closing it
    log.Check("HidDevice::Close", device.Close() == zav::HID_OK);
}

// Sends TestState(offset) onwards and stops at the first failure, leaving its status in failure,
// or STATUS_OK after a full run. slowest is reset first and takes in a failing send too.
bool SendMany(int count, int offset, Clock::duration& slowest, std::int32_t& failure) {
    slowest = {};
    for (int i = 0; i < count; ++i) {
        const Xbox360InputState state = TestState(offset + i);
        const Clock::time_point start = Clock::now();
        failure = ZAVSendXbox360Input(&state);
        slowest = std::max(slowest, Clock::now() - start);
        if (failure != STATUS_OK) return false;
    }
    return true;
}

void CheckLibrary(CheckLog& log, UhidAdapter& adapter) {
    std::int32_t status = ZAVConnect();
    if (!log.Check("ZAVConnect", status == STATUS_OK, "status " + std::to_string(status))) return;

    // Noted after ZAVConnect, so that a frame received during the connect isn't taken for one of
    // the 1000.
    const std::uint64_t before = FramesAtAdapter(adapter);
    Clock::duration slowest{};
    std::int32_t failure = STATUS_OK;
    const Clock::time_point start = Clock::now();
    const bool sent = SendMany(kSends, 0, slowest, failure);
    const Clock::duration took = Clock::now() - start;
    log.Check("1000 sends, each echoed", sent,
              sent ? "average " + Ms(took / kSends) + ", slowest " + Ms(slowest)
                   : "failed with " + std::to_string(failure));
    // The log is tested for being non-empty before the index, which would otherwise wrap below 0.
    // The last state is TestState(999), with digital[13] set and axes 0 and 3 at 107 and -107.
    const bool lastMatches = adapter.WithModel([&](const AdapterModel& model) {
        return model.Counters().framesReceived == before + kSends && model.LoggedFrames() > 0 &&
               model.LoggedFrame(model.LoggedFrames() - 1).wire ==
                   zav::ToWireForm(zav::EncodeControllerFrame(TestState(kSends - 1)));
    });
    log.Check("the adapter received all 1000 frames, the last as sent", lastMatches);

    HidDevice other;
    log.Check("HidDevice::Open while the library holds the adapter fails",
              other.Open(other.GetMaxReportRequest()) == zav::HID_NOT_FOUND);

    ZAVDisconnect();
    log.Check("ZAVDisconnect closes the link at the adapter",
              adapter.WithModel([](const AdapterModel& model) { return !model.LinkOpen(); }));
}

// Makes the adapter fall silent and vanish under a live connection, then brings it back and checks
// that the same process can connect again.
void CheckUnplugMidStream(CheckLog& log, UhidAdapter& adapter) {
    std::int32_t status = ZAVConnect();
    if (!log.Check("ZAVConnect before the unplug", status == STATUS_OK, "status " + std::to_string(status))) return;

    // The adapter takes frame 201 but dies before echoing it, while the
    // library waits for the echo; frame 202 finds no device at all.
    constexpr int kBefore = 200;
    // The limits build on the running count: with 1101 frames received, silentAfter becomes 1301
    // and unplugAfter 1302. They are set after the connect, so the 200 sends start from that
    // count.
    adapter.WithModel([](AdapterModel& model) {
        const std::uint64_t since = model.Counters().framesReceived;
        model.Options().silentAfter = static_cast<std::uint32_t>(since + kBefore);
        model.Options().unplugAfter = static_cast<std::uint32_t>(since + kBefore + 1);
    });
    Clock::duration slowest{};
    std::int32_t failure = STATUS_OK;
    log.Check("200 sends before the unplug", SendMany(kBefore, 0, slowest, failure),
              "status " + std::to_string(failure));

    for (const char* which : {"the send that loses its echo", "the send after the device is gone"}) {
        const Xbox360InputState state = TestState(7);
        const Clock::time_point start = Clock::now();
        status = ZAVSendXbox360Input(&state);
        const Clock::duration took = Clock::now() - start;
        // Failing isn't enough: a send that hung on a dead device would block its caller, so the
        // time is bounded as well.
        log.Check(std::string(which) + " fails within the time-out", status != STATUS_OK && took < kFailureBound,
                  "status " + std::to_string(status) + " after " + Ms(took));
    }
    log.Check("the adapter's hidraw node is gone", WaitFor([] { return HidDevice::GetDeviceCount() == 0; }, 3000ms));

    const Clock::time_point start = Clock::now();
    ZAVDisconnect();
    log.Check("ZAVDisconnect from a vanished adapter returns", Clock::now() - start < kFailureBound,
              "after " + Ms(Clock::now() - start));

    // The limits are cleared before the replug, so the new device doesn't start out with the old
    // ones.
    adapter.WithModel([](AdapterModel& model) {
        model.Options() = {};
        model.Replug();
    });
    log.Check("a new uhid adapter appears", WaitFor([] { return HidDevice::GetDeviceCount() == 1; }, 5000ms));
    status = ZAVConnect();
    log.Check("ZAVConnect to the new adapter", status == STATUS_OK, "status " + std::to_string(status));
    log.Check("100 sends to the new adapter", SendMany(100, 0, slowest, failure), "status " + std::to_string(failure));
    ZAVDisconnect();
}

}  // namespace

int main() {
    // Each line goes out once complete, even when stdout isn't a terminal, so the log shows the
    // last check reached if the guest hangs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    CheckLog log;

    // Same vendor with another product, and another vendor with the same
    // product whose low 16 bits are the adapter's vendor: neither may be
    // taken for the adapter.
    UhidAdapter adapter({}, {.serial = kAdapterSerial});
    UhidAdapter otherProduct({}, {.vendorId = 0x10C4, .productId = 0x8254, .name = "look-alike", .serial = "OTHER1"});
    // 0x110C4 cut to 16 bits is 0x10C4, so comparing the low half alone would take this device for
    // the adapter.
    UhidAdapter otherVendor({}, {.vendorId = 0x110C4, .productId = 0x8253, .name = "look-alike", .serial = "OTHER2"});
    std::string error;
    const bool created = otherProduct.Plug(error) && adapter.Plug(error) && otherVendor.Plug(error);
    if (!log.Check("uhid devices created", created, error)) return 1;
    {
        // The devices and the log are declared outside this block and the threads inside it, so
        // the threads are joined while both still exist, and a failure they report is in before
        // Failures() is read.
        Serving serveAdapter(adapter, log), serveOtherProduct(otherProduct, log), serveOtherVendor(otherVendor, log);
        // Exactly three, so the guest must have no other hidraw device.
        const bool appeared = WaitFor([] { return HidrawNodes() == 3; }, 5000ms);
        log.Check("three hidraw nodes appear", appeared, std::to_string(HidrawNodes()) + " nodes");
        // The order matters: the first check leaves the adapter free for the library, and the last
        // one takes it away.
        CheckDirectAccess(log, adapter);
        CheckLibrary(log, adapter);
        CheckUnplugMidStream(log, adapter);
    }
    std::printf("%d checks failed\n", log.Failures());
    return log.Failures() == 0 ? 0 : 1;
}
