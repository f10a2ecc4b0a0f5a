/*
 * Compares the histogram's percentiles with exact ones computed from the sorted samples, over
 * distributions chosen to strain it: single values, long tails, two far-apart modes and the
 * neighbourhood of powers of two. Draw produces the random samples and ExactPercentile the
 * reference. Count, minimum and maximum must match exactly; only percentiles may differ, by one
 * percent at most.
 */
#include "round_trip_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zavping {
namespace {

constexpr double kFractions[] = {0.0, 0.25, 0.5, 0.9, 0.99, 0.999, 1.0};

// The sample of rank round(fraction × (n − 1)) of the sorted samples.
double ExactPercentile(const std::vector<std::uint64_t>& sorted, double fraction) {
    // Halves round away from zero, so with two samples the median is the larger one: 0.5 × 1
    // rounds to rank 1. The list must not be empty, or size() - 1 would wrap around.
    const auto rank = static_cast<std::size_t>(std::llround(fraction * static_cast<double>(sorted.size() - 1)));
    return static_cast<double>(sorted[rank]);
}

std::vector<std::uint64_t> Draw(std::size_t count, const std::function<double(std::mt19937_64&)>& draw) {
    // The seed is fixed and the generator starts afresh on each call, so a failure can be repeated
    // with the same samples.
    std::mt19937_64 random(20261216);
    std::vector<std::uint64_t> samples(count);
    // The cast drops the fraction. The drawn values must not be negative, because converting a
    // negative double to an unsigned integer is undefined.
    for (std::uint64_t& sample : samples) sample = static_cast<std::uint64_t>(draw(random));
    return samples;
}

TEST(RoundTripHistogram, PercentilesStayWithinOnePercentOfTheExactOnes) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> samples;
    };
    std::vector<std::uint64_t> boundaries;
    // Each power from 2^7 to 2^63 comes with both neighbours, as in 127, 128, 129, so a value put
    // on the wrong side of such a boundary is noticed. The largest 64-bit value is added after the
    // loop.
    for (unsigned bit = 7; bit < 64; ++bit) {
        const std::uint64_t power = std::uint64_t{1} << bit;
        boundaries.insert(boundaries.end(), {power - 1, power, power + 1});
    }
    boundaries.push_back(UINT64_MAX);
    const Case cases[] = {
        {"one sample", {24'100}},
        {"two samples", {23'000, 1'872'900}},
        {"all equal", std::vector<std::uint64_t>(1000, 24'137)},
        {"below a microsecond", Draw(5000, [](auto& r) { return std::uniform_real_distribution<>(0, 900)(r); })},
        {"uniform 20 to 40 us",
         Draw(20000, [](auto& r) { return std::uniform_real_distribution<>(20e3, 40e3)(r); })},
        // A virtual adapter on a loaded machine: most sends near 25 us, a
        // long tail up to a third of a second.
        {"heavy tail", Draw(50000, [](auto& r) { return std::lognormal_distribution<>(10.2, 0.9)(r); })},
        {"two modes",
         Draw(20000,
              [](auto& r) {
                  // About 3% of the samples fall in the slow mode, so the 0.9 percentile lies in
                  // the fast one and 0.99 in the slow one, some 200 times higher.
                  return std::bernoulli_distribution(0.97)(r) ? std::normal_distribution<>(30e3, 2e3)(r)
                                                              : std::normal_distribution<>(6e6, 1e6)(r);
              })},
        {"hours", Draw(1000, [](auto& r) { return std::uniform_real_distribution<>(1e12, 3e13)(r); })},
        {"around powers of two", boundaries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundTripHistogram histogram;
        for (const std::uint64_t sample : c.samples) histogram.Add(sample);
        std::vector<std::uint64_t> sorted = c.samples;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(histogram.Count(), sorted.size());
        EXPECT_EQ(histogram.Min(), sorted.front());
        EXPECT_EQ(histogram.Max(), sorted.back());
        for (const double fraction : kFractions) {
            SCOPED_TRACE(fraction);
            const double exact = ExactPercentile(sorted, fraction);
            // The tolerance is relative: 24137 allows about 241, a sample of 50 only half a unit,
            // and an exact value of 0 must be met exactly.
            EXPECT_LE(std::abs(histogram.Percentile(fraction) - exact), exact / 100);
        }
    }
}

TEST(RoundTripHistogram, EmptyReportsZero) {
    // With no samples there is no rank to look up, so the percentile must be a plain zero like the
    // other figures.
    const RoundTripHistogram histogram;
    EXPECT_EQ(histogram.Count(), 0u);
    EXPECT_EQ(histogram.Min(), 0u);
    EXPECT_EQ(histogram.Max(), 0u);
    EXPECT_EQ(histogram.Percentile(0.5), 0.0);
}

}  // namespace
}  // namespace zavping
