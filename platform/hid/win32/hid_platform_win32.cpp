// The Windows backend: SetupAPI enumeration, the HID class driver's calls and
// overlapped file I/O, passed straight through.
#include <windows.h>
// windows.h first: the HID and SetupAPI headers build on its types. The
// mingw-w64 HID headers declare C functions without C linkage of their own.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <utility>

#include "platform/hid/hid_platform.h"
#include "platform/hid/win32/device_claim.h"

namespace zav::platform {
namespace {

// GetInterfacePath and OpenDevice reinterpret paths between the two character types without
// converting them, which holds only while both are 16 bits wide.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows paths are UTF-16");
// The OVERLAPPED record lives inside the caller's Transfer, so starting a transfer allocates
// nothing; size and alignment must both fit.
static_assert(sizeof(OVERLAPPED) <= sizeof(Transfer::storage));
static_assert(alignof(OVERLAPPED) <= alignof(Transfer));
// Handles and events cross the platform interface as integers and are cast back here, so no bits
// may be lost on the way.
static_assert(sizeof(HANDLE) == sizeof(Handle) && sizeof(HANDLE) == sizeof(Event));

HANDLE ToHandle(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Valid only once StartOverlapped has built the record in this transfer's storage. The launder is
// needed because the bytes were declared as plain storage, not as an OVERLAPPED.
OVERLAPPED* Overlapped(Transfer& transfer) {
    return std::launder(reinterpret_cast<OVERLAPPED*>(transfer.storage));
}

// A zeroed OVERLAPPED record carrying the transfer's event.
OVERLAPPED* StartOverlapped(Transfer& transfer) {
    // Each start builds a new record over the old one. The system writes to the record until a
    // transfer ends, so a Transfer must not be started again while it is pending.
    auto* overlapped = new (transfer.storage) OVERLAPPED{};
    overlapped->hEvent = ToHandle(transfer.event);
    return overlapped;
}

// Turns the outcome of ReadFile or WriteFile into a TransferStart. It must run straight after that
// call, since another API call in between could replace the last error. `transferred` is written
// only on Completed; after Pending the count comes from GetTransferResult.
TransferStart StartResult(BOOL done, DWORD count, std::uint32_t& transferred) {
    if (done) {
        transferred = count;
        return TransferStart::Completed;
    }
    return GetLastError() == ERROR_IO_PENDING ? TransferStart::Pending : TransferStart::Failed;
}

// Owns one SetupAPI device list and destroys it once, hence no copies. Failure shows as
// INVALID_HANDLE_VALUE, not as null.
class DeviceInfoSet {
public:
    explicit DeviceInfoSet(const GUID& guid)
        : set_(SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
    ~DeviceInfoSet() {
        if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    bool Valid() const { return set_ != INVALID_HANDLE_VALUE; }
    HDEVINFO Get() const { return set_; }

private:
    HDEVINFO set_;
};

// Owns the parsed report descriptor of an open device, and frees it only if the driver handed one
// out.
class PreparsedData {
public:
    explicit PreparsedData(HANDLE device) : valid_(HidD_GetPreparsedData(device, &data_) != FALSE) {}
    ~PreparsedData() {
        if (valid_) HidD_FreePreparsedData(data_);
    }
    PreparsedData(const PreparsedData&) = delete;
    PreparsedData& operator=(const PreparsedData&) = delete;
    bool Valid() const { return valid_; }
    PHIDP_PREPARSED_DATA Get() const { return data_; }

private:
    // Must stay declared before valid_: members are initialized in this order, and the initializer
    // of valid_ fills data_. The other way round, the nullptr would overwrite the pointer just
    // received.
    PHIDP_PREPARSED_DATA data_ = nullptr;
    bool valid_;
};

// A transfer runs through StartRead or StartWrite, then, if Pending, WaitForTransfer and
// GetTransferResult. Buffer and Transfer must outlive it, as the system uses both until it ends.
class Win32HidPlatform final : public HidPlatform {
public:
    InterfaceLookup GetInterfacePath(std::uint32_t index, std::u16string& path) override {
        GUID guid;
        HidD_GetHidGuid(&guid);
        // Built anew on each call, so an index counts the interfaces present now and may name
        // another device after one is plugged in or removed.
        const DeviceInfoSet set(guid);
        if (!set.Valid()) return InterfaceLookup::NoInterface;
        // Record sizes from the structures themselves: a 64-bit Windows
        // refuses the 32-bit sizes.
        SP_DEVICE_INTERFACE_DATA record{};
        record.cbSize = sizeof(record);
        // An index past the last interface ends here, and NoInterface tells the caller that the
        // enumeration is over.
        if (!SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &guid, index, &record)) {
            return InterfaceLookup::NoInterface;
        }
        DWORD needed = 0;
        // This first call only asks for the size and is expected to fail for want of a buffer, so
        // its result is ignored. If it fails otherwise, `needed` stays 0 and the next check
        // catches it.
        SetupDiGetDeviceInterfaceDetailW(set.Get(), &record, nullptr, 0, &needed, nullptr);
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return InterfaceLookup::Failed;
        const std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[needed]);
        if (block == nullptr) return InterfaceLookup::Failed;
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.get());
        // The size of the fixed structure, not of the block: SetupAPI checks it to tell the
        // structure's layout.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set.Get(), &record, detail, needed, nullptr, nullptr)) {
            return InterfaceLookup::Failed;
        }
        // The path ends at its NUL or at the end of the block, whichever comes first.
        const std::size_t room = (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
        // With DevicePath at offset 4, a block of 24 bytes has room for (24 - 4) / 2 = 10
        // characters: a path of nine and its NUL.
        std::size_t length = 0;
        while (length < room && detail->DevicePath[length] != L'\0') ++length;
        path.assign(reinterpret_cast<const char16_t*>(detail->DevicePath), length);
        return InterfaceLookup::Found;
    }

    // Unshared, and claimed for as long as it is open: a device that the
    // library in another process holds fails to open here.
    Handle OpenDevice(const char16_t* path) override {
        // Claimed before the open, so that of two processes only one gets as far as CreateFileW.
        // On each early return the local claim is destroyed and the device is free again.
        DeviceClaim claim(path);
        if (!claim.Held()) return kInvalidHandle;
        // FILE_FLAG_OVERLAPPED is what lets StartRead and StartWrite return while the transfer is
        // still pending.
        const HANDLE device = CreateFileW(reinterpret_cast<const wchar_t*>(path), GENERIC_READ | GENERIC_WRITE, 0,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        const Handle handle = reinterpret_cast<Handle>(device);
        if (!IsValidHandle(handle)) return kInvalidHandle;
        try {
            claims_.emplace(handle, std::move(claim));
        } catch (const std::bad_alloc&) {
            // Nothing owns the raw handle yet, so it is closed by hand before the exception goes
            // on; the claim ends with its own object.
            CloseHandle(device);
            throw;
        }
        return handle;
    }

    void CloseDevice(Handle handle) override {
        // The device closes first and its claim goes second, so a process that then gets the claim
        // does not find the device still open here.
        CloseHandle(ToHandle(handle));
        claims_.erase(handle);
    }

    bool GetAttributes(Handle handle, HidAttributes& attributes) override {
        HIDD_ATTRIBUTES raw{};
        // The driver reads Size on entry, so it is set before the call.
        raw.Size = sizeof(raw);
        if (!HidD_GetAttributes(ToHandle(handle), &raw)) return false;
        attributes.vendorId = raw.VendorID;
        attributes.productId = raw.ProductID;
        return true;
    }

    bool GetCaps(Handle handle, HidCaps& caps) override {
        const PreparsedData preparsed(ToHandle(handle));
        if (!preparsed.Valid()) return false;
        HIDP_CAPS raw{};
        // HidP_GetCaps returns a status code whose success value is not zero, so it is compared
        // rather than tested as a truth value. On failure `caps` keeps its old contents.
        if (HidP_GetCaps(preparsed.Get(), &raw) != HIDP_STATUS_SUCCESS) return false;
        caps.inputReportByteLength = raw.InputReportByteLength;
        caps.outputReportByteLength = raw.OutputReportByteLength;
        caps.featureReportByteLength = raw.FeatureReportByteLength;
        return true;
    }

    void SetNumInputBuffers(Handle handle, std::uint32_t count) override {
        // The driver may refuse the count, and that is not reported; GetNumInputBuffers tells what
        // is in force.
        HidD_SetNumInputBuffers(ToHandle(handle), count);
    }

    bool GetNumInputBuffers(Handle handle, std::uint32_t& count) override {
        ULONG value = 0;
        if (!HidD_GetNumInputBuffers(ToHandle(handle), &value)) return false;
        count = value;
        return true;
    }

    bool GetSerialNumberString(Handle handle, void* buffer, std::uint32_t length) override {
        // `length` counts bytes, not characters: 64 bytes hold at most 32 UTF-16 units.
        return HidD_GetSerialNumberString(ToHandle(handle), buffer, length) != FALSE;
    }

    bool GetFeature(Handle handle, std::uint8_t* buffer, std::uint32_t length) override {
        return HidD_GetFeature(ToHandle(handle), buffer, length) != FALSE;
    }

    // The HID calls take non-const buffers but only read them for "set".
    bool SetFeature(Handle handle, const std::uint8_t* buffer, std::uint32_t length) override {
        return HidD_SetFeature(ToHandle(handle), const_cast<std::uint8_t*>(buffer), length) != FALSE;
    }

    bool GetInputReport(Handle handle, std::uint8_t* buffer, std::uint32_t length) override {
        // Asks the device for a report now, whereas StartRead takes the next one from the driver's
        // input queue.
        return HidD_GetInputReport(ToHandle(handle), buffer, length) != FALSE;
    }

    bool SetOutputReport(Handle handle, const std::uint8_t* buffer, std::uint32_t length) override {
        return HidD_SetOutputReport(ToHandle(handle), const_cast<std::uint8_t*>(buffer), length) != FALSE;
    }

    bool FlushQueue(Handle handle) override { return HidD_FlushQueue(ToHandle(handle)) != FALSE; }

    Event CreateTransferEvent() override {
        // Auto-reset: a wait that ends with Signalled also clears the event, which is then ready
        // for the next transfer.
        return reinterpret_cast<Event>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    }

    void CloseTransferEvent(Event event) override { CloseHandle(ToHandle(event)); }

    TransferStart StartRead(Handle handle, std::uint8_t* buffer, std::uint32_t length, Transfer& transfer,
                            std::uint32_t& transferred) override {
        DWORD count = 0;
        const BOOL done = ReadFile(ToHandle(handle), buffer, length, &count, StartOverlapped(transfer));
        return StartResult(done, count, transferred);
    }

    TransferStart StartWrite(Handle handle, const std::uint8_t* buffer, std::uint32_t length, Transfer& transfer,
                             std::uint32_t& transferred) override {
        DWORD count = 0;
        const BOOL done = WriteFile(ToHandle(handle), buffer, length, &count, StartOverlapped(transfer));
        return StartResult(done, count, transferred);
    }

    WaitResult WaitForTransfer(Transfer& transfer, std::uint32_t timeoutMs) override {
        switch (WaitForSingleObject(ToHandle(transfer.event), timeoutMs)) {
        case WAIT_OBJECT_0:
            return WaitResult::Signalled;
        case WAIT_TIMEOUT:
            // The transfer goes on after a time-out, so buffer and record stay in use until it
            // completes or is cancelled and has ended.
            return WaitResult::TimedOut;
        default:
            return WaitResult::Failed;
        }
    }

    std::uint32_t GetTransferResult(Handle handle, Transfer& transfer, bool wait) override {
        DWORD count = 0;
        GetOverlappedResult(ToHandle(handle), Overlapped(transfer), &count, wait ? TRUE : FALSE);
        return count;
    }

    // The leading :: reaches the Windows function; without it the method would name itself.
    // Windows cancels only what the calling thread started on this handle, so cancel from the
    // thread that started the transfer.
    void CancelIo(Handle handle) override { ::CancelIo(ToHandle(handle)); }

    OsVersion GetOsVersion() override {
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof(info);
        // From Windows 8.1 on, the version reported depends on the program's manifest: without an
        // entry for a newer system it reads 6.2.
        if (!GetVersionExW(&info)) return {};
        return {info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
    }

    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

private:
    std::map<Handle, DeviceClaim> claims_;  // one per open device
};

}  // namespace

// Built on the first call and shared from then on, so claims_ covers each device opened through
// this function.
HidPlatform& DefaultHidPlatform() {
    static Win32HidPlatform platform;
    return platform;
}

}  // namespace zav::platform
