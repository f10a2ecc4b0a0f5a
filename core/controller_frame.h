// The six-byte controller frame and its wire form (every byte bit-reversed).
#pragma once

#include <array>
#include <cstdint>

#include "zavcore.h"

namespace zav {

using ControllerFrame = std::array<std::uint8_t, 6>;

// Wire form of the all-released frame, which the adapter sends after set-up.
inline constexpr ControllerFrame NeutralWireFrame = {0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01};

namespace detail {
constexpr std::array<std::uint8_t, 256> ReversedBytes() {
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        for (int bit = 0; bit < 8; ++bit) {
            table[value] = static_cast<std::uint8_t>(table[value] << 1 | (value >> bit & 1));
        }
    }
    return table;
}
// Every byte of every frame is reversed on the send path: a table lookup.
inline constexpr std::array<std::uint8_t, 256> kReversedBytes = ReversedBytes();
}  // namespace detail

constexpr std::uint8_t ReverseBits(std::uint8_t value) { return detail::kReversedBytes[value]; }

// The record rule: -128 in any axis is refused.
bool IsAcceptableState(const Xbox360InputState& state);

ControllerFrame EncodeControllerFrame(const Xbox360InputState& state);

ControllerFrame ToWireForm(const ControllerFrame& frame);

}  // namespace zav
