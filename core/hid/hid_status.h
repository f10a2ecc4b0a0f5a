// Result codes of the library's internal HID and bridge operations.
#pragma once

#include <cstdint>

namespace zav {

using HidStatus = std::uint8_t;

inline constexpr HidStatus HID_OK = 0;
inline constexpr HidStatus HID_NOT_FOUND = 1;
inline constexpr HidStatus HID_NOT_OPEN = 2;
inline constexpr HidStatus HID_ALREADY_OPEN = 3;
inline constexpr HidStatus HID_TIMEOUT = 4;
inline constexpr HidStatus HID_IO_FAILED = 5;
inline constexpr HidStatus HID_BAD_ARGUMENT = 6;
inline constexpr HidStatus HID_BAD_HANDLE = 7;
inline constexpr HidStatus HID_BAD_BUFFER_SIZE = 8;

}  // namespace zav
