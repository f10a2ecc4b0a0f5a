// Names of input codes, as written in profiles and recordings ("W", "MOUSE_LEFT",
// "PAD_SOUTH", "PAD_RX").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input_event.h"

namespace zav::padmap {

// Highest code of each type that padmap keeps state for.
constexpr std::uint16_t kMaxKeyCode = 0x2FF;
constexpr std::uint16_t kMaxRelativeCode = 0x0F;
constexpr std::uint16_t kMaxAbsoluteCode = 0x3F;

std::uint16_t MaxCode(InputType type);

// The code of a name, or of "#N" (a decimal code within the type's range).
std::optional<std::uint16_t> InputCode(InputType type, std::string_view name);

// The name of a code; "#N" for a code without a name.
std::string InputName(InputType type, std::uint16_t code);

// "WHEEL_UP", "WHEEL_DOWN", "WHEEL_LEFT", "WHEEL_RIGHT".
std::optional<WheelDirection> WheelDirectionFromName(std::string_view name);

// "key", "rel", "abs" and back.
const char* InputTypeName(InputType type);
std::optional<InputType> InputTypeFromName(std::string_view name);

}  // namespace zav::padmap
