// ZAVComputeStickValues per call, next to loops that make only the math
// calls that one such call makes, with the same operands; the ratios show
// what the computation costs beyond its math.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "zavcore.h"

namespace {

// Every stage in use, smoothing closing part of the gap (f is about 0.38).
constexpr float kDeltaX = -1.7f;
constexpr float kDeltaY = 2.9f;
constexpr float kDeadZone = 0.1f;
constexpr float kYScale = 1.3f;
constexpr float kExponent = 1.7f;
constexpr float kSensitivity = 2.3f;
constexpr float kSmoothness = 1.0f;
constexpr float kHistoryX = 0.001f;
constexpr float kHistoryY = -0.003f;

// The operands that the call above hands to the math functions, in its order.
struct MathOperands {
    float y = 0x1.d1eb86p+1f;
    float x = -0x1.99999ap+0f;
    float s = 0x1.f9e84p+3f;
    float t = -0x1.233334p+1f;
    float r = 0x1.fcf1cap+1f;
    float exponent = kExponent;
    float a = 0x1.fc24b2p+0f;
    float dy = 0x1.601248p+4f;
    float dx = -0x1.3580d0p+3f;
    float q = 0x1.20df2ap+9f;
};

constexpr char kComputeName[] = "BM_ZAVComputeStickValues";
constexpr char kMathName[] = "BM_StickMathCallsOnly";
constexpr char kChainedName[] = "BM_StickMathCallsChained";

float Rounded(double v) { return static_cast<float>(v); }

void BM_ZAVComputeStickValues(benchmark::State& state) {
    float historyX = kHistoryX, historyY = kHistoryY;
    std::int8_t outX = 0, outY = 0;
    StickComputeArgs args{kDeltaX,     kDeltaY,   kDeadZone, kYScale, 0.0f, DEADZONE_RADIAL, kExponent,
                          kSensitivity, kSmoothness, &historyX, &historyY, &outX, &outY};
    for (auto _ : state) {
        historyX = kHistoryX;
        historyY = kHistoryY;
        benchmark::DoNotOptimize(args);
        benchmark::DoNotOptimize(ZAVComputeStickValues(args));
        benchmark::DoNotOptimize(outX);
        benchmark::DoNotOptimize(outY);
    }
}
BENCHMARK(BM_ZAVComputeStickValues);

// Ten calls: pow(y, 2), pow(x, 2), sqrt, atan, pow(r, exponent), cos, sin,
// and with smoothing on pow(dy, 2), pow(dx, 2), sqrt.
void BM_StickMathCallsOnly(benchmark::State& state) {
    MathOperands in;
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        const float results[] = {
            Rounded(std::pow(static_cast<double>(in.y), 2.0)),
            Rounded(std::pow(static_cast<double>(in.x), 2.0)),
            Rounded(std::sqrt(static_cast<double>(in.s))),
            Rounded(std::atan(static_cast<double>(in.t))),
            Rounded(std::pow(static_cast<double>(in.r), static_cast<double>(in.exponent))),
            Rounded(std::cos(static_cast<double>(in.a))),
            Rounded(std::sin(static_cast<double>(in.a))),
            Rounded(std::pow(static_cast<double>(in.dy), 2.0)),
            Rounded(std::pow(static_cast<double>(in.dx), 2.0)),
            Rounded(std::sqrt(static_cast<double>(in.q))),
        };
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(BM_StickMathCallsOnly);

// The same calls, each made to wait for the one before (v - v is 0 but still
// needs v). The computation lies between the two: most of its calls wait for
// an earlier result, a few (the two squares, atan beside the power) overlap.
void BM_StickMathCallsChained(benchmark::State& state) {
    MathOperands in;
    const auto after = [](float operand, float previous) {
        return static_cast<double>(operand + (previous - previous));
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(in);
        float v = Rounded(std::pow(static_cast<double>(in.y), 2.0));
        v = Rounded(std::pow(after(in.x, v), 2.0));
        v = Rounded(std::sqrt(after(in.s, v)));
        v = Rounded(std::atan(after(in.t, v)));
        v = Rounded(std::pow(after(in.r, v), static_cast<double>(in.exponent)));
        v = Rounded(std::cos(after(in.a, v)));
        v = Rounded(std::sin(after(in.a, v)));
        v = Rounded(std::pow(after(in.dy, v), 2.0));
        v = Rounded(std::pow(after(in.dx, v), 2.0));
        v = Rounded(std::sqrt(after(in.q, v)));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_StickMathCallsChained);

// Shows the runs as usual and keeps each one's CPU time per iteration (the
// median when repetitions are asked for).
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                nsPerCall[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> nsPerCall;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& ns = reporter.nsPerCall;
    const auto compute = ns.find(kComputeName);
    if (compute == ns.end()) return 0;
    const struct { const char* name; const char* how; } baselines[] = {
        {kMathName, "overlapping freely"}, {kChainedName, "each waiting for the one before"}};
    for (const auto& baseline : baselines) {
        const auto math = ns.find(baseline.name);
        if (math == ns.end() || math->second <= 0) continue;
        std::printf("ratio to the math calls alone, %s: %.1f / %.1f ns = %.2fx (goal: at most 1.30x)\n", baseline.how,
                    compute->second, math->second, compute->second / math->second);
    }
    return 0;
}
