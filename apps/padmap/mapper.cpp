/*
 * Keeps the raw inputs and derives the controller state from them on demand. Apply stores keys,
 * axis positions, wheel notches and mouse movement; Advance sets the time that the mouse speed,
 * pulses, macros and settings blend are read at, so it comes before TakeMouseArgs in a period. The
 * computation made with those arguments writes its result into the mapper, where State finds it.
 * State changes nothing, which lets Apply compare the state before and after an event to tell
 * whether it had an effect.
 */
#include "mapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zav::padmap {
namespace {

// Keys, axes and the mouse are summed as long and may pass the limit together; clamping before the
// cast to int8 keeps the sum from wrapping to the other side.
int ClampToStick(long value) {
    return static_cast<int>(std::clamp<long>(value, -kStickLimit, kStickLimit));
}

float Normalized(std::int32_t value) {
    return static_cast<float>(value) / static_cast<float>(kAxisFull);
}

// A controller axis as a stick value: dead zone, rescale, scale, sense.
long AxisValue(const AxisBinding& binding, std::int32_t raw) {
    const float v = Normalized(raw);
    const float magnitude = std::fabs(v);
    if (magnitude <= binding.deadZone) return 0;
    // With a dead zone of 0.2 and a scale of 1, a magnitude of 0.6 becomes 0.4 / 0.8 = 0.5, half
    // the stick. Magnitudes are at most 1, since Apply clamps them, so a dead zone of 1 has
    // already returned 0 and never divides by zero.
    float shaped = (magnitude - binding.deadZone) / (1.0f - binding.deadZone) * binding.scale;
    if (v < 0) shaped = -shaped;
    if (binding.invert) shaped = -shaped;
    return std::lround(shaped * static_cast<float>(kStickLimit));
}

// A frame right after another (a catch-up) smooths hardly at all, one after
// a stall almost at once; never divide by nothing.
constexpr std::int64_t kShortestElapsedUs = 50;

// A speed as the movement of the reference period; beyond float's exact
// integers it no longer matters, the stick is long saturated.
float ReferenceDelta(double countsPerSecond) {
    // At the 4 ms reference period, 1000 counts per second become 4 counts.
    return static_cast<float>(countsPerSecond * static_cast<double>(kReferencePeriodUs) / 1e6);
}

// The computation's smoothing closes a share of the gap per call: scaled so
// that it closes the same share per unit of time at every period.
float SmoothnessFor(float smoothness, std::int64_t elapsedUs) {
    if (!(smoothness > 0)) return smoothness;
    // Twice the reference period halves the smoothness, a quarter of it makes it four times as
    // large. The lower bound also covers an elapsed time of zero.
    const double scale = static_cast<double>(kReferencePeriodUs) /
                         static_cast<double>(std::max(elapsedUs, kShortestElapsedUs));
    return static_cast<float>(static_cast<double>(smoothness) * scale);
}

std::array<WheelPulse, kWheelDirectionCount> FreshWheel(const Profile& profile) {
    // Widened before the multiplication, so the microseconds are computed in 64 bits.
    const WheelPulse pulse(std::int64_t{profile.wheelPulseMs} * 1000);
    return {pulse, pulse, pulse, pulse};
}

// One per binding, so a binding finds its own by index; those of bindings
// without rapid fire are never started.
std::vector<TurboPulse> FreshTurbo(const Profile& profile) {
    std::vector<TurboPulse> turbo;
    for (const ButtonBinding& binding : profile.buttons) turbo.emplace_back(std::max(binding.turboHz, 1));
    return turbo;
}

std::vector<MacroPlayer> FreshMacros(const Profile& profile) {
    // Players stand in the order of the profile's macros, so one index serves both. Each points at
    // its macro inside the profile, whose list must therefore stay in place.
    return {profile.macros.begin(), profile.macros.end()};
}

std::size_t IndexOf(WheelDirection direction) {
    return static_cast<std::size_t>(direction);
}

}  // namespace

ControlAction ControlFor(const Profile& profile, const InputEvent& event) {
    // Releases and repeats trigger nothing, and since code 0 is turned away here, a control set to
    // 0 can never fire.
    if (event.type != InputType::Key || event.value != kPressed || event.code == 0) return ControlAction::None;
    if (event.code == profile.controls.quit) return ControlAction::Quit;
    if (event.code == profile.controls.grab) return ControlAction::ToggleGrab;
    if (event.code == profile.controls.nextProfile) return ControlAction::NextProfile;
    if (event.code == profile.controls.tune) return ControlAction::ToggleTune;
    return ControlAction::None;
}

Mapper::Mapper(const Profile& profile)
    : profile_(&profile), wheel_(FreshWheel(profile)), turbo_(FreshTurbo(profile)), macros_(FreshMacros(profile)) {
    if (profile.mouse) blendFrom_ = Arrived(*profile.mouse);
}

bool Mapper::Apply(const InputEvent& event) {
    // Comes before everything else because the code indexes held_ and absolute_ below.
    if (event.code > MaxCode(event.type)) return false;
    switch (event.type) {
    case InputType::Key: {
        if (event.value != kPressed && event.value != kReleased) return false;  // repeats
        const bool pressed = event.value == kPressed;
        // A press of a key already down, or a release of one already up, stops here, so a toggle
        // flips once per real press.
        if (held_.test(event.code) == pressed) return false;
        const Xbox360InputState before = State();
        Press(event.code, pressed, event.timeUs);
        const Xbox360InputState after = State();
        // With two keys on one button, the second press leaves the state as it was and returns
        // false.
        return std::memcmp(&before, &after, sizeof before) != 0;
    }
    case InputType::Relative:
        if (event.code == kRelX || event.code == kRelY) {
            speed_.Move(event.device, event.timeUs, event.code == kRelX, event.value);
        }
        if (event.code == kRelWheel || event.code == kRelHWheel) return Turn(event);
        // Movement only feeds the speed; the stick follows when the period's computation is made.
        return false;
    case InputType::Absolute: {
        const Xbox360InputState before = State();
        absolute_[event.code] = std::clamp(event.value, -kAxisFull, kAxisFull);
        const Xbox360InputState after = State();
        // Only buttons count here: a trigger crossing its threshold is reported, while a moved
        // stick waits for the next period.
        return std::memcmp(before.digital, after.digital, sizeof before.digital) != 0;
    }
    }
    return false;
}

void Mapper::Press(std::uint16_t code, bool pressed, std::int64_t timeUs) {
    held_.set(code, pressed);
    for (std::size_t i = 0; i < profile_->buttons.size(); ++i) {
        const ButtonBinding& binding = profile_->buttons[i];
        if (binding.code != code) continue;
        if (binding.toggle && pressed) toggledOn_.flip(code);
        if (binding.turboHz > 0 && pressed) turbo_[i].Start(timeUs);
        if (binding.turboHz > 0 && !pressed) turbo_[i].Stop();
    }
    for (std::size_t i = 0; i < profile_->macros.size(); ++i) {
        // Releases are ignored, so a macro plays on after its key is let go.
        if (profile_->macros[i].code != code || !pressed) continue;
        // A second press while it plays cancels it.
        if (macros_[i].Playing()) {
            macros_[i].Stop();
        } else {
            macros_[i].Start(timeUs);
        }
    }
    // Both are taken before heldSets_ changes, because MouseNow blends toward whichever set is
    // active at the time of the call.
    const std::optional<std::size_t> before = ActiveHold();
    const MouseBlend settingsBefore = MouseNow();
    for (std::size_t i = 0; i < profile_->holds.size(); ++i) {
        if (profile_->holds[i].code != code) continue;
        // Erasing first keeps each set in the list at most once. Pressing A then B makes B active;
        // letting go of B brings back A, while letting go of A instead leaves B active and starts
        // no blend.
        std::erase(heldSets_, i);
        if (pressed) heldSets_.push_back(i);
    }
    if (ActiveHold() != before) {
        // From wherever the settings stood, even halfway to another set.
        blendFrom_ = settingsBefore;
        // Starts at the mapper's clock rather than the event's time, so the share is exactly 0 now
        // and the settings do not jump.
        blendStartUs_ = nowUs_;
    }
}

std::optional<std::size_t> Mapper::ActiveHold() const {
    if (heldSets_.empty()) return std::nullopt;
    return heldSets_.back();
}

const MouseStick& Mapper::ActiveMouse() const {
    if (const std::optional<std::size_t> hold = ActiveHold()) return profile_->holds[*hold].mouse;
    // Needs a profile with a mouse stick; MouseNow and State check for one before calling.
    return *profile_->mouse;
}

MouseBlend Mapper::MouseNow() const {
    if (!profile_->mouse) return {};
    if (!blendStartUs_) return Arrived(ActiveMouse());
    // 25 ms into the 100 ms blend the share is 0.25.
    const double share = static_cast<double>(nowUs_ - *blendStartUs_) / static_cast<double>(kMouseSetBlendUs);
    return Between(blendFrom_, ActiveMouse(), share);
}

// Notches count toward the pulses of their direction.
bool Mapper::Turn(const InputEvent& event) {
    if (event.value == 0) return false;
    const bool vertical = event.code == kRelWheel;
    const WheelDirection direction = event.value > 0 ? (vertical ? WheelDirection::Up : WheelDirection::Right)
                                                     : (vertical ? WheelDirection::Down : WheelDirection::Left);
    const Xbox360InputState before = State();
    // Widened before abs, since the most negative 32-bit value has no positive counterpart in 32
    // bits.
    wheel_[IndexOf(direction)].Notch(std::abs(std::int64_t{event.value}), event.timeUs);
    const Xbox360InputState after = State();
    return std::memcmp(&before, &after, sizeof before) != 0;
}

void Mapper::Advance(std::int64_t nowUs) {
    nowUs_ = nowUs;
    for (WheelPulse& pulse : wheel_) pulse.Advance(nowUs);
    for (TurboPulse& pulse : turbo_) pulse.Advance(nowUs);
    for (MacroPlayer& macro : macros_) macro.Advance(nowUs);
    // Once the time is up the start is dropped, and MouseNow returns the active set's own numbers.
    if (blendStartUs_ && nowUs - *blendStartUs_ >= kMouseSetBlendUs) blendStartUs_.reset();
}

bool Mapper::TakeMouseArgs(StickComputeArgs& args) {
    if (!profile_->mouse) return false;
    const MouseBlend mouse = MouseNow();
    const Speed speed = speed_.At(nowUs_);
    // The first computation after construction or Reset counts as one reference period, which
    // leaves the smoothness unscaled.
    const std::int64_t elapsedUs = computedUs_ ? nowUs_ - *computedUs_ : kReferencePeriodUs;
    computedUs_ = nowUs_;
    // Mouse y grows downward, stick y upward.
    const double y = -speed.y * static_cast<double>(mouse.ySign);
    // The history and output pointers lead into this mapper, so it must stay where it is until the
    // computation has been made.
    args = StickComputeArgs{
        .deltaX = ReferenceDelta(speed.x),
        .deltaY = ReferenceDelta(y),
        .deadZone = mouse.deadZone,
        .yScale = mouse.yScale,
        .deadZoneOffset = mouse.offset,
        .deadZoneType = mouse.offsetType,
        .exponent = mouse.exponent,
        .sensitivity = mouse.sensitivity,
        .smoothness = SmoothnessFor(mouse.smoothness, elapsedUs),
        .historyX = &historyX_,
        .historyY = &historyY_,
        .outX = &mouseX_,
        .outY = &mouseY_,
    };
    return true;
}

Xbox360InputState Mapper::State() const {
    Xbox360InputState state{};
    for (std::size_t i = 0; i < profile_->buttons.size(); ++i) {
        const ButtonBinding& binding = profile_->buttons[i];
        // Toggle takes precedence when a binding also has rapid fire.
        const bool pressed = binding.toggle          ? toggledOn_.test(binding.code)
                             : binding.turboHz > 0 ? turbo_[i].Pressed()
                                                   : held_.test(binding.code);
        if (pressed) state.digital[binding.digital] = 1;
    }
    for (const WheelBinding& binding : profile_->wheel) {
        if (wheel_[IndexOf(binding.direction)].Pressed()) state.digital[binding.digital] = 1;
    }
    for (const TriggerBinding& binding : profile_->triggers) {
        if (Normalized(absolute_[binding.code]) >= binding.threshold) state.digital[binding.digital] = 1;
    }
    std::array<long, kAxisCount> axes{};
    for (const KeyPush& push : profile_->keyPushes) {
        if (!held_.test(push.code)) continue;
        // Pushes add up, so opposite keys of equal strength held together cancel out.
        axes[XAxisOf(push.stick)] += push.x;
        axes[XAxisOf(push.stick) + 1] += push.y;
    }
    for (const AxisBinding& binding : profile_->axes) {
        axes[binding.axis] += AxisValue(binding, absolute_[binding.code]);
    }
    if (profile_->mouse && holdAtOffset_) {
        // Uses the active set's full offset, not the blended one, and adds nothing to y.
        axes[XAxisOf(profile_->mouse->stick)] += std::lround(std::min(ActiveMouse().offset, float{kStickLimit}));
    } else if (profile_->mouse) {
        axes[XAxisOf(profile_->mouse->stick)] += mouseX_;
        axes[XAxisOf(profile_->mouse->stick) + 1] += mouseY_;
    }
    // A macro's stick step holds the stick where it says, whatever else pushes it.
    for (const MacroPlayer& macro : macros_) {
        for (int d = 0; d < kDigitalCount; ++d) {
            if (macro.Pressed(d)) state.digital[d] = 1;
        }
        for (const Stick stick : {Stick::Left, Stick::Right}) {
            if (!macro.HoldsStick(stick)) continue;
            // Assigned, not added; if two macros hold the same stick, the later one in the profile
            // wins.
            axes[XAxisOf(stick)] = macro.StickX(stick);
            axes[XAxisOf(stick) + 1] = macro.StickY(stick);
        }
    }
    for (int i = 0; i < kAxisCount; ++i) state.axis[i] = static_cast<std::int8_t>(ClampToStick(axes[i]));
    return state;
}

void Mapper::Reset() {
    // With held_ cleared, the later release of a key still down is ignored by Apply. nowUs_ is
    // kept, as the events' clock runs on.
    held_.reset();
    absolute_.fill(0);
    speed_.Reset();
    computedUs_.reset();
    holdAtOffset_ = false;
    historyX_ = 0.0f;
    historyY_ = 0.0f;
    mouseX_ = 0;
    mouseY_ = 0;
    wheel_ = FreshWheel(*profile_);
    toggledOn_.reset();
    turbo_ = FreshTurbo(*profile_);
    heldSets_.clear();
    blendStartUs_.reset();
    for (MacroPlayer& macro : macros_) macro.Stop();
}

}  // namespace zav::padmap
