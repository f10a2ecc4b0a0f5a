// padmap's send loop, with its mapper and adapter link, through the library's
// exports to a virtual adapter served from this process: the time from an
// input event available to padmap's input source to the first frame at the
// adapter that carries it. A button change is sent at once, within a round
// trip; events come at random phases of the period. A mouse, at 125 or
// 1000 Hz, starts a steady move from rest at a random phase: its first report
// rides the next period's frame, so it should arrive within a period, a
// round trip and the timer's wake-up, measured in the same run; while the
// move holds, the stick at the adapter should change by at most a count from
// one frame to the next.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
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
// A brisk sideways move: 2.5 counts a millisecond, so a 1000 Hz mouse sends
// 2 and 3 in turn; held long enough to settle and show its ripple.
constexpr double kMouseCountsPerMs = 2.5;
constexpr auto kMouseMove = std::chrono::milliseconds(80);
constexpr auto kMouseSettled = std::chrono::milliseconds(30);
constexpr std::uint16_t kMouseDevice = 1;
constexpr std::size_t kWakeUps = 1000;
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
// a waiting Wait returns as soon as one is due, each at the time it is
// stamped with (a mouse's reports are scheduled ahead and become available
// as the kernel would hand them over, whatever the scheduling thread does).
class ScriptedSource final : public zav::padmap::InputSource {
public:
    explicit ScriptedSource(Clock::time_point start) : start_(start) {}

    bool Wait(Clock::time_point deadline, std::vector<InputEvent>& events) override {
        std::unique_lock lock(mutex_);
        for (;;) {
            const Clock::time_point now = Clock::now();
            std::size_t due = 0;
            while (due < pending_.size() && pending_[due].first <= now) ++due;
            if (due > 0 || ended_ || now >= deadline) {
                for (std::size_t i = 0; i < due; ++i) events.push_back(pending_[i].second);
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(due));
                return !ended_;
            }
            ready_.wait_until(lock, pending_.empty() ? deadline : std::min(deadline, pending_.front().first));
        }
    }
    void SetGrab(bool) override {}
    void Choose(const zav::padmap::DeviceChoice&) override {}
    std::vector<zav::padmap::SourceDevice> Devices() const override { return {}; }

    // The event, stamped and due at at.
    void Push(InputEvent event, Clock::time_point at) {
        event.timeUs = std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count();
        {
            std::lock_guard lock(mutex_);
            const auto later = std::upper_bound(pending_.begin(), pending_.end(), at,
                                                [](Clock::time_point t, const auto& entry) { return t < entry.first; });
            pending_.insert(later, {at, event});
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
    const Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<Clock::time_point, InputEvent>> pending_;  // by due time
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
    // The right stick's x of every frame from now until Recorded.
    void Record() {
        std::lock_guard lock(mutex_);
        recorded_.clear();
        recording_ = true;
    }
    std::vector<int> Recorded() {
        std::lock_guard lock(mutex_);
        recording_ = false;
        return recorded_;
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
            if (recording_) {
                for (std::size_t i = logged - fresh; i < logged; ++i) recorded_.push_back(model_.LoggedFrame(i).console.axis[2]);
            }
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
    bool recording_ = false;
    std::vector<int> recorded_;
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

// A button on A; the mouse on the right stick as the example profile has it.
zav::padmap::Profile LatencyProfile() {
    zav::padmap::Profile profile;
    profile.name = "latency";
    profile.buttons.push_back({kButtonKey, kButtonDigital});
    zav::padmap::MouseStick mouse;
    mouse.offset = 8.0f;
    mouse.sensitivity = 2.0f;
    mouse.smoothness = 0.1f;
    profile.mouse = mouse;
    return profile;
}

// How late this machine wakes a thread for a deadline, with padmap's timing:
// the p99 over sleeps of random length up to a millisecond.
double WakeUpP99Us() {
    const zav::padmap::FineTiming timing;
    std::mt19937 random(7);
    std::uniform_int_distribution<long> length(50, 1000);
    std::vector<double> late;
    for (std::size_t i = 0; i < kWakeUps; ++i) {
        const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(length(random));
        std::this_thread::sleep_until(deadline);
        late.push_back(Microseconds(Clock::now() - deadline));
    }
    return Percentile(late, 0.99);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The n-th button event and the test its frame passes: the button goes down
// and up, so no earlier frame passes.
std::pair<InputEvent, FrameTest> NthButtonEvent(std::uint64_t n) {
    const bool down = n % 2 == 0;
    const InputEvent event{0, InputType::Key, kButtonKey, down ? zav::padmap::kPressed : zav::padmap::kReleased};
    return {event, [down](const zav::adapter::ConsoleState& console) {
                return zav::adapter::IsDigitalPressed(console, kButtonDigital) == down;
            }};
}

// The largest change from one frame to the next.
int Ripple(const std::vector<int>& sticks) {
    int ripple = 0;
    for (std::size_t i = 1; i < sticks.size(); ++i) ripple = std::max(ripple, std::abs(sticks[i] - sticks[i - 1]));
    return ripple;
}

// padmap's loop at a period, on a thread of its own that times as padmap's
// main thread does, fed from a scripted source, until it goes out of scope.
class RunningLoop {
public:
    explicit RunningLoop(std::chrono::milliseconds period) {
        options_.period = period;
        options_.quiet = true;
        thread_ = std::thread([this] {
            const zav::padmap::FineTiming timing;
            zav::padmap::RunSendLoop({options_, profiles_, source_, console_, start_});
        });
    }
    ~RunningLoop() {
        source_.End();
        thread_.join();
    }

    void Push(const InputEvent& event, Clock::time_point at) { source_.Push(event, at); }

private:
    zav::padmap::PadmapOptions options_;
    const std::vector<zav::padmap::Profile> profiles_{LatencyProfile()};
    const Clock::time_point start_ = Clock::now();
    ScriptedSource source_{start_};
    std::unique_ptr<std::FILE, FileCloser> quiet_{std::fopen("/dev/null", "w")};
    zav::padmap::StatusConsole console_{quiet_.get(), false};
    std::thread thread_;
};

// Connected once the loop's frames arrive.
bool Connected(WatchedAdapter& adapter) {
    adapter.Await([](const zav::adapter::ConsoleState&) { return true; });
    return adapter.Arrival().has_value();
}

void Report(benchmark::State& state, const std::vector<double>& latencies, double periodUs, double roundTripUs,
            double boundUs) {
    const double p99 = Percentile(latencies, 0.99);
    state.counters["p50_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = p99;
    state.counters["max_us"] = Percentile(latencies, 1.0);
    state.counters["period_us"] = periodUs;
    state.counters["round_trip_us"] = roundTripUs;
    state.counters["p99_within_bound"] = p99 <= boundUs ? 1 : 0;
}

void BM_ButtonToFrame(benchmark::State& state) {
    WatchedAdapter& adapter = Adapter();
    const std::optional<double> roundTripUs = MedianRoundTripUs();
    if (!roundTripUs) {
        state.SkipWithError("no confirmed sends to the virtual adapter");
        return;
    }
    const std::chrono::milliseconds period(state.range(0));
    RunningLoop loop(period);
    const bool connected = Connected(adapter);
    std::mt19937 random(15);
    const double periodUs = std::chrono::duration<double, std::micro>(period).count();
    std::uniform_int_distribution<long> phase(0, static_cast<long>(periodUs) - 1);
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
        auto [event, test] = NthButtonEvent(latencies.size());
        adapter.Await(std::move(test));
        const Clock::time_point available = Clock::now();
        loop.Push(event, available);
        const std::optional<Clock::time_point> arrived = adapter.Arrival();
        if (!arrived) {
            state.SkipWithError("the event's frame never reached the adapter");
            break;
        }
        const double seconds = std::chrono::duration<double>(*arrived - available).count();
        latencies.push_back(seconds * 1e6);
        state.SetIterationTime(seconds);
    }
    if (latencies.empty()) return;
    Report(state, latencies, periodUs, *roundTripUs, periodUs + *roundTripUs);
}
BENCHMARK(BM_ButtonToFrame)->ArgName("period_ms")->Arg(4)->Arg(1)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A mouse at rate_hz moves sideways from rest, one way then the other, each
// move starting at a random phase of the period: the time from its first
// report to the first frame with the stick that way, and per move the
// largest change between two frames once it has settled (its ripple).
void BM_MouseToFrame(benchmark::State& state) {
    WatchedAdapter& adapter = Adapter();
    const std::optional<double> roundTripUs = MedianRoundTripUs();
    if (!roundTripUs) {
        state.SkipWithError("no confirmed sends to the virtual adapter");
        return;
    }
    const double wakeUpUs = WakeUpP99Us();
    const std::chrono::milliseconds period(state.range(0));
    const auto interval = std::chrono::microseconds(1'000'000 / state.range(1));
    RunningLoop loop(period);
    const bool connected = Connected(adapter);
    std::mt19937 random(16);
    const double periodUs = std::chrono::duration<double, std::micro>(period).count();
    std::uniform_int_distribution<long> phase(0, static_cast<long>(periodUs) - 1);
    std::vector<double> latencies;
    std::vector<double> ripples;  // one per move
    for (auto _ : state) {
        if (!connected) {
            state.SkipWithError("padmap's loop did not reach the virtual adapter");
            break;
        }
        // At rest: the stick back at centre.
        adapter.Await([](const zav::adapter::ConsoleState& console) { return console.axis[2] == 0; });
        if (!adapter.Arrival()) {
            state.SkipWithError("the stick never came back to centre");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
        const int sign = latencies.size() % 2 == 0 ? 1 : -1;
        adapter.Await([sign](const zav::adapter::ConsoleState& console) { return console.axis[2] * sign > 0; });
        // Whole counts as the mouse's sensor has them, on the mouse's own
        // clock, each report due when the mouse sends it.
        const Clock::time_point start = Clock::now();
        std::optional<Clock::time_point> first;
        std::int64_t sent = 0;
        for (int k = 1; k * interval <= kMouseMove; ++k) {
            const auto position = static_cast<std::int64_t>(
                kMouseCountsPerMs * std::chrono::duration<double, std::milli>(k * interval).count());
            if (position == sent) continue;
            const Clock::time_point due = start + k * interval;
            if (!first) first = due;
            loop.Push({0, InputType::Relative, zav::padmap::kRelX, static_cast<std::int32_t>(sign * (position - sent)),
                       kMouseDevice},
                      due);
            sent = position;
        }
        std::this_thread::sleep_until(start + kMouseSettled);
        adapter.Record();
        std::this_thread::sleep_until(start + kMouseMove);
        const std::optional<Clock::time_point> arrived = adapter.Arrival();
        ripples.push_back(Ripple(adapter.Recorded()));
        if (!arrived || !first) {
            state.SkipWithError("the move's first frame never reached the adapter");
            break;
        }
        const double seconds = std::chrono::duration<double>(*arrived - *first).count();
        latencies.push_back(seconds * 1e6);
        state.SetIterationTime(seconds);
    }
    if (latencies.empty()) return;
    Report(state, latencies, periodUs, *roundTripUs, periodUs + *roundTripUs + wakeUpUs);
    state.counters["wakeup_p99_us"] = wakeUpUs;
    state.counters["ripple_p50"] = Percentile(ripples, 0.5);
    state.counters["ripple_p99"] = Percentile(ripples, 0.99);
    state.counters["ripple_max"] = Percentile(ripples, 1.0);
}
BENCHMARK(BM_MouseToFrame)
    ->ArgNames({"period_ms", "rate_hz"})
    ->Args({4, 1000})
    ->Args({4, 125})
    ->Args({1, 1000})
    ->Args({1, 125})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
