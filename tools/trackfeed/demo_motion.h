// The synthetic motion of `trackfeed --demo`: both sticks go round a circle.
#pragma once

#include <cstdint>
#include <string>

namespace trackfeed {

inline constexpr int kDemoRadius = 40;            // 60 on the left stick, 120 on the right
inline constexpr double kDemoPeriodSeconds = 2.0;  // one turn

// Tracking line number `index` of a feed of `linesPerSecond` lines a second.
std::string DemoLine(std::uint64_t index, std::uint32_t linesPerSecond);

}  // namespace trackfeed
