// Lists the running zav-virtual-adapters among the attached HID devices,
// found by their sockets in the user's private runtime directory, as
// hardware is found by its hidraw nodes: the unnamed adapter first, then the
// named ones by name.
#pragma once

#include "platform/hid/linux/device_source.h"

namespace zav::platform {

class VirtualAdapterSource final : public DeviceSource {
public:
    void AppendPaths(std::vector<std::string>& paths) override;
    std::unique_ptr<LinuxHidDevice> Open(const std::string& path) override;
};

}  // namespace zav::platform
