// What the console side sees of one controller frame: which buttons are held
// and where the four stick axes stand.
#pragma once

#include <array>
#include <cstdint>

#include "core/controller_frame.h"

namespace zav::adapter {

struct ConsoleState {
    // One bit per button, set while it is pressed: frame byte 0 (as built)
    // in the high byte, byte 1 in the low byte.
    std::uint16_t buttons = 0;
    // Back in the record's sense: axes 1 and 3 un-negated. An axis byte of 0,
    // which no accepted record produces, reads as -128 or 128.
    std::array<std::int16_t, 4> axis{};
};

// Decodes a frame as it arrives on the serial line (wire form).
ConsoleState DecodeWireFrame(const ControllerFrame& wire);

// Whether digital input `index` (0..16) shows as pressed. Input 16 shares its
// two bits with inputs 14 and 15, so it shows exactly when both of them do.
bool IsDigitalPressed(const ConsoleState& state, int index);

}  // namespace zav::adapter
