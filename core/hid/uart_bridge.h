// The adapter's HID-to-serial protocol: the open and close handshakes, one
// operation per feature report 0x40-0x4B, and serial bytes carried in data
// reports whose ID is 0x80 plus the number of bytes they hold.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/hid/hid_device.h"
#include "core/hid/hid_status.h"

namespace zav {

// Bit 2 of report 0x4B holds the console side in reset while it is clear.
// The report's last byte is always this bit.
inline constexpr std::uint8_t kConsoleRunBit = 0x04;

// Serial line settings as report 0x46 carries them.
struct LineConfig {
    std::uint32_t baudRate = 0;
    std::array<std::uint8_t, 4> lineSettings{};  // passed through unchanged
};

class UartBridge {
public:
    UartBridge();
    virtual ~UartBridge();
    UartBridge(const UartBridge&) = delete;
    UartBridge& operator=(const UartBridge&) = delete;

    // Only tests call these two.
    static std::uint32_t GetDeviceCount();
    static HidStatus GetSerialNumber(std::uint32_t index, void* serial);

    HidStatus Open();
    HidStatus Close();
    bool IsOpen();
    bool IsEnabled();

    // Sends `length` bytes in output reports; adds the payload of every report
    // written to *written (when not null).
    HidStatus WriteData(const std::uint8_t* data, std::uint32_t length, std::uint32_t* written);
    // One read: the payload of every data report received, from destination[0].
    HidStatus ReadData(std::uint8_t* destination, std::uint32_t capacity, std::uint16_t* count);
    // The most payload one ReadData can deliver.
    std::uint16_t ReadCapacity() const;
    // Only tests call FlushInput: the connection flushes the device itself.
    HidStatus FlushInput();

    // One operation per feature report. The library uses the control, state
    // and activate reports (through Open and Close), Enable, SetLineConfig,
    // SetReportI and SetReportK; the others only tests call.
    HidStatus SetControl(std::uint8_t code);
    HidStatus Activate();
    HidStatus GetState(std::uint8_t* state);
    HidStatus GetReportC(std::uint8_t* value);
    HidStatus GetReportD(std::uint8_t* value);
    HidStatus GetReportJ(std::uint8_t* value);
    HidStatus Enable();
    HidStatus Disable();
    HidStatus SetLineConfig(const LineConfig* config);
    HidStatus GetLineConfig(LineConfig* config);
    HidStatus GetReportG(std::array<std::uint16_t, 2>* values);
    HidStatus SetReportH(bool first, bool second);
    HidStatus SetReportI(const std::array<std::uint8_t, 4>* bytes);
    HidStatus GetReportI(std::array<std::uint8_t, 4>* bytes);
    HidStatus SetReportK(std::uint8_t value);

    // Read directly by the connection; written only here.
    HidDevice device;
    std::int32_t enabled;
    std::unique_ptr<std::uint8_t[]> featureBuffer;
    std::unique_ptr<std::uint8_t[]> writeBuffer;
    std::unique_ptr<std::uint8_t[]> readBuffer;
    std::uint16_t featureReportLength;
    std::uint16_t outputReportLength;
    std::uint16_t inputReportLength;

private:
    // The common steps of a feature report: `data` fills a set report's data
    // bytes; a get report's data bytes come back in featureBuffer.
    HidStatus SetReport(std::uint8_t id, std::uint32_t length, const std::uint8_t* data);
    HidStatus GetReport(std::uint8_t id, std::uint32_t length);
    HidStatus GetByteReport(std::uint8_t id, std::uint8_t* value);
    HidStatus SendEnable(std::uint8_t on);
    // The steps of HidDevice::Close, without any report.
    void CloseDevice();
    void ReleaseBuffers();
};

}  // namespace zav
