// The median and 99th percentile of a benchmark's latencies, as counters.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace zav::bench {

void ReportLatencies(benchmark::State& state, std::vector<double> seconds);

}  // namespace zav::bench
