/*
 * Times encoding one controller record and converting it to wire form, with the record changed
 * after each round.
 */
#include <benchmark/benchmark.h>

#include "core/controller_frame.h"

namespace {

void BM_EncodeControllerFrame(benchmark::State& state) {
    Xbox360InputState record{};
    record.digital[10] = 1;
    record.axis[0] = 15;
    record.axis[1] = -15;
    for (auto _ : state) {
        benchmark::DoNotOptimize(record);
        auto wire = zav::ToWireForm(zav::EncodeControllerFrame(record));
        benchmark::DoNotOptimize(wire);
        // Runs from 0 to 126, then wraps to 0.
        ++record.axis[2] %= 127;
    }
}
BENCHMARK(BM_EncodeControllerFrame);

}  // namespace
