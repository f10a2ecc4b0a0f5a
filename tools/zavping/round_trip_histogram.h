// Round-trip times of any number of sends in a fixed amount of memory.
// Times are counted in nanoseconds, in buckets that are exact below 256 ns
// and then log-spaced, 128 to each doubling: a bucket is never wider than
// 1/128 of its values, so a percentile taken at a bucket's middle is within
// 0.4% of the exact one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zavping {

class RoundTripHistogram {
public:
    void Add(std::uint64_t nanoseconds);

    std::uint64_t Count() const { return count_; }
    // Exact; 0 when nothing was added.
    std::uint64_t Min() const { return count_ != 0 ? min_ : 0; }
    std::uint64_t Max() const { return max_; }
    // The sample of rank round(fraction × (count − 1)) in sorted order
    // (fraction 0 to 1), in nanoseconds, as the middle of its bucket kept
    // within [Min, Max]; 0 when nothing was added.
    double Percentile(double fraction) const;

private:
    static constexpr unsigned kExactBits = 8;  // exact below 2^8 ns
    static constexpr std::uint64_t kExact = std::uint64_t{1} << kExactBits;
    static constexpr std::uint64_t kPerDoubling = kExact / 2;
    // Exact buckets, then kPerDoubling for each doubling from 2^8 to 2^64.
    static constexpr std::size_t kBuckets = kExact + (64 - kExactBits) * kPerDoubling;

    static std::size_t BucketOf(std::uint64_t nanoseconds);
    static double MiddleOf(std::size_t bucket);

    std::array<std::uint64_t, kBuckets> counts_{};
    std::uint64_t count_ = 0;
    std::uint64_t min_ = UINT64_MAX;
    std::uint64_t max_ = 0;
};

}  // namespace zavping
