// A place HID devices are found on Linux (hidraw nodes, and others later);
// the platform lists the paths of all sources as one enumeration.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/hid/linux/linux_hid_device.h"

namespace zav::platform {

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    // Appends the paths of the devices present now, in a stable order.
    virtual void AppendPaths(std::vector<std::string>& paths) = 0;
    // Opens one of this source's paths, exclusively; null when the path is
    // not this source's or the device cannot be opened.
    virtual std::unique_ptr<LinuxHidDevice> Open(const std::string& path) = 0;
};

}  // namespace zav::platform
