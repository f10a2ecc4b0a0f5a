/*
 * Runs FormatStatusLine over a table of modes. One parameterised test fills the same figures and
 * stick axes for each case, so the expected lines differ only in the mode, the status name and the
 * held-back device.
 */
#include "status_line.h"

#include <gtest/gtest.h>

#include <string>

namespace zav::padmap {
namespace {

struct StatusCase {
    bool active;
    bool tuning;
    std::int32_t status;
    const char* line;
    // Left empty by cases that wait on no device; a name here changes the mode text only while
    // active is set.
    const char* heldBack = "";
};

class StatusLineTable : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLineTable, ShowsTheModeTheFiguresAndBothSticks) {
    const StatusCase& c = GetParam();
    StatusFigures figures;
    figures.profile = "desk";
    figures.active = c.active;
    figures.tuning = c.tuning;
    // Rounding shows in the expected text: 249.6 becomes 250 fps and 214 microseconds become 0.21
    // ms.
    figures.framesPerSecond = 249.6;
    figures.roundTrip = std::chrono::microseconds(214);
    figures.status = c.status;
    figures.heldBack = c.heldBack;
    figures.state.axis[0] = 0;
    figures.state.axis[1] = 127;
    figures.state.axis[2] = -12;
    figures.state.axis[3] = 3;
    EXPECT_EQ(FormatStatusLine(figures), c.line);
}

// An inactive mapper reads as released even with tuning set or a device named.
INSTANTIATE_TEST_SUITE_P(
    Modes, StatusLineTable,
    ::testing::Values(
        StatusCase{true, false, STATUS_OK, "desk | active | 250 fps | rt 0.21 ms | STATUS_OK | L   +0 +127 | R  -12   +3"},
        StatusCase{true, true, STATUS_OK, "desk | tuning | 250 fps | rt 0.21 ms | STATUS_OK | L   +0 +127 | R  -12   +3"},
        StatusCase{false, true, STATUS_ECHO_READ_FAILED,
                   "desk | released | 250 fps | rt 0.21 ms | STATUS_ECHO_READ_FAILED | L   +0 +127 | R  -12   +3"},
        StatusCase{true, false, STATUS_OK,
                   "desk | keys down on zav keyboard | 250 fps | rt 0.21 ms | STATUS_OK | L   +0 +127 | R  -12   +3",
                   "zav keyboard"},
        StatusCase{false, false, STATUS_OK,
                   "desk | released | 250 fps | rt 0.21 ms | STATUS_OK | L   +0 +127 | R  -12   +3", "zav keyboard"}));

}  // namespace
}  // namespace zav::padmap
