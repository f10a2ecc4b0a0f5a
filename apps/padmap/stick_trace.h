// The sticks as sent, frame by frame, over a recording: bounded however long
// it runs, by keeping every second point once full and sampling half as often
// from then on, so a long recording is drawn whole at a coarser step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zav::padmap {

// Left x, left y, right x, right y.
using StickAxes = std::array<std::int8_t, 4>;

struct TracePoint {
    std::int64_t timeUs = 0;  // since the recording started
    StickAxes axes{};
};

// 40 s of frames at the default period before the step grows.
constexpr std::size_t kTraceCapacity = 10000;

class StickTrace {
public:
    // Holds at most capacity points (made even, at least 4).
    explicit StickTrace(std::size_t capacity = kTraceCapacity);

    void Add(std::int64_t timeUs, const StickAxes& axes);
    const std::vector<TracePoint>& Points() const { return points_; }

private:
    std::size_t capacity_;
    std::size_t step_ = 1;  // one point kept of every step_ frames
    std::size_t seen_ = 0;
    std::vector<TracePoint> points_;
};

}  // namespace zav::padmap
