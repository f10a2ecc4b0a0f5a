// The HID report descriptor of an adapter as real hardware declares it:
// vendor usage page, feature reports 0x40..0x4B with the bridge protocol's
// lengths, and data reports 0x81..0xBF that all carry 63 bytes, so every
// input and output report is 64 bytes long.
#pragma once

#include <cstdint>
#include <vector>

namespace zav::uhid {

std::vector<std::uint8_t> AdapterReportDescriptor();

}  // namespace zav::uhid
