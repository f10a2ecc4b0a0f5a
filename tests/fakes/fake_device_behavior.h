// What answers a fake HID device's reports. The scripted fake platform owns
// the device list and the transfer mechanics; a behaviour decides what the
// device says (the adapter model, or a test's own script).
#pragma once

#include <cstdint>

#include "platform/hid/report_read.h"

namespace zav::testing {

using platform::ReportRead;

class FakeDeviceBehavior {
public:
    virtual ~FakeDeviceBehavior() = default;

    // buffer[0] is the report ID; false refuses the request.
    virtual bool GetFeature(std::uint8_t* buffer, std::uint32_t length) = 0;
    virtual bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) = 0;
    // One whole output report; false fails the write.
    virtual bool WriteOutput(const std::uint8_t* buffer, std::uint32_t length) = 0;
    // Takes the next queued input report into `report` (exactly `length`
    // bytes, zero-padded), Empty when none is queued, Failed when the
    // device is gone.
    virtual ReportRead ReadInput(std::uint8_t* report, std::uint32_t length) = 0;
    // Discards every queued input report.
    virtual void Flush() = 0;
};

}  // namespace zav::testing
