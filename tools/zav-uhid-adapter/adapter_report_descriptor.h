// The HID report descriptor of an adapter as real hardware declares it:
// vendor usage page, feature reports 0x40..0x4B with the bridge protocol's
// lengths, and data reports 0x81..0xBF that all carry 63 bytes, so every
// input and output report is 64 bytes long.
#pragma once

#include <cstdint>
#include <vector>

namespace zav::uhid {

inline constexpr std::uint8_t kFirstFeatureReportId = 0x40;
inline constexpr std::uint8_t kLastFeatureReportId = 0x4B;
inline constexpr std::uint8_t kFirstDataReportId = 0x81;
inline constexpr std::uint8_t kLastDataReportId = 0xBF;
inline constexpr std::uint32_t kDataReportBytes = 63;  // after the report ID

// Data bytes after the report ID of feature report `id` (0x40..0x4B).
std::uint32_t FeatureDataLength(std::uint8_t id);

std::vector<std::uint8_t> AdapterReportDescriptor();

}  // namespace zav::uhid
