// Any report descriptor a device (or something posing as one) may present to
// the hidraw backend.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/hid/linux/hid_report_descriptor.h"

namespace {

// A stated report holds its ID byte and at least one byte of data.
bool PlausibleLength(std::uint16_t length) { return length == 0 || length >= 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> descriptor(data, size);
    const auto caps = zav::platform::ParseReportLengths(descriptor);
    (void)zav::platform::UsesReportIds(descriptor);
    if (caps && !(PlausibleLength(caps->inputReportByteLength) && PlausibleLength(caps->outputReportByteLength) &&
                  PlausibleLength(caps->featureReportByteLength))) {
        __builtin_trap();
    }
    return 0;
}
