/*
 * Implements the platform interface with fixed answers: lookups find nothing, opens give
 * kInvalidHandle and transfers fail to start. It keeps no state and ignores its arguments, so
 * calls may come in any order. Output parameters are left as the caller set them, so only the
 * return value may be relied on.
 */
#include "platform/hid_platform.h"

namespace zav::platform {

// Placeholder backend until HID access lands: no device is ever present.
class NoDevicesPlatform final : public HidPlatform {
public:
    // NoInterface for index 0 already ends an enumeration, while Failed would say that an
    // interface exists but could not be read.
    InterfaceLookup GetInterfacePath(std::uint32_t, std::u16string&) override { return InterfaceLookup::NoInterface; }
    Handle OpenDevice(const char16_t*) override { return kInvalidHandle; }
    void CloseDevice(Handle) override {}
    bool GetAttributes(Handle, HidAttributes&) override { return false; }
    bool GetCaps(Handle, HidCaps&) override { return false; }
    void SetNumInputBuffers(Handle, std::uint32_t) override {}
    bool GetNumInputBuffers(Handle, std::uint32_t&) override { return false; }
    bool GetSerialNumberString(Handle, void*, std::uint32_t) override { return false; }
    bool GetFeature(Handle, std::uint8_t*, std::uint32_t) override { return false; }
    bool SetFeature(Handle, const std::uint8_t*, std::uint32_t) override { return false; }
    bool GetInputReport(Handle, std::uint8_t*, std::uint32_t) override { return false; }
    bool SetOutputReport(Handle, const std::uint8_t*, std::uint32_t) override { return false; }
    bool FlushQueue(Handle) override { return false; }
    Event CreateTransferEvent() override { return 0; }
    void CloseTransferEvent(Event) override {}
    // Failed rather than Pending, so that no caller is sent on to wait for a transfer that was
    // never started.
    TransferStart StartRead(Handle, std::uint8_t*, std::uint32_t, Transfer&, std::uint32_t&) override { return TransferStart::Failed; }
    TransferStart StartWrite(Handle, const std::uint8_t*, std::uint32_t, Transfer&, std::uint32_t&) override { return TransferStart::Failed; }
    WaitResult WaitForTransfer(Transfer&, std::uint32_t) override { return WaitResult::Failed; }
    std::uint32_t GetTransferResult(Handle, Transfer&, bool) override { return 0; }
    void CancelIo(Handle) override {}
    OsVersion GetOsVersion() override { return {}; }
    void Sleep(std::uint32_t) override {}
};

// One shared object, built on the first call.
HidPlatform& DefaultHidPlatform() {
    static NoDevicesPlatform platform;
    return platform;
}

}  // namespace zav::platform
