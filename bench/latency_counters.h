// The median and 99th percentile of a benchmark's latencies, as counters
// (median_us, p99_us, each name after prefix).
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace zav::bench {

void ReportLatencies(benchmark::State& state, std::vector<double> seconds, const std::string& prefix = "");

}  // namespace zav::bench
