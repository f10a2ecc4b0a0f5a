// The Linux backend: the behaviour of the Windows HID calls from hidraw.
// Handles are tokens for owned per-device records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/hid_platform.h"
#include "platform/hid/linux/device_source.h"

namespace zav::platform {

class LinuxHidPlatform final : public HidPlatform {
public:
    // Roots of sysfs and of the device nodes; tests point them at a tree of their own.
    explicit LinuxHidPlatform(std::string sysRoot = "/sys", std::string devRoot = "/dev");
    ~LinuxHidPlatform() override;

    // A further place devices are listed from, after those already present.
    void AddSource(std::unique_ptr<DeviceSource> source);

    InterfaceLookup GetInterfacePath(std::uint32_t index, std::u16string& path) override;
    Handle OpenDevice(const char16_t* path) override;
    void CloseDevice(Handle handle) override;
    bool GetAttributes(Handle handle, HidAttributes& attributes) override;
    bool GetCaps(Handle handle, HidCaps& caps) override;
    void SetNumInputBuffers(Handle handle, std::uint32_t count) override;
    bool GetNumInputBuffers(Handle handle, std::uint32_t& count) override;
    bool GetSerialNumberString(Handle handle, void* buffer, std::uint32_t length) override;
    bool GetFeature(Handle handle, std::uint8_t* buffer, std::uint32_t length) override;
    bool SetFeature(Handle handle, const std::uint8_t* buffer, std::uint32_t length) override;
    bool GetInputReport(Handle handle, std::uint8_t* buffer, std::uint32_t length) override;
    bool SetOutputReport(Handle handle, const std::uint8_t* buffer, std::uint32_t length) override;
    bool FlushQueue(Handle handle) override;
    Event CreateTransferEvent() override;
    void CloseTransferEvent(Event event) override;
    TransferStart StartRead(Handle handle, std::uint8_t* buffer, std::uint32_t length, Transfer& transfer,
                            std::uint32_t& transferred) override;
    TransferStart StartWrite(Handle handle, const std::uint8_t* buffer, std::uint32_t length, Transfer& transfer,
                             std::uint32_t& transferred) override;
    WaitResult WaitForTransfer(Transfer& transfer, std::uint32_t timeoutMs) override;
    std::uint32_t GetTransferResult(Handle handle, Transfer& transfer, bool wait) override;
    void CancelIo(Handle handle) override;
    OsVersion GetOsVersion() override;
    void Sleep(std::uint32_t milliseconds) override;

private:
    LinuxHidDevice* Find(Handle handle);
    std::uint32_t InputReportLength(LinuxHidDevice& device);

    std::vector<std::unique_ptr<DeviceSource>> sources_;
    std::map<Handle, std::unique_ptr<LinuxHidDevice>> devices_;
    Handle nextHandle_ = 1;
};

}  // namespace zav::platform
