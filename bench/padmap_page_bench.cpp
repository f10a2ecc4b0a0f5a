// What padmap's page costs the send loop: one publish of the live state
// while server threads read it back as fast as they can (a live view reads
// 40 times a second; these read without pause), and the loop's look for the
// page's requests.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "live_board.h"

namespace {

zav::padmap::LiveSnapshot Snapshot() {
    zav::padmap::LiveSnapshot snapshot;
    snapshot.profile = "desk";
    snapshot.path = "/home/someone/profiles/desk.toml";
    snapshot.profiles = {"desk", "sniper"};
    snapshot.mouse = zav::padmap::MouseStick{};
    return snapshot;
}

void BM_PublishWhileReadersRead(benchmark::State& state) {
    zav::padmap::LiveBoard board;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < state.range(0); ++i) {
        readers.emplace_back([&] {
            while (!stop) benchmark::DoNotOptimize(board.Latest());
        });
    }
    const zav::padmap::LiveSnapshot snapshot = Snapshot();
    for (auto _ : state) board.Publish(snapshot);
    stop = true;
    for (std::thread& reader : readers) reader.join();
    state.counters["published"] = static_cast<double>(board.Latest().sequence);
    state.counters["iterations"] = static_cast<double>(state.iterations());
}
BENCHMARK(BM_PublishWhileReadersRead)->Arg(0)->Arg(1)->Arg(10)->UseRealTime();

void BM_TakeRequestsWhenNone(benchmark::State& state) {
    zav::padmap::LiveBoard board;
    for (auto _ : state) benchmark::DoNotOptimize(board.TakeRequests());
}
BENCHMARK(BM_TakeRequestsWhenNone);

}  // namespace
