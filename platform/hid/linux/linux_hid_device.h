// One open HID device on Linux, whatever source it came from.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hid/hid_platform.h"
#include "platform/hid/report_read.h"

namespace zav::platform {

// hidraw keeps a fixed queue of input reports per open file (63 on 6.1
// kernels; new reports are dropped while it is full). It cannot be changed,
// so this is what the input-buffer count reads back; a virtual adapter's
// device keeps a queue as deep.
inline constexpr std::uint32_t kHidrawQueueDepth = 63;

class LinuxHidDevice {
public:
    virtual ~LinuxHidDevice() = default;

    virtual bool GetAttributes(HidAttributes& attributes) = 0;
    virtual bool GetCaps(HidCaps& caps) = 0;
    virtual bool GetSerial(std::string& serial) = 0;
    virtual bool GetFeature(std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool GetInputReport(std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool SetOutputReport(const std::uint8_t* buffer, std::uint32_t length) = 0;
    // Readable (POLLIN) while an input report is queued.
    virtual int PollFd() const = 0;
    // Takes one queued input report without blocking, report ID in byte 0,
    // zero-padded to `length`.
    virtual ReportRead ReadReport(std::uint8_t* report, std::uint32_t length) = 0;
    // One whole output report, report ID in byte 0, given up on after
    // `timeoutMs` where the device can be waited for that way.
    virtual WaitResult Write(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t timeoutMs) = 0;
};

}  // namespace zav::platform
