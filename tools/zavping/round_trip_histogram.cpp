/*
 * Counts round-trip times in log-spaced buckets and reads percentiles back from the counts. Add
 * files a time through BucketOf and tracks the exact extremes; Percentile walks the counts and
 * turns a bucket back into a time with MiddleOf. The two mappings must stay inverse, so change
 * them together.
 */
#include "round_trip_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zavping {

std::size_t RoundTripHistogram::BucketOf(std::uint64_t nanoseconds) {
    if (nanoseconds < kExact) return static_cast<std::size_t>(nanoseconds);
    // Dropping `shift` low bits leaves a value in [kPerDoubling, kExact).
    const unsigned shift = static_cast<unsigned>(std::bit_width(nanoseconds)) - kExactBits;
    const std::uint64_t step = (nanoseconds >> shift) - kPerDoubling;
    // Shift starts at 1 here, hence the minus one: 1000 has 10 bits, so shift 2, step 250 - 128 =
    // 122, bucket 256 + 128 + 122 = 506.
    return static_cast<std::size_t>(kExact + (shift - 1) * kPerDoubling + step);
}

double RoundTripHistogram::MiddleOf(std::size_t bucket) {
    if (bucket < kExact) return static_cast<double>(bucket);
    const std::size_t above = bucket - kExact;
    const unsigned shift = static_cast<unsigned>(above / kPerDoubling) + 1;
    const double low = std::ldexp(static_cast<double>(kPerDoubling + above % kPerDoubling), static_cast<int>(shift));
    const double width = std::ldexp(1.0, static_cast<int>(shift));
    return low + (width - 1) / 2;
}

void RoundTripHistogram::Add(std::uint64_t nanoseconds) {
    ++counts_[BucketOf(nanoseconds)];
    ++count_;
    min_ = std::min(min_, nanoseconds);
    max_ = std::max(max_, nanoseconds);
}

double RoundTripHistogram::Percentile(double fraction) const {
    if (count_ == 0) return 0;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    const auto rank = static_cast<std::uint64_t>(std::llround(clamped * static_cast<double>(count_ - 1)));
    std::uint64_t below = 0;
    std::size_t bucket = 0;
    // Stops at the bucket holding the sample of that rank; the bound keeps the index inside the
    // array.
    for (; bucket + 1 < kBuckets && below + counts_[bucket] <= rank; ++bucket) below += counts_[bucket];
    return std::clamp(MiddleOf(bucket), static_cast<double>(min_), static_cast<double>(max_));
}

}  // namespace zavping
