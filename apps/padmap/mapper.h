// The mapping core: input events through a profile into one controller
// state. Pure: no clock, no I/O, no library call. Mouse movement is gathered
// between periods; once per period the caller takes the arguments of that
// period's ZAVComputeStickValues call, makes it, and the result lands in the
// mapper's own output pair. Wheel notches press for a time, counted on the
// events' clock and moved on by the caller once per period.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "input_event.h"
#include "input_names.h"
#include "profile.h"
#include "wheel_pulse.h"
#include "zavcore.h"

namespace zav::padmap {

enum class ControlAction : std::uint8_t { None, ToggleGrab, NextProfile, Quit, ToggleTune };

// The control action of an event under a profile: a press of one of its
// control keys.
ControlAction ControlFor(const Profile& profile, const InputEvent& event);

class Mapper {
public:
    // The profile must outlive the mapper.
    explicit Mapper(const Profile& profile);

    // Takes one event; true when it changed a button or a key-driven stick,
    // which is sent at once rather than at the next period. Control keys and
    // events the profile does not use change nothing.
    bool Apply(const InputEvent& event);

    // The stick computation of the period now ending: the movement gathered
    // since the last call, the profile's parameters, the mapper's history
    // pair and output pair. Gathering starts again from zero. False when the
    // profile has no mouse stick.
    bool TakeMouseArgs(StickComputeArgs& args);

    // Moves the wheel's presses on to nowUs, on the events' clock: pulses
    // that have run their time end, counted notches start theirs. Called
    // once per period, before the period's frame.
    void Advance(std::int64_t nowUs);

    // The state for the inputs as they are now.
    Xbox360InputState State() const;

    // Everything released, centred, forgotten (grab released, profile switched).
    void Reset();

private:
    bool Turn(const InputEvent& event);

    const Profile* profile_;
    std::bitset<kMaxKeyCode + 1> held_;
    std::array<std::int32_t, kMaxAbsoluteCode + 1> absolute_{};
    std::int64_t gatheredX_ = 0;
    std::int64_t gatheredY_ = 0;
    float historyX_ = 0.0f;
    float historyY_ = 0.0f;
    std::int8_t mouseX_ = 0;
    std::int8_t mouseY_ = 0;
    std::array<WheelPulse, kWheelDirectionCount> wheel_;
};

}  // namespace zav::padmap
