// One USB HID device as the HID class driver presents it: finds the adapter
// by vendor and product ID, opens it for overlapped I/O, learns its report
// lengths and moves whole reports with bounded waits.
#pragma once

#include <cstdint>

#include "core/hid/hid_status.h"
#include "platform/hid/hid_platform.h"

namespace zav {

inline constexpr std::uint16_t kAdapterVendorId = 0x10C4;
inline constexpr std::uint16_t kAdapterProductId = 0x8253;
inline constexpr std::uint32_t kDevicePathUnits = 260;    // NUL included
inline constexpr std::uint32_t kSerialNumberBytes = 512;  // 256 UTF-16 units
inline constexpr std::uint32_t kMaxInterfaceIndex = 64;   // indices 0..63 are examined
inline constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;

class HidDevice {
public:
    HidDevice();
    virtual ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    static bool GetDevicePath(std::uint32_t index, char16_t (&path)[kDevicePathUnits]);
    static platform::Handle OpenAdapterPath(const char16_t* path);
    static std::uint32_t GetDeviceCount();
    static HidStatus GetSerialNumber(std::uint32_t index, void* serial);

    void ResetState();
    HidStatus Open(std::uint16_t requested);
    HidStatus Close();
    bool IsOpen();
    HidStatus ReadInput(std::uint8_t* buffer, std::uint32_t bufferLength, std::uint16_t reportCount,
                        std::uint32_t& bytesRead);
    HidStatus WriteOutput(const std::uint8_t* buffer, std::uint32_t length);
    HidStatus GetFeature(std::uint8_t* buffer, std::uint32_t length);
    HidStatus SetFeature(const std::uint8_t* buffer, std::uint32_t length);
    HidStatus GetInputReport(std::uint8_t* buffer, std::uint32_t length);
    HidStatus SetOutputReport(const std::uint8_t* buffer, std::uint32_t length);
    bool FlushQueue();
    void SetTimeouts(std::uint32_t read, std::uint32_t write);
    void GetTimeouts(std::uint32_t& read, std::uint32_t& write) const;
    std::uint16_t GetInputReportLength() const { return inputReportLength; }
    std::uint16_t GetOutputReportLength() const { return outputReportLength; }
    std::uint16_t GetFeatureReportLength() const { return featureReportLength; }
    std::uint16_t GetMaxReportRequest() const;

    // Read directly by the bridge and the connection; written only here.
    platform::Handle handle;
    std::int32_t opened;
    std::uint32_t readTimeout;
    std::uint32_t writeTimeout;
    std::uint16_t inputReportLength;
    std::uint16_t outputReportLength;
    std::uint16_t featureReportLength;
    std::uint16_t inputBufferCount;
};

}  // namespace zav
