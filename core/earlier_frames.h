// The frames a connection wrote whose echo may still be on its way: sends
// that failed (the echo came late, was cut, or the write was given up on
// after it reached the adapter). The adapter echoes every frame in order, so
// an echo check that meets whole echoes of these before its own reads past
// them. A fixed array: nothing is allocated on the send path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/controller_frame.h"

namespace zav {

class EarlierFrames {
public:
    // The most recent frames kept. A send that fails waits out the read
    // time-out, so this covers an adapter that holds its echoes some 1.6 s.
    static constexpr std::size_t kCapacity = 8;
    static constexpr std::size_t kNone = kCapacity;

    // The frame of a failed send; the oldest is dropped when full.
    void Add(const ControllerFrame& frame);
    void Clear() { count_ = 0; }
    std::size_t Count() const { return count_; }

    // The oldest frame whose first `length` bytes are `bytes`, or kNone.
    std::size_t FindOldest(const std::uint8_t* bytes, std::size_t length) const;
    // Frame `index` has echoed: it and every older one are done with.
    void ForgetThrough(std::size_t index);
    // An echo of `own` has passed a send's check. It may have been the echo
    // of an earlier identical frame: then the frames after that one, and the
    // send's own, may still echo. Otherwise nothing may.
    void Confirmed(const ControllerFrame& own);

private:
    std::array<ControllerFrame, kCapacity> frames_{};  // oldest first
    std::size_t count_ = 0;
};

}  // namespace zav
