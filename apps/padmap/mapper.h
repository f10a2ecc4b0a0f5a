// The mapping core: input events through a profile into one controller
// state. Pure: no clock, no I/O, no library call. Mouse movement becomes a
// speed; once per period the caller takes the arguments of that period's
// ZAVComputeStickValues call, makes it, and the result lands in the mapper's
// own output pair. Wheel notches press for a time. Both run on the events'
// clock, moved on by the caller once per period.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

#include "input_event.h"
#include "input_names.h"
#include "mouse_speed.h"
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

    // The stick computation of the period now ending, at the time of the
    // last Advance: the mouse's speed as the movement of the reference period
    // (a profile's numbers mean counts per 4 ms), the profile's parameters
    // with smoothing scaled to the time since the last computation, the
    // mapper's history pair and output pair. False when the profile has no
    // mouse stick.
    bool TakeMouseArgs(StickComputeArgs& args);

    // Moves the mapper's clock on to nowUs, on the events' clock: wheel
    // pulses that have run their time end, counted notches start theirs, and
    // the mouse's speed is taken at nowUs. Called once per period, before the
    // period's frame.
    void Advance(std::int64_t nowUs);

    // While on, the mouse stick stands still at (offset, 0), whatever the
    // mouse does: the largest offset that does not yet turn the game's view
    // is the edge of its dead zone.
    void HoldAtOffset(bool on) { holdAtOffset_ = on; }

    // The state for the inputs as they are now.
    Xbox360InputState State() const;

    // Everything released, centred, forgotten (grab released, profile switched).
    void Reset();

private:
    bool Turn(const InputEvent& event);

    const Profile* profile_;
    std::bitset<kMaxKeyCode + 1> held_;
    std::array<std::int32_t, kMaxAbsoluteCode + 1> absolute_{};
    MouseSpeed speed_;
    std::int64_t nowUs_ = 0;
    std::optional<std::int64_t> computedUs_;  // when the mouse stick was last computed
    bool holdAtOffset_ = false;
    float historyX_ = 0.0f;
    float historyY_ = 0.0f;
    std::int8_t mouseX_ = 0;
    std::int8_t mouseY_ = 0;
    std::array<WheelPulse, kWheelDirectionCount> wheel_;
};

}  // namespace zav::padmap
