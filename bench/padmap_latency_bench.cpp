// padmap's send loop, with its mapper and adapter link, through the library's
// exports to a virtual adapter served from this process: the time from an
// input event available to padmap's input source to the first frame at the
// adapter that carries it. A button change is sent at once; mouse movement
// rides the next period's frame, so both should arrive within a period plus a
// round trip. Events come at random phases of the period.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "adapter_server.h"
#include "input_source.h"
#include "program_platform.h"
#include "send_loop.h"
#include "zavcore.h"

namespace {

using zav::padmap::Clock;
using zav::padmap::InputEvent;
using zav::padmap::InputType;

constexpr std::uint16_t kButtonKey = 30;  // A
constexpr int kButtonDigital = 0;
constexpr std::int32_t kMouseStep = 40;  // counts: well off centre, one sign then the other
constexpr std::size_t kRoundTripSends = 500;
constexpr auto kGiveUp = std::chrono::seconds(2);

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Hands events over as a device backend hands over what the kernel read:
// a waiting Wait returns as soon as one is pushed.
class ScriptedSource final : public zav::padmap::InputSource {
public:
    bool Wait(Clock::time_point deadline, std::vector<InputEvent>& events) override {
        std::unique_lock lock(mutex_);
        ready_.wait_until(lock, deadline, [&] { return !pending_.empty() || ended_; });
        events.insert(events.end(), pending_.begin(), pending_.end());
        pending_.clear();
        return !ended_;
    }
    void SetGrab(bool) override {}
    void Choose(const zav::padmap::DeviceChoice&) override {}

    void Push(const InputEvent& event) {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(event);
        }
        ready_.notify_one();
    }
    void End() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        ready_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<InputEvent> pending_;
    bool ended_ = false;
};

using FrameTest = std::function<bool(const zav::adapter::ConsoleState&)>;

// A virtual adapter served from a thread of this process, in a private
// runtime directory, that notes when the first frame passing a test arrives.
class WatchedAdapter {
public:
    WatchedAdapter() {
        char pattern[] = "/tmp/zav-bench.XXXXXX";
        runtime_ = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        if (!server_.Listen().empty()) std::abort();
        thread_ = std::thread([this] { Serve(); });
    }
    ~WatchedAdapter() {
        serving_ = false;
        thread_.join();
        std::filesystem::remove_all(runtime_);
    }

    // Tests the frames received from now on.
    void Await(FrameTest test) {
        std::lock_guard lock(mutex_);
        test_ = std::move(test);
        arrived_.reset();
    }
    // When the first frame to pass arrived; nothing if none did in time.
    std::optional<Clock::time_point> Arrival() {
        std::unique_lock lock(mutex_);
        arrival_.wait_for(lock, kGiveUp, [&] { return arrived_.has_value(); });
        return arrived_;
    }

private:
    void Serve() {
        std::uint64_t seen = 0;
        while (serving_) {
            server_.Serve(1);
            // Serve returns as soon as it has handled a frame: its arrival.
            const Clock::time_point now = Clock::now();
            const std::uint64_t received = model_.Counters().framesReceived;
            if (received == seen) continue;
            std::lock_guard lock(mutex_);
            const std::size_t logged = model_.LoggedFrames();
            const std::size_t fresh = static_cast<std::size_t>(std::min<std::uint64_t>(received - seen, logged));
            seen = received;
            if (!test_ || arrived_) continue;
            for (std::size_t i = logged - fresh; i < logged; ++i) {
                if (test_(model_.LoggedFrame(i).console)) {
                    arrived_ = now;
                    arrival_.notify_one();
                    break;
                }
            }
        }
    }

    zav::adapter::AdapterModel model_;
    zav::virtual_adapter::AdapterServer server_{model_};
    std::string runtime_;
    std::atomic<bool> serving_{true};
    std::mutex mutex_;
    std::condition_variable arrival_;
    FrameTest test_;
    std::optional<Clock::time_point> arrived_;
    std::thread thread_;
};

WatchedAdapter& Adapter() {
    static WatchedAdapter adapter;
    return adapter;
}

// The median confirmed send through the exports, before the loop takes the
// adapter.
std::optional<double> MedianRoundTripUs() {
    if (ZAVConnect() != STATUS_OK) return std::nullopt;
    std::vector<double> times;
    Xbox360InputState input{};
    for (std::size_t i = 0; i < kRoundTripSends; ++i) {
        input.axis[0] = static_cast<std::int8_t>(i % 2 == 0 ? 10 : -10);
        const Clock::time_point before = Clock::now();
        if (ZAVSendXbox360Input(&input) != STATUS_OK) break;
        times.push_back(Microseconds(Clock::now() - before));
    }
    ZAVDisconnect();
    if (times.size() != kRoundTripSends) return std::nullopt;
    return Percentile(times, 0.5);
}

// A button on A; the mouse on the right stick as the defaults have it: no
// smoothing, so a period without movement is centre.
zav::padmap::Profile LatencyProfile() {
    zav::padmap::Profile profile;
    profile.name = "latency";
    profile.buttons.push_back({kButtonKey, kButtonDigital});
    profile.mouse = zav::padmap::MouseStick{};
    return profile;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

enum class EventKind { Button, Mouse };

// The n-th event of a kind and the test its frame passes: the button goes
// down and up, the mouse moves right and left, so no earlier frame passes.
std::pair<InputEvent, FrameTest> NthEvent(EventKind kind, std::uint64_t n) {
    const bool first = n % 2 == 0;
    if (kind == EventKind::Button) {
        const InputEvent event{0, InputType::Key, kButtonKey, first ? zav::padmap::kPressed : zav::padmap::kReleased};
        return {event, [first](const zav::adapter::ConsoleState& console) {
                    return zav::adapter::IsDigitalPressed(console, kButtonDigital) == first;
                }};
    }
    const InputEvent event{0, InputType::Relative, zav::padmap::kRelX, first ? kMouseStep : -kMouseStep};
    return {event, [first](const zav::adapter::ConsoleState& console) {
                return first ? console.axis[2] > 0 : console.axis[2] < 0;
            }};
}

void MeasureEventToFrame(benchmark::State& state, EventKind kind) {
    WatchedAdapter& adapter = Adapter();
    const std::optional<double> roundTripUs = MedianRoundTripUs();
    if (!roundTripUs) {
        state.SkipWithError("no confirmed sends to the virtual adapter");
        return;
    }
    zav::padmap::PadmapOptions options;
    options.period = std::chrono::milliseconds(state.range(0));
    options.quiet = true;
    const std::vector<zav::padmap::Profile> profiles{LatencyProfile()};
    ScriptedSource source;
    std::unique_ptr<std::FILE, FileCloser> quiet(std::fopen("/dev/null", "w"));
    zav::padmap::StatusConsole console(quiet.get(), false);
    const Clock::time_point start = Clock::now();
    // The loop's thread times as padmap's main thread does.
    std::thread loop([&] {
        const zav::padmap::FineTiming timing;
        zav::padmap::RunSendLoop({options, profiles, source, console, start});
    });

    // Connected once the loop's frames arrive.
    adapter.Await([](const zav::adapter::ConsoleState&) { return true; });
    const bool connected = adapter.Arrival().has_value();

    std::mt19937 random(15);
    const auto periodUs = std::chrono::duration_cast<std::chrono::microseconds>(options.period).count();
    std::uniform_int_distribution<long> phase(0, periodUs - 1);
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        if (!connected) {
            state.SkipWithError("padmap's loop did not reach the virtual adapter");
            break;
        }
        // The last frame just arrived: a random wait puts the event at a
        // random phase of the period.
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
        auto [event, test] = NthEvent(kind, latencies.size());
        adapter.Await(std::move(test));
        const Clock::time_point available = Clock::now();
        event.timeUs = std::chrono::duration_cast<std::chrono::microseconds>(available - start).count();
        source.Push(event);
        const std::optional<Clock::time_point> arrived = adapter.Arrival();
        if (!arrived) {
            state.SkipWithError("the event's frame never reached the adapter");
            break;
        }
        const double seconds = std::chrono::duration<double>(*arrived - available).count();
        latencies.push_back(seconds * 1e6);
        state.SetIterationTime(seconds);
    }
    source.End();
    loop.join();
    if (latencies.empty()) return;
    const double p99 = Percentile(latencies, 0.99);
    const double bound = static_cast<double>(periodUs) + *roundTripUs;
    state.counters["p50_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = p99;
    state.counters["max_us"] = Percentile(latencies, 1.0);
    state.counters["period_us"] = static_cast<double>(periodUs);
    state.counters["round_trip_us"] = *roundTripUs;
    state.counters["p99_within_period_plus_rt"] = p99 <= bound ? 1 : 0;
}

void BM_ButtonToFrame(benchmark::State& state) {
    MeasureEventToFrame(state, EventKind::Button);
}
BENCHMARK(BM_ButtonToFrame)->ArgName("period_ms")->Arg(4)->Arg(1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_MouseToFrame(benchmark::State& state) {
    MeasureEventToFrame(state, EventKind::Mouse);
}
BENCHMARK(BM_MouseToFrame)->ArgName("period_ms")->Arg(4)->Arg(1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
