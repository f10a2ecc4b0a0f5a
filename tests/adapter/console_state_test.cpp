/*
 * Checks what the console reads from a frame by encoding an input state with the library, putting
 * it in wire form and decoding it again. Digital inputs are compared as whole sets, so an input
 * that presses another one as well is noticed.
 */
#include "adapter/console_state.h"

#include <gtest/gtest.h>

#include <set>

namespace zav::adapter {
namespace {

ConsoleState Decoded(const Xbox360InputState& state) {
    return DecodeWireFrame(ToWireForm(EncodeControllerFrame(state)));
}

std::set<int> Pressed(const ConsoleState& console) {
    std::set<int> pressed;
    for (int i = 0; i < 17; ++i) {
        if (IsDigitalPressed(console, i)) pressed.insert(i);
    }
    return pressed;
}

TEST(ConsoleState, NeutralFrameIsAllReleasedAndCentred) {
    const ConsoleState console = DecodeWireFrame(NeutralWireFrame);
    EXPECT_EQ(console.buttons, 0);
    EXPECT_EQ(console.axis, (std::array<std::int16_t, 4>{0, 0, 0, 0}));
}

// Decoding undoes the library's encoding for every single input; input 16
// shows as 14 and 15 together, since the frame cannot tell them apart.
TEST(ConsoleState, EachDigitalInputDecodesToItself) {
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        Xbox360InputState state{};
        state.digital[i] = 1;
        // Input 16 reads as pressed when 14 and 15 both are, while 14 or 15 alone yields just
        // itself.
        const std::set<int> expected = i == 16 ? std::set<int>{14, 15, 16} : std::set<int>{i};
        EXPECT_EQ(Pressed(Decoded(state)), expected);
    }
}

TEST(ConsoleState, AxesDecodeBackToTheRecordsValues) {
    // Both signs are tried, so a lost sign would show: -1 must not come back as 255.
    for (int value : {-127, -1, 0, 1, 100, 127}) {
        SCOPED_TRACE(value);
        Xbox360InputState state{};
        for (std::int8_t& axis : state.axis) axis = static_cast<std::int8_t>(value);
        const ConsoleState console = Decoded(state);
        for (std::int16_t axis : console.axis) EXPECT_EQ(axis, value);
    }
}

TEST(ConsoleState, OutOfRangeIndexIsNeverPressed) {
    ConsoleState console;
    // With these bits set, a false result comes from the index and not from a released button.
    console.buttons = 0xFFFF;
    EXPECT_FALSE(IsDigitalPressed(console, -1));
    EXPECT_FALSE(IsDigitalPressed(console, 17));
}

}  // namespace
}  // namespace zav::adapter
