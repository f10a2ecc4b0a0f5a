// Report lengths from a raw HID report descriptor, as the Windows HID class
// driver's capabilities state them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/hid/hid_platform.h"

namespace zav::platform {

// The largest input, output and feature report of any report ID, in bytes,
// with the report ID byte that every report buffer starts with (0 for a
// device without IDs); 0 for a kind the device has no report of. Nothing for
// a descriptor that ends inside an item.
std::optional<HidCaps> ParseReportLengths(std::span<const std::uint8_t> descriptor);

// Whether any item of the descriptor declares a report ID.
bool UsesReportIds(std::span<const std::uint8_t> descriptor);

}  // namespace zav::platform
