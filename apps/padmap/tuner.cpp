/*
 * Chooses, steps, bounds and prints the mouse stick's settings for two users: key events, which
 * come in through Apply, and numbers from elsewhere, which come in through SetSetting. Both ways
 * rest on one table, RangeOf, kept in whole hundredths, so a value reached by keys and one that
 * was typed obey the same limits. Apply takes nothing until Enter has set active_; Leave clears
 * that flag but keeps the chosen setting for the next Enter. The caller owns the mouse stick, and
 * Apply and StepSetting change it in place. TuningSummary needs no Tuner: it compares two lists of
 * profiles.
 */
#include "tuner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "input_names.h"
#include "mouse_stick_lines.h"

namespace zav::padmap {
namespace {

// The value of a key event sent while the key stays down; Apply treats it as a press, so holding
// UP or DOWN goes on stepping.
constexpr std::int32_t kRepeated = 2;

// Tuned values are whole hundredths, so that they print short. Ranges stay
// inside what the profile loader accepts (exponent above 0).
struct SettingRange {
    // All three are in hundredths: {10, 400, 5} runs from 0.1 to 4 in steps of 0.05.
    long low;
    long high;
    long step;  // 0: two significant digits, a step of 0.01 below 1, 0.1 below 10, 1 above
};

// The position here is the setting's enum value, which SettingOfKey and Enter get by a cast, so
// order and count must follow TuneSetting.
constexpr std::array<const char*, 7> kSettingKeys = {"1", "2", "3", "4", "5", "6", "7"};

SettingRange RangeOf(TuneSetting setting) {
    switch (setting) {
    case TuneSetting::Sensitivity: return {1, 10000, 0};
    case TuneSetting::Exponent: return {10, 400, 5};
    case TuneSetting::DeadZone: return {0, 2000, 50};
    case TuneSetting::Offset: return {0, 6400, 100};
    case TuneSetting::Smoothness: return {0, 500, 10};
    case TuneSetting::YScale: return {10, 500, 5};
    case TuneSetting::OffsetType: break;
    }
    // For offset_type, which has no numbers; StepSetting and SetSetting deal with it before they
    // ask for a range.
    return {0, 0, 0};
}

// The numeric setting's field, const or not as the mouse stick is.
template <typename Mouse>
auto* ValueOf(Mouse& mouse, TuneSetting setting) {
    switch (setting) {
    case TuneSetting::Sensitivity: return &mouse.sensitivity;
    case TuneSetting::Exponent: return &mouse.exponent;
    case TuneSetting::DeadZone: return &mouse.deadZone;
    case TuneSetting::Offset: return &mouse.offset;
    case TuneSetting::Smoothness: return &mouse.smoothness;
    case TuneSetting::YScale: return &mouse.yScale;
    case TuneSetting::OffsetType: break;
    }
    // The cast gives this return the same pointer type as the others, const or not, which the
    // deduced return type needs. Callers must not dereference the result for offset_type.
    return static_cast<decltype(&mouse.sensitivity)>(nullptr);
}

// The step from n (hundredths) to the next value up.
long StepAbove(const SettingRange& range, long n) {
    // A fixed step wins; otherwise the step grows with the value: 0.99 goes to 1, 1 to 1.1, 9.9 to
    // 10 and 10 to 11.
    if (range.step != 0) return range.step;
    return n < 100 ? 1 : n < 1000 ? 10 : 100;
}

// One conversion for limits and grid values alike, so equal hundredths give equal floats and the
// comparisons with limits below come out exact.
float FromHundredths(long n) {
    return static_cast<float>(static_cast<double>(n) / 100.0);
}

// The next value on the range's grid above (or below) value, which lies within the range.
float NextOnGrid(const SettingRange& range, float value, int direction) {
    const long n = std::lround(static_cast<double>(value) * 100.0);
    if (direction > 0) {
        const long step = StepAbove(range, n);
        // Down to the grid, then one step up: 1.02 with step 5 is n = 102, so 100 + 5 gives 1.05.
        // For 1.048, n rounds to 105 and this gives 110; the next line takes it back to 105.
        long next = n / step * step + step;
        if (FromHundredths(next - step) > value) next -= step;  // n was rounded up onto the grid
        return FromHundredths(std::min(next, range.high));
    }
    // n - 1 picks the step of the stretch below: from 1.00 it is 0.01, giving 0.99, where n itself
    // would give 0.90.
    const long step = StepAbove(range, n - 1);
    // Up to the grid, then one step down: 1.02 with step 5 becomes 105 - 5, so 1.00. For 1.002, n
    // is 100 and this gives 95, which the next line puts back to 100.
    long next = (n + step - 1) / step * step - step;
    if (FromHundredths(next + step) < value) next += step;  // n was rounded down onto the grid
    return FromHundredths(std::max(next, range.low));
}

std::string SettingLine(const MouseStick& mouse, TuneSetting setting) {
    std::string line = std::string(TuneSettingName(setting)) + " = ";
    if (setting == TuneSetting::OffsetType) {
        return line + (mouse.offsetType == DEADZONE_PER_AXIS ? "\"per_axis\"" : "\"radial\"");
    }
    return line + FormatSettingNumber(*ValueOf(mouse, setting));
}

// What the offset's line says while the stick stands at it.
std::string WithFinderHint(std::string line, TuneSetting setting) {
    if (setting != TuneSetting::Offset) return line;
    return line + " (the stick stands at the offset: the largest value that does not yet turn the view clears the "
                  "game's dead zone)";
}

// Removes one newline at most, so these texts end without one, as SettingLine's do.
std::string WithoutLastNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::optional<TuneSetting> SettingOfKey(std::uint16_t code) {
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
        if (InputCode(InputType::Key, kSettingKeys[i]) == code) return static_cast<TuneSetting>(i);
    }
    return std::nullopt;
}

}  // namespace

const char* TuneSettingName(TuneSetting setting) {
    switch (setting) {
    case TuneSetting::Sensitivity: return "sensitivity";
    case TuneSetting::Exponent: return "exponent";
    case TuneSetting::DeadZone: return "dead_zone";
    case TuneSetting::Offset: return "offset";
    case TuneSetting::Smoothness: return "smoothness";
    case TuneSetting::YScale: return "y_scale";
    case TuneSetting::OffsetType: return "offset_type";
    }
    return "";
}

void StepSetting(MouseStick& mouse, TuneSetting setting, int direction) {
    if (setting == TuneSetting::OffsetType) {
        // Two choices only, so either direction flips it and a step is never without effect.
        mouse.offsetType = mouse.offsetType == DEADZONE_RADIAL ? DEADZONE_PER_AXIS : DEADZONE_RADIAL;
        return;
    }
    float& value = *ValueOf(mouse, setting);
    const SettingRange range = RangeOf(setting);
    const float low = FromHundredths(range.low);
    const float high = FromHundredths(range.high);
    if (direction > 0) {
        // Beyond the limit a step up does nothing, and below the range it lands on the limit
        // first: an exponent of 0.05 goes up to 0.1, not to 0.15.
        if (value < high) value = value < low ? low : NextOnGrid(range, value, direction);
    } else {
        if (value > low) value = value > high ? high : NextOnGrid(range, value, direction);
    }
}

SettingBounds BoundsOf(TuneSetting setting) {
    const SettingRange range = RangeOf(setting);
    return {static_cast<double>(range.low) / 100.0, static_cast<double>(range.high) / 100.0,
            static_cast<double>(range.step) / 100.0};
}

bool SetSetting(MouseStick& mouse, TuneSetting setting, double value) {
    if (setting == TuneSetting::OffsetType) {
        if (value != 0.0 && value != 1.0) return false;
        mouse.offsetType = value == 0.0 ? DEADZONE_RADIAL : DEADZONE_PER_AXIS;
        return true;
    }
    // The negated test that follows also turns away NaN, which fails both comparisons. An exponent
    // of 4.004 passes as 400.4 and becomes 4; 4.006 is refused.
    const SettingRange range = RangeOf(setting);
    // Checked before rounding: lround of a huge value is undefined.
    if (!(value * 100.0 > range.low - 0.5 && value * 100.0 < range.high + 0.5)) return false;
    const long n = std::lround(value * 100.0);
    if (n < range.low || n > range.high) return false;
    *ValueOf(mouse, setting) = FromHundredths(n);
    return true;
}

std::string Tuner::Enter(const MouseStick& mouse, std::uint16_t tuneKey) {
    // selected_ is left alone, so tuning resumes at the setting chosen last.
    active_ = true;
    std::string text = "tuning: ";
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
        text.append(kSettingKeys[i]).append(" ").append(TuneSettingName(static_cast<TuneSetting>(i))).append(", ");
    }
    text.append("UP/DOWN change it, ").append(InputName(InputType::Key, tuneKey)).append(" ends tuning\n");
    return text + PlotResponse(mouse, compute_) + WithFinderHint(SettingLine(mouse, selected_), selected_);
}

std::string Tuner::Leave(const MouseStick& mouse) {
    active_ = false;
    return "profile lines to keep:\n" + WithoutLastNewline(MouseStickLines(mouse));
}

std::string Tuner::Leave(const HoldSet& hold) {
    active_ = false;
    return "profile lines to keep:\n" + WithoutLastNewline(HoldSetLines(hold));
}

TuneReply Tuner::Apply(const InputEvent& event, MouseStick& mouse) {
    // An empty reply has consumed false, which leaves the event to the mapper.
    if (!active_ || event.type != InputType::Key || (event.value != kPressed && event.value != kRepeated)) return {};
    if (const std::optional<TuneSetting> setting = SettingOfKey(event.code)) {
        selected_ = *setting;
        return {true, WithFinderHint(SettingLine(mouse, selected_), selected_)};
    }
    const bool up = InputCode(InputType::Key, "UP") == event.code;
    const bool down = InputCode(InputType::Key, "DOWN") == event.code;
    if (!up && !down) return {};
    // StepSetting does not report whether it moved anything, so a copy tells a real step from one
    // stopped at the limit.
    const MouseStick before = mouse;
    StepSetting(mouse, selected_, up ? 1 : -1);
    if (mouse == before) return {true, SettingLine(mouse, selected_) + " (the end of its range)"};
    return {true, PlotResponse(mouse, compute_) + WithFinderHint(SettingLine(mouse, selected_), selected_)};
}

std::string TuningSummary(const std::vector<Profile>& loaded, const std::vector<Profile>& tuned) {
    std::string summary;
    for (std::size_t i = 0; i < tuned.size() && i < loaded.size(); ++i) {
        // Skips profiles without a mouse stick and those whose stick and hold sets are both as
        // loaded.
        if (!tuned[i].mouse || (tuned[i].mouse == loaded[i].mouse && tuned[i].holds == loaded[i].holds)) continue;
        summary.append("tuned profile ").append(tuned[i].name).append(": the lines to keep in ");
        summary.append(tuned[i].path).append("\n");
        if (tuned[i].mouse != loaded[i].mouse) summary.append(MouseStickLines(*tuned[i].mouse));
        // Hold sets are compared one by one, so an unchanged one is not printed beside a changed
        // one.
        for (std::size_t h = 0; h < tuned[i].holds.size() && h < loaded[i].holds.size(); ++h) {
            if (tuned[i].holds[h] != loaded[i].holds[h]) summary.append(HoldSetLines(tuned[i].holds[h]));
        }
    }
    return WithoutLastNewline(summary);
}

}  // namespace zav::padmap
