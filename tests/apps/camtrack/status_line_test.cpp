/*
 * Pins the exact text of the status line and of the state-change messages, padding included.
 */
#include <gtest/gtest.h>

#include "apps/camtrack/status_line.h"

namespace zav::camtrack {
namespace {

TEST(StatusLineTest, SaysTheStateInWords) {
    const LineValues line{412, 198, -68, 22};
    // One decimal each: 29.97 becomes 30.0, and 1.25, an exact tie in binary, goes to the even
    // digit, 1.2.
    EXPECT_EQ(FormatStatus({line, TrackState::Tracking}, 29.97, 1.25),
              "tracking   x  412 y  198  dx   -68 dy    22   30.0 frames/s    1.2 ms/frame");
    EXPECT_EQ(FormatStateChange({line, TrackState::Settling}), "hold still at x 412 y 198");
    EXPECT_EQ(FormatStateChange({line, TrackState::Holding}), "searching at x 412 y 198");
    EXPECT_EQ(FormatStateChange({line, TrackState::Lost}), "lost at x 412 y 198");
}

}  // namespace
}  // namespace zav::camtrack
