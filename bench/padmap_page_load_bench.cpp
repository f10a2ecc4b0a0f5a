// padmap's send loop with its page serving 10 clients, against the loop
// without a page: when the loop wakes for each period's frame. Measured are
// the interval from one frame to the next (ideally the period, 4 ms) and the
// lateness of each wake-up past its deadline, their median and 99th
// percentile, with the loop sending to a virtual adapter served in this
// process. Each client asks for the live view (8 are served at once, the
// others refused, asking again every 100 ms) and checks the profile file
// every 3 s, as the page does; they all read as fast as the view comes.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input_source.h"
#include "latency_counters.h"
#include "live_board.h"
#include "profile_loader.h"
#include "program_platform.h"
#include "send_loop.h"
#include "served_adapter.h"
#include "ui_server.h"

namespace {

using zav::padmap::Clock;

constexpr int kFrames = 5000;  // 20 s at the default period
constexpr const char* kToken = "00112233445566778899aabbccddeeff";
constexpr auto kRefusedRetry = std::chrono::milliseconds(100);
constexpr auto kFileCheck = std::chrono::seconds(3);

const char* const kProfileText =
    "[buttons]\n"
    "SPACE = 14\n"
    "[right_stick.mouse]\n"
    "sensitivity = 2.0\n"
    "offset = 8\n"
    "smoothness = 0.1\n";

// No input; notes when each wait for a period's deadline returns, and ends
// after kFrames of them.
class TimedSource final : public zav::padmap::InputSource {
public:
    bool Wait(Clock::time_point deadline, std::vector<zav::padmap::InputEvent>&) override {
        std::this_thread::sleep_until(deadline);
        const Clock::time_point now = Clock::now();
        if (last_) intervals_.push_back(std::chrono::duration<double>(now - *last_).count());
        lateness_.push_back(std::chrono::duration<double>(now - deadline).count());
        last_ = now;
        return intervals_.size() < kFrames;
    }
    void SetGrab(bool) override {}
    void Choose(const zav::padmap::DeviceChoice&) override {}
    std::vector<zav::padmap::SourceDevice> Devices() const override { return {}; }

    const std::vector<double>& Intervals() const { return intervals_; }
    const std::vector<double>& Lateness() const { return lateness_; }

private:
    std::optional<Clock::time_point> last_;
    std::vector<double> intervals_;
    std::vector<double> lateness_;
};

// Clients of the page on threads of their own until destroyed.
class PageClients {
public:
    PageClients(int port, int count) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this, port] { ReadLive(port); });
        threads_.emplace_back([this, port, count] { CheckFile(port, count); });
    }
    ~PageClients() {
        stop_ = true;
        for (std::thread& thread : threads_) thread.join();
    }
    // Bytes of the live view read so far, by all clients: that the page served them.
    std::uint64_t Received() const { return received_; }

private:
    void ReadLive(int port) {
        while (!stop_) {
            httplib::Client client("127.0.0.1", port);
            client.Get((std::string("/api/live?token=") + kToken).c_str(), [this](const char*, std::size_t length) {
                received_ += length;
                return !stop_;
            });
            if (!stop_) std::this_thread::sleep_for(kRefusedRetry);
        }
    }
    void CheckFile(int port, int count) {
        httplib::Client client("127.0.0.1", port);
        for (Clock::time_point next = Clock::now(); !stop_; next += kFileCheck) {
            for (int i = 0; i < count; ++i) client.Get("/api/profile-file", {{"X-Padmap-Token", kToken}});
            while (!stop_ && Clock::now() < next + kFileCheck) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> received_{0};
    std::vector<std::thread> threads_;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void BM_SendLoopFrameTiming(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    zav::bench::Adapter();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zav-page-load-bench";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "bench.toml").string();
    std::ofstream(path) << kProfileText;
    std::string error;
    const std::optional<zav::padmap::Profile> profile = zav::padmap::LoadProfile(path, error);
    if (!profile) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<zav::padmap::Profile> profiles{*profile};
    zav::padmap::PadmapOptions options;
    options.quiet = true;
    const std::unique_ptr<std::FILE, FileCloser> quiet(std::fopen("/dev/null", "w"));
    zav::padmap::StatusConsole console(quiet.get(), false);
    const zav::padmap::FineTiming timing;

    std::vector<double> intervals;
    std::vector<double> lateness;
    double liveBytes = 0;
    for (auto _ : state) {
        zav::padmap::LiveBoard board;
        std::unique_ptr<zav::padmap::UiServer> page;
        std::unique_ptr<PageClients> readers;
        if (clients > 0) {
            page = std::make_unique<zav::padmap::UiServer>(zav::padmap::PageSetup{
                board, ZAVComputeStickValues, kToken, {{path, kProfileText}}, dir.string()});
            if (!page->Start(0, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            readers = std::make_unique<PageClients>(page->Port(), clients);
        }
        TimedSource source;
        const Clock::time_point start = Clock::now();
        zav::padmap::RunSendLoop({options, profiles, source, console, start, nullptr, nullptr, {},
                                  page ? &board : nullptr});
        if (readers) liveBytes += static_cast<double>(readers->Received());
        readers.reset();
        page.reset();
        intervals.insert(intervals.end(), source.Intervals().begin(), source.Intervals().end());
        lateness.insert(lateness.end(), source.Lateness().begin(), source.Lateness().end());
    }
    zav::bench::ReportLatencies(state, intervals, "interval_");
    zav::bench::ReportLatencies(state, lateness, "late_");
    state.counters["clients"] = clients;
    state.counters["live_bytes_per_s"] = benchmark::Counter(liveBytes, benchmark::Counter::kIsRate);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SendLoopFrameTiming)->Arg(0)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
