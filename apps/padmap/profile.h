// A profile: how inputs become one controller state. Plain data; the
// profile loader fills it from a TOML file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input_event.h"
#include "zavcore.h"

namespace zav::padmap {

constexpr int kDigitalCount = 17;
constexpr int kAxisCount = 4;
constexpr int kStickLimit = 127;

// The two sticks as pairs of axes: left is axis 0 (x) and 1 (y), right is
// axis 2 and 3. Up is positive y.
enum class Stick : std::uint8_t { Left, Right };
constexpr int XAxisOf(Stick stick) { return stick == Stick::Left ? 0 : 2; }

// Rapid fire: presses per second while held. At 30 each press and pause
// lasts about 17 ms, one look of a game that looks 60 times a second;
// faster ones would slip between its looks.
constexpr int kMinTurboHz = 1;
constexpr int kMaxTurboHz = 30;

// A key, mouse button or controller button pressing digital[digital] while
// held; with toggle, one press presses it and the next releases it; with
// turboHz (0: off), pressing and releasing it that often a second while held.
struct ButtonBinding {
    std::uint16_t code = 0;
    int digital = 0;
    bool toggle = false;
    int turboHz = 0;
};

// A wheel direction pressing digital[digital] for a pulse per notch.
struct WheelBinding {
    WheelDirection direction = WheelDirection::Up;
    int digital = 0;
};

// How long a notch presses its input, and then pauses: a game polling at
// 30 Hz looks every 33 ms, and the way to the console adds some
// milliseconds of its own.
constexpr int kDefaultWheelPulseMs = 50;
constexpr int kMinWheelPulseMs = 10;
constexpr int kMaxWheelPulseMs = 1000;

// A key pushing a stick while held; held keys add up (W and S cancel out).
struct KeyPush {
    std::uint16_t code = 0;
    Stick stick = Stick::Left;
    int x = 0;
    int y = 0;
};

// Mouse movement as a speed, through ZAVComputeStickValues. Its numbers
// (dead zone, sensitivity, smoothness) mean what they do for the movement of
// this reference time, one period at the default period with a 1000 Hz
// mouse, whatever the period and the mouse's report rate.
constexpr std::int64_t kReferencePeriodUs = 4000;

// The mouse on a stick.
struct MouseStick {
    Stick stick = Stick::Right;
    float deadZone = 0.0f;
    float yScale = 1.0f;
    float offset = 0.0f;
    std::int32_t offsetType = DEADZONE_RADIAL;
    float exponent = 1.0f;
    float sensitivity = 1.0f;
    float smoothness = 0.0f;
    bool invertY = false;  // mouse forward pushes the stick up unless set

    bool operator==(const MouseStick&) const = default;
};

// The mouse stick's settings while an input is held: those of the mouse
// stick with the hold's own in their place.
struct HoldSet {
    std::uint16_t code = 0;
    MouseStick mouse;

    bool operator==(const HoldSet&) const = default;
};

// A controller axis onto axis[axis]: within the dead zone 0, beyond it
// rescaled so that the edge of the dead zone is 0 and full deflection 1.
struct AxisBinding {
    std::uint16_t code = 0;
    int axis = 0;
    float scale = 1.0f;
    float deadZone = 0.0f;
    bool invert = false;
};

// A controller axis pressing digital[digital] from threshold on (0..1).
struct TriggerBinding {
    std::uint16_t code = 0;
    int digital = 0;
    float threshold = 0.5f;
};

// A macro: a short sequence of steps that a press of its input plays on
// the buttons and sticks, in time. Press and release act on digital, a stick
// step holds stick at (x, y) until the macro ends, a wait lasts waitMs.
enum class MacroAction : std::uint8_t { Press, Release, StickTo, Wait };

struct MacroStep {
    MacroAction action = MacroAction::Wait;
    int digital = 0;
    Stick stick = Stick::Left;
    int x = 0;
    int y = 0;
    int waitMs = 0;
};

constexpr std::size_t kMaxMacroSteps = 64;
constexpr int kMaxMacroWaitMs = 10'000;  // all of a macro's waits together

struct Macro {
    std::uint16_t code = 0;
    std::vector<MacroStep> steps;
};

// Keys padmap keeps for itself; 0 is no key.
struct ControlKeys {
    std::uint16_t grab = 0;
    std::uint16_t nextProfile = 0;
    std::uint16_t quit = 0;
    std::uint16_t tune = 0;
};

// Which input devices the profile takes: those of the chosen kinds, and
// those whose name contains one of names.
struct DeviceChoice {
    bool keyboards = true;
    bool mice = true;
    bool controllers = true;
    std::vector<std::string> names;
};

struct Profile {
    std::string name;
    std::string path;
    std::vector<ButtonBinding> buttons;
    std::vector<WheelBinding> wheel;
    int wheelPulseMs = kDefaultWheelPulseMs;
    std::vector<KeyPush> keyPushes;
    std::optional<MouseStick> mouse;
    std::vector<HoldSet> holds;
    std::vector<Macro> macros;
    std::vector<AxisBinding> axes;
    std::vector<TriggerBinding> triggers;
    ControlKeys controls;
    DeviceChoice devices;
};

}  // namespace zav::padmap
