// ZAVSendXbox360Input round trip through the real stack (exports, connection,
// bridge, HID device) against the in-process adapter model: time per
// confirmed send, and heap allocations per send (the goal is none).
#include <benchmark/benchmark.h>

#include "tests/core/connection_rig.h"
#include "tests/fakes/counting_allocator.h"

namespace {

void BM_ConfirmedSend(benchmark::State& state) {
    zav::ConnectionRig rig;
    rig.fake.SetRecording(false);
    rig.AddAdapter();
    if (ZAVConnect() != STATUS_OK) {
        state.SkipWithError("connect failed");
        return;
    }
    Xbox360InputState input{};
    std::int64_t failed = 0;
    const std::size_t before = zav::testing::AllocationCount();
    for (auto _ : state) {
        input.axis[0] = static_cast<std::int8_t>(input.axis[0] == 127 ? -127 : input.axis[0] + 1);
        if (ZAVSendXbox360Input(&input) != STATUS_OK) ++failed;
    }
    const std::size_t made = zav::testing::AllocationCount() - before;
    if (failed != 0) state.SkipWithError("a send was not confirmed");
    state.counters["allocs_per_send"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConfirmedSend);

}  // namespace
