#include "stick_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zav::padmap {
namespace {

struct TraceCase {
    std::size_t capacity;
    int frames;                         // frame i at i ms, its left x at i % 100
    std::vector<std::int64_t> keptMs;   // the frames kept, by time
};

// However long the recording, the trace stays within its capacity, spread
// evenly over the whole of it from the first frame on.
TEST(StickTraceTest, KeepsFramesEvenlySpreadWithinItsCapacity) {
    const std::vector<TraceCase> cases = {
        {4, 3, {0, 1, 2}},
        {4, 4, {0, 2}},
        {4, 5, {0, 2, 4}},
        {4, 8, {0, 4}},
        {4, 9, {0, 4, 8}},
        {4, 15, {0, 8}},
        {4, 17, {0, 8, 16}},
        {6, 13, {0, 4, 8, 12}},
        {6, 12, {0, 4, 8}},
        {5, 6, {0, 2, 4}},  // made even: 6
        {0, 5, {0, 2, 4}},  // made 4
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", " << c.frames << " frames");
        StickTrace trace(c.capacity);
        for (int i = 0; i < c.frames; ++i) {
            trace.Add(i * 1000, {static_cast<std::int8_t>(i % 100), 0, static_cast<std::int8_t>(-i % 100), 0});
        }
        std::vector<std::int64_t> kept;
        for (const TracePoint& point : trace.Points()) {
            kept.push_back(point.timeUs / 1000);
            EXPECT_EQ(point.axes[0], point.timeUs / 1000 % 100);
            EXPECT_EQ(point.axes[2], -point.axes[0]);
        }
        EXPECT_EQ(kept, c.keptMs);
    }
}

}  // namespace
}  // namespace zav::padmap
