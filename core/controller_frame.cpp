#include "core/controller_frame.h"

namespace zav {
namespace {

// Which digital inputs clear each button bit, from bit 7 down to bit 0
// (bits are active-low). digital[16] presses the bits of 14 and 15 at once.
struct ButtonBit {
    int first;
    int second;  // -1 when only one input drives the bit
};

constexpr ButtonBit kGroup0[8] = {{12, -1}, {11, -1}, {13, -1}, {10, -1},
                                  {14, 16}, {2, -1},  {5, -1},  {15, 16}};
constexpr ButtonBit kGroup1[8] = {{8, -1}, {6, -1}, {7, -1}, {9, -1},
                                  {4, -1}, {1, -1}, {3, -1}, {0, -1}};

std::uint8_t ButtonByte(const Xbox360InputState& state, const ButtonBit (&group)[8]) {
    std::uint8_t byte = 0;
    for (const ButtonBit& bit : group) {
        const bool pressed = state.digital[bit.first] != 0 ||
                             (bit.second >= 0 && state.digital[bit.second] != 0);
        byte = static_cast<std::uint8_t>(byte << 1 | (pressed ? 0 : 1));
    }
    return byte;
}

std::uint8_t Offset(std::int8_t axis) { return static_cast<std::uint8_t>(axis + 128); }
std::uint8_t NegatedOffset(std::int8_t axis) { return static_cast<std::uint8_t>(128 - axis); }

}  // namespace

bool IsAcceptableState(const Xbox360InputState& state) {
    for (std::int8_t axis : state.axis) {
        if (axis == -128) return false;
    }
    return true;
}

ControllerFrame EncodeControllerFrame(const Xbox360InputState& state) {
    return {ButtonByte(state, kGroup0), ButtonByte(state, kGroup1), Offset(state.axis[0]),
            NegatedOffset(state.axis[1]), Offset(state.axis[2]), NegatedOffset(state.axis[3])};
}

ControllerFrame ToWireForm(const ControllerFrame& frame) {
    ControllerFrame wire{};
    for (std::size_t i = 0; i < frame.size(); ++i) wire[i] = ReverseBits(frame[i]);
    return wire;
}

}  // namespace zav
