// The whole path to a virtual adapter process's socket: the transport's own
// round trip, a confirmed send through the library on top of it, and
// padbridge's latency from a tracking line stored to its frame at the adapter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "latency_counters.h"
#include "platform/virtual_link/virtual_adapter_link.h"
#include "served_adapter.h"
#include "text_channel/shared_text_channel.h"
#include "zavcore.h"

namespace {

using Clock = std::chrono::steady_clock;
using zav::bench::Adapter;

// The transport alone: one output report to the adapter and its echo back.
void BM_SocketRoundTrip(benchmark::State& state) {
    auto link = zav::platform::VirtualAdapterLink::Open(Adapter().SocketPath());
    if (!link) {
        state.SkipWithError("no virtual adapter");
        return;
    }
    const std::uint8_t setup[][3] = {{0x40, 0x02}, {0x41, 0x00}, {0x45, 0x01}, {0x4B, 0xFB, 0x04}, {0x4B, 0x04, 0x04}};
    for (const auto& report : setup) link->SetFeature(report, report[0] == 0x4B ? 3 : 2);
    std::uint8_t input[64];
    link->TakeInput(input, sizeof input, 1000);  // the neutral frame
    std::uint8_t output[64] = {0x86, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01};
    for (auto _ : state) {
        ++output[3];
        if (!link->WriteOutput(output, sizeof output) ||
            link->TakeInput(input, sizeof input, 1000) != zav::platform::ReportRead::Report) {
            state.SkipWithError("no echo");
            break;
        }
    }
    const std::uint8_t close[2] = {0x40, 0x02};
    link->SetFeature(close, 2);
}
BENCHMARK(BM_SocketRoundTrip)->UseRealTime();

// A confirmed send through the exports, the same transport underneath.
void BM_ConfirmedSend(benchmark::State& state) {
    Adapter();
    if (ZAVConnect() != STATUS_OK) {
        state.SkipWithError("connect failed");
        return;
    }
    Xbox360InputState input{};
    for (auto _ : state) {
        input.axis[0] = static_cast<std::int8_t>(input.axis[0] == 127 ? -127 : input.axis[0] + 1);
        if (ZAVSendXbox360Input(&input) != STATUS_OK) {
            state.SkipWithError("a send was not confirmed");
            break;
        }
    }
    ZAVDisconnect();
}
BENCHMARK(BM_ConfirmedSend)->UseRealTime();

// padbridge as a separate process: the time from a line stored in the shared
// region to the first frame at the adapter that carries it.
void BM_LineToFrame(benchmark::State& state) {
    Adapter();
    if (SharedTextChannel::OpenWriter() != 0) {
        state.SkipWithError("shared region unavailable");
        return;
    }
    zav::bench::PadbridgeProcess bridge(ZAV_PADBRIDGE);

    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(state.max_iterations));
    int x = 1;
    for (auto _ : state) {
        x = x % 80 + 1;  // 1.5 x stays within the stick's range
        const int expected = static_cast<int>(x * 1.5);
        const std::string line = "1000,0,0," + std::to_string(x) + ",0";
        const Clock::time_point stored = Clock::now();
        SharedTextChannel::WriteText(line.c_str());
        const Clock::time_point give_up = stored + std::chrono::seconds(5);
        while (Adapter().LastAxis0() != expected && Clock::now() < give_up) {
        }
        const Clock::time_point arrived = Clock::now();
        if (Adapter().LastAxis0() != expected) {
            state.SkipWithError("the line never reached the adapter");
            break;
        }
        const double seconds = std::chrono::duration<double>(arrived - stored).count();
        latencies.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    zav::bench::ReportLatencies(state, std::move(latencies));
    SharedTextChannel::CloseWriter();
}
BENCHMARK(BM_LineToFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
