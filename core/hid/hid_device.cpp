#include "core/hid/hid_device.h"

namespace zav {

// Placeholder until HID access lands.
HidDevice::HidDevice() : readTimeout(kNoTimeout), writeTimeout(kNoTimeout) { ResetState(); }
HidDevice::~HidDevice() = default;
void HidDevice::ResetState() {
    handle = platform::kInvalidHandle;
    opened = 0;
    inputReportLength = outputReportLength = featureReportLength = 0;
    inputBufferCount = 0;
}

}  // namespace zav
