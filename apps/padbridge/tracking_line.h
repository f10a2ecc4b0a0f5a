// A tracking line as the motion-tracking process writes it: "%d,%d,%d,%d,%d",
// first number 1000, the fourth and fifth numbers driving the sticks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zav::padbridge {

inline constexpr std::int32_t kTrackingLineMarker = 1000;
inline constexpr int kTrackingNumberCount = 5;
inline constexpr double kLeftStickGain = 1.5;   // axis[0], axis[1]
inline constexpr double kRightStickGain = 3.0;  // axis[2], axis[3]
inline constexpr int kAxisLimit = 127;

// Reads up to five comma-separated numbers from `text` (NUL-terminated) the
// way sscanf with "%d,%d,%d,%d,%d" does, and returns how many were read.
// A number that does not fit 32 bits saturates to INT32_MIN or INT32_MAX
// (where sscanf's behaviour is undefined).
int ReadTrackingNumbers(const char* text, std::array<std::int32_t, kTrackingNumberCount>& numbers);

// number * gain, fraction dropped toward zero, limited to [-127, 127].
std::int8_t StickAxis(std::int32_t number, double gain);

// The four axes that a tracking line sets, or nothing when the text is not a
// tracking line (fewer than 2 characters, fewer than five numbers, or a
// first number other than 1000).
std::optional<std::array<std::int8_t, 4>> ReadTrackingLine(const char* text);

}  // namespace zav::padbridge
