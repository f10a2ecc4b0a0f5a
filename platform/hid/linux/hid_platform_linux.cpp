#include "platform/hid/linux/hid_platform_linux.h"

#include <poll.h>

#include <chrono>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

#include "platform/hid/linux/hidraw_source.h"
#include "platform/hid/linux/utf8_to_utf16.h"
#include "platform/virtual_link/virtual_adapter_source.h"

namespace zav::platform {
namespace {

constexpr std::uint32_t kInfiniteWait = 0xFFFFFFFF;

// Paths are byte strings; each byte rides in one UTF-16 unit, so a path
// comes back from the walk exactly as it went in.
std::u16string Widen(const std::string& text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (const char byte : text) wide.push_back(static_cast<unsigned char>(byte));
    return wide;
}

std::string Narrow(const char16_t* text) {
    std::string narrow;
    for (; *text != u'\0'; ++text) {
        if (*text > 0xFF) return {};
        narrow.push_back(static_cast<char>(*text));
    }
    return narrow;
}

// A read waiting for its first report, or a write, kept in the transfer's
// own storage. Nothing is issued to the kernel until a report is there, and
// a write is made inside the wait, where its time-out is known; so there is
// nothing to cancel and the buffer is never touched after the wait.
struct PendingTransfer {
    Handle handle;
    std::uint8_t* buffer;  // a write's is const, passed back as such
    std::uint32_t length;
    std::uint32_t transferred;
    bool write;
};
static_assert(sizeof(PendingTransfer) <= sizeof(Transfer::storage));

PendingTransfer* Pending(Transfer& transfer) {
    return std::launder(reinterpret_cast<PendingTransfer*>(transfer.storage));
}

// Takes up to length / reportLength queued reports without blocking.
ReportRead ReadQueued(LinuxHidDevice& device, std::uint32_t reportLength, std::uint8_t* buffer,
                      std::uint32_t length, std::uint32_t& transferred) {
    transferred = 0;
    while (reportLength != 0 && transferred + reportLength <= length) {
        const ReportRead read = device.ReadReport(buffer + transferred, reportLength);
        if (read == ReportRead::Failed && transferred == 0) return ReportRead::Failed;
        if (read != ReportRead::Report) break;
        transferred += reportLength;
    }
    return transferred != 0 ? ReportRead::Report : ReportRead::Empty;
}

}  // namespace

LinuxHidPlatform::LinuxHidPlatform(std::string sysRoot, std::string devRoot) {
    sources_.push_back(std::make_unique<HidrawSource>(std::move(sysRoot), std::move(devRoot)));
}

LinuxHidPlatform::~LinuxHidPlatform() = default;

void LinuxHidPlatform::AddSource(std::unique_ptr<DeviceSource> source) { sources_.push_back(std::move(source)); }

LinuxHidDevice* LinuxHidPlatform::Find(Handle handle) {
    const auto found = devices_.find(handle);
    return found != devices_.end() ? found->second.get() : nullptr;
}

std::uint32_t LinuxHidPlatform::InputReportLength(LinuxHidDevice& device) {
    HidCaps caps;
    return device.GetCaps(caps) ? caps.inputReportByteLength : 0;
}

InterfaceLookup LinuxHidPlatform::GetInterfacePath(std::uint32_t index, std::u16string& path) {
    std::vector<std::string> paths;
    for (const auto& source : sources_) source->AppendPaths(paths);
    if (index >= paths.size()) return InterfaceLookup::NoInterface;
    path = Widen(paths[index]);
    return InterfaceLookup::Found;
}

Handle LinuxHidPlatform::OpenDevice(const char16_t* path) {
    const std::string narrow = Narrow(path);
    if (narrow.empty()) return kInvalidHandle;
    for (const auto& source : sources_) {
        if (auto device = source->Open(narrow)) {
            const Handle handle = nextHandle_++;
            devices_.emplace(handle, std::move(device));
            return handle;
        }
    }
    return kInvalidHandle;
}

void LinuxHidPlatform::CloseDevice(Handle handle) { devices_.erase(handle); }

bool LinuxHidPlatform::GetAttributes(Handle handle, HidAttributes& attributes) {
    LinuxHidDevice* device = Find(handle);
    return device != nullptr && device->GetAttributes(attributes);
}

bool LinuxHidPlatform::GetCaps(Handle handle, HidCaps& caps) {
    LinuxHidDevice* device = Find(handle);
    return device != nullptr && device->GetCaps(caps);
}

// The hidraw queue depth is fixed per open file; asking for another has no effect.
void LinuxHidPlatform::SetNumInputBuffers(Handle, std::uint32_t) {}

bool LinuxHidPlatform::GetNumInputBuffers(Handle handle, std::uint32_t& count) {
    if (Find(handle) == nullptr) return false;
    count = kHidrawQueueDepth;
    return true;
}

bool LinuxHidPlatform::GetSerialNumberString(Handle handle, void* buffer, std::uint32_t length) {
    LinuxHidDevice* device = Find(handle);
    std::string serial;
    if (device == nullptr || !device->GetSerial(serial)) return false;
    const std::u16string wide = Utf8ToUtf16(serial);
    const std::size_t bytes = (wide.size() + 1) * sizeof(char16_t);
    if (bytes > length) return false;
    std::memcpy(buffer, wide.c_str(), bytes);
    return true;
}

bool LinuxHidPlatform::GetFeature(Handle handle, std::uint8_t* buffer, std::uint32_t length) {
    LinuxHidDevice* device = Find(handle);
    return device != nullptr && device->GetFeature(buffer, length);
}

bool LinuxHidPlatform::SetFeature(Handle handle, const std::uint8_t* buffer, std::uint32_t length) {
    LinuxHidDevice* device = Find(handle);
    return device != nullptr && device->SetFeature(buffer, length);
}

bool LinuxHidPlatform::GetInputReport(Handle handle, std::uint8_t* buffer, std::uint32_t length) {
    LinuxHidDevice* device = Find(handle);
    return device != nullptr && device->GetInputReport(buffer, length);
}

bool LinuxHidPlatform::SetOutputReport(Handle handle, const std::uint8_t* buffer, std::uint32_t length) {
    LinuxHidDevice* device = Find(handle);
    return device != nullptr && device->SetOutputReport(buffer, length);
}

bool LinuxHidPlatform::FlushQueue(Handle handle) {
    LinuxHidDevice* device = Find(handle);
    if (device == nullptr) return false;
    const std::uint32_t reportLength = InputReportLength(*device);
    std::uint8_t scratch[256];
    const std::uint32_t room = std::min<std::uint32_t>(reportLength, sizeof scratch);
    for (;;) {
        const ReportRead read = device->ReadReport(scratch, room == 0 ? sizeof scratch : room);
        if (read == ReportRead::Failed) return false;
        if (read == ReportRead::Empty) return true;
    }
}

// Waits need no kernel object here; any nonzero token stands for the event.
Event LinuxHidPlatform::CreateTransferEvent() { return 1; }

void LinuxHidPlatform::CloseTransferEvent(Event) {}

TransferStart LinuxHidPlatform::StartRead(Handle handle, std::uint8_t* buffer, std::uint32_t length,
                                          Transfer& transfer, std::uint32_t& transferred) {
    LinuxHidDevice* device = Find(handle);
    if (device == nullptr) return TransferStart::Failed;
    const std::uint32_t reportLength = InputReportLength(*device);
    std::uint32_t count = 0;
    const ReportRead read = ReadQueued(*device, reportLength, buffer, length, count);
    if (read == ReportRead::Failed) return TransferStart::Failed;
    if (read == ReportRead::Report || reportLength == 0 || length < reportLength) {
        transferred = count;
        return TransferStart::Completed;
    }
    new (transfer.storage) PendingTransfer{handle, buffer, length, 0, false};
    return TransferStart::Pending;
}

// A write is one whole report, made in the wait: a virtual adapter's answer
// is then waited for within the write time-out.
TransferStart LinuxHidPlatform::StartWrite(Handle handle, const std::uint8_t* buffer, std::uint32_t length,
                                           Transfer& transfer, std::uint32_t&) {
    if (Find(handle) == nullptr) return TransferStart::Failed;
    new (transfer.storage) PendingTransfer{handle, const_cast<std::uint8_t*>(buffer), length, 0, true};
    return TransferStart::Pending;
}

WaitResult LinuxHidPlatform::WaitForTransfer(Transfer& transfer, std::uint32_t timeoutMs) {
    if (transfer.event == 0) return WaitResult::Failed;
    PendingTransfer& pending = *Pending(transfer);
    LinuxHidDevice* device = Find(pending.handle);
    if (device == nullptr) return WaitResult::Failed;
    if (pending.write) {
        const WaitResult written = device->Write(pending.buffer, pending.length, timeoutMs);
        if (written == WaitResult::Signalled) pending.transferred = pending.length;
        return written;
    }
    const std::uint32_t reportLength = InputReportLength(*device);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs != kInfiniteWait) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
        }
        pollfd watched{device->PollFd(), POLLIN, 0};
        const int ready = poll(&watched, 1, wait);
        if (ready < 0 && errno != EINTR) return WaitResult::Failed;
        if (ready > 0) {
            if ((watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WaitResult::Failed;
            const ReportRead read = ReadQueued(*device, reportLength, pending.buffer, pending.length,
                                               pending.transferred);
            if (read == ReportRead::Failed) return WaitResult::Failed;
            if (read == ReportRead::Report) return WaitResult::Signalled;
        }
        if (ready == 0 && wait == 0) return WaitResult::TimedOut;
        // Also after a wake-up that brought no whole report (a peer trickling
        // bytes), or the wait would never end.
        if (timeoutMs != kInfiniteWait && Clock::now() >= deadline) return WaitResult::TimedOut;
    }
}

std::uint32_t LinuxHidPlatform::GetTransferResult(Handle, Transfer& transfer, bool) {
    return Pending(transfer)->transferred;
}

// A pending transfer has issued nothing to the kernel (see PendingTransfer).
void LinuxHidPlatform::CancelIo(Handle) {}

// Not of the NT family: the input-buffer rule picks 0, and the driver's own
// queue depth is read.
OsVersion LinuxHidPlatform::GetOsVersion() { return {}; }

void LinuxHidPlatform::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Hardware first, then a virtual adapter if one runs for this user.
HidPlatform& DefaultHidPlatform() {
    static LinuxHidPlatform& platform = []() -> LinuxHidPlatform& {
        static LinuxHidPlatform instance;
        instance.AddSource(std::make_unique<VirtualAdapterSource>());
        return instance;
    }();
    return platform;
}

}  // namespace zav::platform
