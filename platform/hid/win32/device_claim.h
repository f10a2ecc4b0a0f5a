// A mark that the library in this process holds a device, for as long as it
// has the device open: the library in another process of the session passes
// the device over. Windows' HID class driver refuses a second open of a
// device opened without sharing anyway; wine's HID stack lets it through,
// and this mark does not depend on the driver.
#pragma once

#include <windows.h>

namespace zav::platform {

class DeviceClaim {
public:
    // Claims the device at `path` (a device interface path); Held() tells
    // whether it was free to claim.
    explicit DeviceClaim(const char16_t* path);
    ~DeviceClaim();
    DeviceClaim(DeviceClaim&& other) noexcept;
    DeviceClaim(const DeviceClaim&) = delete;
    DeviceClaim& operator=(const DeviceClaim&) = delete;
    DeviceClaim& operator=(DeviceClaim&&) = delete;

    bool Held() const { return mark_ != nullptr; }

private:
    HANDLE mark_ = nullptr;
};

}  // namespace zav::platform
