/*
 * Sorts its own copy of the latencies and reports two ranks in microseconds.
 */
#include "latency_counters.h"

#include <algorithm>
#include <cstddef>

namespace zav::bench {

void ReportLatencies(benchmark::State& state, std::vector<double> seconds, const std::string& prefix) {
    // With no samples, size() - 1 below would wrap.
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double fraction) {
        // The index rounds down: 0.99 of 500 samples reads index 494.
        return seconds[static_cast<std::size_t>(fraction * static_cast<double>(seconds.size() - 1))] * 1e6;
    };
    state.counters[prefix + "median_us"] = at(0.5);
    state.counters[prefix + "p99_us"] = at(0.99);
}

}  // namespace zav::bench
