// Tuning mode: while it is on, a few keys choose a setting of the mouse
// stick and step it, live; the mouse keeps driving the stick with the new
// values. Entering shows the keys and the response curve, each change the
// curve again, leaving the profile lines to keep. Pure: the stick
// computation is passed in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input_event.h"
#include "profile.h"
#include "response_plot.h"

namespace zav::padmap {

// In the order of their number keys, 1 to 7.
enum class TuneSetting : std::uint8_t { Sensitivity, Exponent, DeadZone, Offset, Smoothness, YScale, OffsetType };

// The setting's name as written in a profile ("dead_zone").
const char* TuneSettingName(TuneSetting setting);

// The setting one step up (+1) or down (-1), within the range tuning keeps
// to; a value beyond the range only moves toward it.
void StepSetting(MouseStick& mouse, TuneSetting setting, int direction);

// The range tuning keeps a numeric setting to, and its step; step 0 is two
// significant digits (0.01 below 1, 0.1 below 10, 1 above). Values are whole
// hundredths.
struct SettingBounds {
    double low = 0.0;
    double high = 0.0;
    double step = 0.0;
};
SettingBounds BoundsOf(TuneSetting setting);

// Sets a numeric setting to value rounded to hundredths, or offset_type to
// radial (0) or per axis (1); false, the stick unchanged, when value lies
// outside what tuning keeps to.
bool SetSetting(MouseStick& mouse, TuneSetting setting, double value);

// What a key press should show, if anything, and whether the tuner took it.
struct TuneReply {
    bool consumed = false;
    std::string text;
};

class Tuner {
public:
    explicit Tuner(StickFunction compute) : compute_(compute) {}

    bool Active() const { return active_; }
    TuneSetting Selected() const { return selected_; }

    // While the offset is chosen, the stick stands at the offset: the user
    // steps it up until the game's view starts to turn, then one step down.
    bool FindingDeadZone() const { return active_ && selected_ == TuneSetting::Offset; }

    // Turns tuning on; returns the key help and the response curve.
    std::string Enter(const MouseStick& mouse, std::uint16_t tuneKey);

    // Turns tuning off; returns the profile lines to keep.
    std::string Leave(const MouseStick& mouse);
    std::string Leave(const HoldSet& hold);

    // While tuning, presses and repeats of the number keys 1 to 7 choose a
    // setting, of UP and DOWN step it; the tuner keeps those. Everything else,
    // releases too (a key held since before tuning must be let go), goes on
    // to the mapper.
    TuneReply Apply(const InputEvent& event, MouseStick& mouse);

private:
    StickFunction compute_;
    bool active_ = false;
    TuneSetting selected_ = TuneSetting::Sensitivity;
};

// For each profile whose mouse stick or hold sets tuning changed, its name, file and the
// lines to keep; empty when nothing changed. tuned holds the profiles as
// loaded, in the same order, with tuning's changes.
std::string TuningSummary(const std::vector<Profile>& loaded, const std::vector<Profile>& tuned);

}  // namespace zav::padmap
