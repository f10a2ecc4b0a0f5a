// padbridge's read of the shared region on every pass of its busy loop:
// time per ReadText, and the system calls it makes, with a writer attached
// and with none. Either way the only ones are the endpoint's looks at the
// region's name, once every 100 ms (a clock read on every call decides).
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "tests/support/system_call_count.h"
#include "text_channel/shared_text_channel.h"
#include "text_channel/shared_text_channel_testing.h"

namespace {

constexpr std::int64_t kCountedCalls = 15'000'000;

char destination[1024];

void ReadOnce() { benchmark::DoNotOptimize(SharedTextChannel::ReadText(destination)); }

// Both endpoints on a region of the benchmark's own, away from a live
// tracking session.
class Region {
public:
    explicit Region(bool writerAttached) {
        SharedTextChannel::Testing::SetRegionName(name_.c_str());
        if (writerAttached) {
            SharedTextChannel::OpenWriter();
            SharedTextChannel::WriteText("1000,0,0,10,-10");
        }
        SharedTextChannel::OpenReader();
    }
    ~Region() {
        SharedTextChannel::CloseReader();
        SharedTextChannel::CloseWriter();
        shm_unlink(("/" + name_).c_str());
    }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

private:
    std::string name_ = "zav-bench-" + std::to_string(getpid());
};

void BM_ReadText(benchmark::State& state, bool writerAttached) {
    Region region(writerAttached);
    for (auto _ : state) {
        ReadOnce();
    }
}
BENCHMARK_CAPTURE(BM_ReadText, writer_attached, true);
BENCHMARK_CAPTURE(BM_ReadText, no_writer, false);

// The same reads, counted in one child process that runs them for about half
// a second: long enough for a few of the no-writer case's looks at the name.
void BM_ReadTextSystemCalls(benchmark::State& state, bool writerAttached) {
    Region region(writerAttached);
    std::int64_t made = 0;
    for (auto _ : state) {
        made = CountSystemCalls(ReadOnce, kCountedCalls);
    }
    if (made < 0) {
        state.SkipWithError("cannot count system calls here");
        return;
    }
    state.counters["reads"] = static_cast<double>(kCountedCalls);
    state.counters["syscalls"] = static_cast<double>(made);
}
BENCHMARK_CAPTURE(BM_ReadTextSystemCalls, writer_attached, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTextSystemCalls, no_writer, false)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
