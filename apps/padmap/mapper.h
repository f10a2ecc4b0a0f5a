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
#include <vector>

#include "input_event.h"
#include "input_names.h"
#include "macro_player.h"
#include "mouse_set_blend.h"
#include "mouse_speed.h"
#include "profile.h"
#include "turbo_pulse.h"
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
    // pulses that have run their time end, counted notches start theirs,
    // rapid fire and macros move on, and the mouse's speed is taken at nowUs. Called
    // once per period, before the period's frame.
    void Advance(std::int64_t nowUs);

    // While on, the mouse stick stands still at (offset, 0), whatever the
    // mouse does: the largest offset that does not yet turn the game's view
    // is the edge of its dead zone.
    void HoldAtOffset(bool on) { holdAtOffset_ = on; }

    // The state for the inputs as they are now.
    Xbox360InputState State() const;

    // The hold set in use (an index into the profile's holds): the one whose
    // input was pressed last of those held; nothing for the mouse stick's own.
    std::optional<std::size_t> ActiveHold() const;

    // Everything released, centred, forgotten (grab released, profile
    // switched): toggled buttons too, macros end, and the mouse stick's own
    // settings are back.
    void Reset();

private:
    bool Turn(const InputEvent& event);
    void Press(std::uint16_t code, bool pressed, std::int64_t timeUs);
    const MouseStick& ActiveMouse() const;
    MouseBlend MouseNow() const;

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
    std::bitset<kMaxKeyCode + 1> toggledOn_;
    std::vector<TurboPulse> turbo_;  // one per button binding
    std::vector<std::size_t> heldSets_;  // hold sets in the order their inputs were pressed
    std::vector<MacroPlayer> macros_;    // one per macro
    MouseBlend blendFrom_;
    std::optional<std::int64_t> blendStartUs_;  // while the settings move to the active set's
};

}  // namespace zav::padmap
