// The whole path to a virtual adapter process's socket: the transport's own
// round trip, a confirmed send through the library on top of it, and
// padbridge's latency from a tracking line stored to its frame at the adapter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "adapter_server.h"
#include "text_channel/shared_text_channel.h"
#include "platform/virtual_link/virtual_adapter_link.h"
#include "zavcore.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A virtual adapter served from a thread of this process, in a private
// runtime directory; the newest frame's console state is published for the
// line-to-frame measurement.
class ServedAdapter {
public:
    ServedAdapter() {
        char pattern[] = "/tmp/zav-bench.XXXXXX";
        runtime_ = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        if (!server_.Listen().empty()) std::abort();
        thread_ = std::thread([this] {
            std::uint64_t seen = 0;
            while (serving_) {
                server_.Serve(1);
                const std::uint64_t received = model_.Counters().framesReceived;
                if (received != seen) {
                    seen = received;
                    lastAxis0_ = model_.Console().axis[0];
                    frames_ = received;
                }
            }
        });
    }
    ~ServedAdapter() {
        serving_ = false;
        thread_.join();
        std::filesystem::remove_all(runtime_);
    }
    std::string SocketPath() const { return server_.SocketPath(); }
    int LastAxis0() const { return lastAxis0_; }

private:
    zav::adapter::AdapterModel model_;
    zav::virtual_adapter::AdapterServer server_{model_};
    std::string runtime_;
    std::atomic<bool> serving_{true};
    std::atomic<int> lastAxis0_{0};
    std::atomic<std::uint64_t> frames_{0};
    std::thread thread_;
};

ServedAdapter& Adapter() {
    static ServedAdapter adapter;
    return adapter;
}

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
    int keys[2];
    if (pipe(keys) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, keys[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, keys[1]);
    char* argv[] = {const_cast<char*>(ZAV_PADBRIDGE), nullptr};
    pid_t bridge = 0;
    if (posix_spawn(&bridge, ZAV_PADBRIDGE, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(keys[0]);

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
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        const auto at = [&](double fraction) {
            return latencies[static_cast<std::size_t>(fraction * static_cast<double>(latencies.size() - 1))] * 1e6;
        };
        state.counters["median_us"] = at(0.5);
        state.counters["p99_us"] = at(0.99);
    }
    const char escape = 27;
    (void)!write(keys[1], &escape, 1);
    close(keys[1]);
    waitpid(bridge, nullptr, 0);
    SharedTextChannel::CloseWriter();
}
BENCHMARK(BM_LineToFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
