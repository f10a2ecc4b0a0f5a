// A d-pad that reports itself as a hat (Linux's xpad does by default) read
// as the four d-pad buttons too, as on Windows, so that PAD_DPAD_UP in a
// profile binds like any button on every platform.
#pragma once

#include <cstdint>
#include <vector>

#include "input_event.h"

namespace zav::padmap {

constexpr std::uint16_t kAbsHat0X = 0x10;
constexpr std::uint16_t kAbsHat0Y = 0x11;
constexpr std::uint16_t kDpadUp = 0x220;
constexpr std::uint16_t kDpadDown = 0x221;
constexpr std::uint16_t kDpadLeft = 0x222;
constexpr std::uint16_t kDpadRight = 0x223;

// Appends the d-pad button presses and releases that take hat axis code
// from before to now (negative is left or up); nothing for other axes.
void HatAsButtons(std::uint16_t code, std::int32_t before, std::int32_t now, std::int64_t timeUs,
                  std::vector<InputEvent>& events);

}  // namespace zav::padmap
