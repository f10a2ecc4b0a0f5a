// One input event as padmap sees it, whatever the backend: the codes are the
// ones Linux's evdev uses (PC keyboard scan codes at heart), so a recording
// made on one platform replays on another.
#pragma once

#include <cstdint>

namespace zav::padmap {

enum class InputType : std::uint8_t {
    Key,       // keys, mouse buttons, controller buttons: value 1 pressed, 0 released, 2 repeat
    Relative,  // mouse movement: value is the delta
    Absolute,  // controller axes: value scaled to -kAxisFull..kAxisFull (triggers 0..kAxisFull)
};

// Full deflection of an absolute axis in an event's value.
constexpr std::int32_t kAxisFull = 32767;

// Key values.
constexpr std::int32_t kReleased = 0;
constexpr std::int32_t kPressed = 1;

// Relative codes. The wheels count notches, positive up and right; their
// high-resolution twins (11 and 12) report the same turns again and are
// left alone.
constexpr std::uint16_t kRelX = 0;
constexpr std::uint16_t kRelY = 1;
constexpr std::uint16_t kRelHWheel = 6;
constexpr std::uint16_t kRelWheel = 8;

// The ways a wheel turns, each bindable like a button.
enum class WheelDirection : std::uint8_t { Up, Down, Left, Right };
constexpr int kWheelDirectionCount = 4;

struct InputEvent {
    std::int64_t timeUs = 0;  // since the source started
    InputType type = InputType::Key;
    std::uint16_t code = 0;
    std::int32_t value = 0;
    std::uint16_t device = 0;  // which device sent it, as the source numbers them
};

}  // namespace zav::padmap
