// The depth camera's 11-bit readings to millimetres. The camera measures
// disparity, whose inverse is close to linear in distance; this is the
// common fit of that line, good to about 1 % from 0.5 to 4 m.
#pragma once

#include <cstdint>

namespace zav::camtrack {

// The reading that says "no depth here".
inline constexpr std::uint16_t kRawNoReading = 2047;
// Past this the fit means nothing: readings from beyond are taken as none.
inline constexpr std::uint16_t kFarthestMillimetres = 10000;

// Millimetres for a reading; 0 for none (kRawNoReading, or out of the fit).
std::uint16_t RawDepthToMillimetres(std::uint16_t raw);

}  // namespace zav::camtrack
