/*
 * Turns a frame from the serial line into button bits and signed axes, and answers from those bits
 * whether a given digital input is pressed.
 */
#include "adapter/console_state.h"

namespace zav::adapter {
namespace {

// The button bits that each digital input clears, in ConsoleState::buttons.
constexpr std::array<std::uint16_t, 17> kDigitalMask = {
    0x0001, 0x0004, 0x0400, 0x0002, 0x0008, 0x0200, 0x0040, 0x0020, 0x0080,
    0x0010, 0x1000, 0x4000, 0x8000, 0x2000, 0x0800, 0x0100, 0x0900,
};

}  // namespace

ConsoleState DecodeWireFrame(const ControllerFrame& wire) {
    ControllerFrame built{};
    for (std::size_t i = 0; i < wire.size(); ++i) built[i] = ReverseBits(wire[i]);
    ConsoleState state;
    // Button bits are active-low on the line.
    state.buttons = static_cast<std::uint16_t>(~(built[0] << 8 | built[1]));
    // Axes 1 and 3 are subtracted the other way round: a byte of 200 reads as 72 on axis 0 but as
    // -72 on axis 1.
    state.axis = {static_cast<std::int16_t>(built[2] - 128), static_cast<std::int16_t>(128 - built[3]),
                  static_cast<std::int16_t>(built[4] - 128), static_cast<std::int16_t>(128 - built[5])};
    return state;
}

bool IsDigitalPressed(const ConsoleState& state, int index) {
    if (index < 0 || index >= static_cast<int>(kDigitalMask.size())) return false;
    const std::uint16_t mask = kDigitalMask[static_cast<std::size_t>(index)];
    // Compared with the whole mask because 0x0900 has two bits; 0x0100 alone must not pass.
    return (state.buttons & mask) == mask;
}

}  // namespace zav::adapter
