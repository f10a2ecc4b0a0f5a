#include "tools/trackfeed/demo_motion.h"

#include <cmath>
#include <numbers>

namespace trackfeed {

std::string DemoLine(std::uint64_t index, std::uint32_t linesPerSecond) {
    const double seconds = static_cast<double>(index) / linesPerSecond;
    const double angle = 2.0 * std::numbers::pi * std::fmod(seconds, kDemoPeriodSeconds) / kDemoPeriodSeconds;
    const long x = std::lround(kDemoRadius * std::cos(angle));
    const long y = std::lround(kDemoRadius * std::sin(angle));
    return "1000,0,0," + std::to_string(x) + "," + std::to_string(y);
}

}  // namespace trackfeed
