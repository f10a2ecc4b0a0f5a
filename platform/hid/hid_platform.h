// The operating-system services that HidDevice needs, shaped like the Windows
// HID, SetupAPI, file and overlapped-I/O calls it was designed around.
// One backend per platform (win32/, linux/) and a scripted fake in the tests.
#pragma once

#include <cstdint>
#include <string>

namespace zav::platform {

// An open device. Windows passes its HANDLE through; other backends hand out
// their own tokens. All bits set and zero both count as invalid.
using Handle = std::uintptr_t;
inline constexpr Handle kInvalidHandle = ~Handle{0};

inline bool IsValidHandle(Handle handle) {
    return handle != kInvalidHandle && handle != 0;
}

// The event that completion of one transfer is signalled on; 0 means none.
using Event = std::uintptr_t;

struct OsVersion {
    std::uint32_t platformId = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
};

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Report lengths in bytes, report ID byte included.
struct HidCaps {
    std::uint16_t inputReportByteLength = 0;
    std::uint16_t outputReportByteLength = 0;
    std::uint16_t featureReportByteLength = 0;
};

// Result of one step of the interface walk (a fresh device set per step).
enum class InterfaceLookup {
    Found,        // path holds the interface's NUL-free device path
    NoInterface,  // no interface at this index, or the set could not be built
    Failed,       // the detail of this interface could not be read
};

enum class TransferStart { Completed, Pending, Failed };
enum class WaitResult { Signalled, TimedOut, Failed };

// Bookkeeping of one overlapped transfer. It lives in the caller's frame for
// the duration of the transfer; backends keep their per-transfer state in
// `storage` (an OVERLAPPED record on Windows).
struct Transfer {
    Event event = 0;
    alignas(8) unsigned char storage[48] = {};
};

// Calls report failure by their result. GetInterfacePath and OpenDevice may
// also run out of memory (std::bad_alloc); HidDevice takes that as a failure
// of the call.
class HidPlatform {
public:
    virtual ~HidPlatform() = default;

    virtual InterfaceLookup GetInterfacePath(std::uint32_t index, std::u16string& path) = 0;

    // Opened for reading and writing, without sharing, for overlapped I/O.
    virtual Handle OpenDevice(const char16_t* path) = 0;
    virtual void CloseDevice(Handle handle) = 0;

    virtual bool GetAttributes(Handle handle, HidAttributes& attributes) = 0;
    // False when the parsed descriptor or the capabilities cannot be read.
    virtual bool GetCaps(Handle handle, HidCaps& caps) = 0;
    virtual void SetNumInputBuffers(Handle handle, std::uint32_t count) = 0;
    virtual bool GetNumInputBuffers(Handle handle, std::uint32_t& count) = 0;
    virtual bool GetSerialNumberString(Handle handle, void* buffer, std::uint32_t length) = 0;

    virtual bool GetFeature(Handle handle, std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool SetFeature(Handle handle, const std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool GetInputReport(Handle handle, std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool SetOutputReport(Handle handle, const std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool FlushQueue(Handle handle) = 0;

    // Overlapped transfers: create the event, start, wait, fetch the count,
    // cancel. After CancelIo, GetTransferResult with wait set returns only
    // once the platform no longer refers to the transfer or its buffer.
    virtual Event CreateTransferEvent() = 0;
    virtual void CloseTransferEvent(Event event) = 0;
    virtual TransferStart StartRead(Handle handle, std::uint8_t* buffer, std::uint32_t length,
                                    Transfer& transfer, std::uint32_t& transferred) = 0;
    virtual TransferStart StartWrite(Handle handle, const std::uint8_t* buffer, std::uint32_t length,
                                     Transfer& transfer, std::uint32_t& transferred) = 0;
    virtual WaitResult WaitForTransfer(Transfer& transfer, std::uint32_t timeoutMs) = 0;
    virtual std::uint32_t GetTransferResult(Handle handle, Transfer& transfer, bool wait) = 0;
    virtual void CancelIo(Handle handle) = 0;

    virtual OsVersion GetOsVersion() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// The backend that the library uses: the operating system's own unless a
// test has put another in its place.
HidPlatform& Hid();

// Puts `replacement` in place of the current backend for the object's life.
class ScopedHidPlatform {
public:
    explicit ScopedHidPlatform(HidPlatform& replacement);
    ~ScopedHidPlatform();
    ScopedHidPlatform(const ScopedHidPlatform&) = delete;
    ScopedHidPlatform& operator=(const ScopedHidPlatform&) = delete;

private:
    HidPlatform* previous_;
};

}  // namespace zav::platform
