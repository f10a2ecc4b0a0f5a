// A second program for the Windows backend's tests: tries to open the first
// HID interface as the library does and says whether it could.
#include <cstdio>

#include "core/hid/hid_device.h"

int main() {
    char16_t path[zav::kDevicePathUnits];
    if (!zav::HidDevice::GetDevicePath(0, path)) {
        std::puts("no device");
        return 1;
    }
    zav::platform::HidPlatform& hid = zav::platform::Hid();
    const zav::platform::Handle handle = hid.OpenDevice(path);
    if (!zav::platform::IsValidHandle(handle)) {
        std::puts("refused");
        return 0;
    }
    std::puts("opened");
    hid.CloseDevice(handle);
    return 0;
}
