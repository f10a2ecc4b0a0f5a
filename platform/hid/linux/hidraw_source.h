// Devices of the kernel's hidraw driver: /dev/hidrawN, described under
// /sys/class/hidraw/hidrawN.
#pragma once

#include <string>

#include "platform/hid/linux/device_source.h"

namespace zav::platform {

// hidraw keeps a fixed queue of input reports per open file (63 on 6.1
// kernels; new reports are dropped while it is full). It cannot be changed,
// so this is what the input-buffer count reads back.
inline constexpr std::uint32_t kHidrawQueueDepth = 63;

class HidrawSource final : public DeviceSource {
public:
    // Roots of sysfs and of the device nodes ("/sys", "/dev" on a real system).
    HidrawSource(std::string sysRoot, std::string devRoot);

    void AppendPaths(std::vector<std::string>& paths) override;
    std::unique_ptr<LinuxHidDevice> Open(const std::string& path) override;

private:
    std::string sysRoot_;
    std::string devRoot_;
};

}  // namespace zav::platform
