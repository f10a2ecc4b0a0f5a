/*
 * Keeps a queue of written frames at the front of a fixed array, oldest first: adding appends,
 * forgetting shifts the later frames down, and count_ marks the end.
 */
#include "core/earlier_frames.h"

#include <algorithm>

namespace zav {

void EarlierFrames::Add(const ControllerFrame& frame) {
    if (count_ == kCapacity) ForgetThrough(0);
    frames_[count_++] = frame;
}

std::size_t EarlierFrames::FindOldest(const std::uint8_t* bytes, std::size_t length) const {
    for (std::size_t i = 0; i < count_; ++i) {
        if (std::equal(bytes, bytes + length, frames_[i].begin())) return i;
    }
    return kNone;
}

void EarlierFrames::ForgetThrough(std::size_t index) {
    // With three frames held, index 1 moves the last one to slot 0 and leaves a count of 1.
    std::copy(frames_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              frames_.begin() + static_cast<std::ptrdiff_t>(count_), frames_.begin());
    count_ -= index + 1;
}

void EarlierFrames::Confirmed(const ControllerFrame& own) {
    const std::size_t same = FindOldest(own.data(), own.size());
    if (same == kNone) {
        Clear();
        return;
    }
    // Forgetting first frees a slot, so the Add below drops nothing.
    ForgetThrough(same);
    Add(own);
}

}  // namespace zav
