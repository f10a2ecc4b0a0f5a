#include "mouse_stick_lines.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "input_names.h"

namespace zav::padmap {
namespace {

// The loader reads a number as a double and narrows it to float.
bool ReadsBackAs(const std::string& text, float value) {
    return static_cast<float>(std::strtod(text.c_str(), nullptr)) == value;
}

// TOML reads "2" as an integer; the loader would take it, but a float reads as one.
std::string AsTomlFloat(std::string text) {
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string FormatSettingNumber(float value) {
    char shortest[64];
    const std::to_chars_result end = std::to_chars(shortest, shortest + sizeof shortest, value);
    std::string text = AsTomlFloat(std::string(shortest, end.ptr));
    // The shortest text names value as a float; read through a double it
    // could round the other way. Nine digits always come back exactly.
    if (!ReadsBackAs(text, value)) {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(value));
        text = AsTomlFloat(digits);
    }
    return text;
}

std::string MouseStickLines(const MouseStick& mouse) {
    return (mouse.stick == Stick::Left ? "[left_stick.mouse]\n" : "[right_stick.mouse]\n") + MouseSettingLines(mouse);
}

std::string HoldSetLines(const HoldSet& hold) {
    return "[[hold]]\ninput = \"" + InputName(InputType::Key, hold.code) + "\"\n" + MouseSettingLines(hold.mouse);
}

std::string MouseSettingLines(const MouseStick& mouse) {
    std::string lines;
    auto add = [&](std::string_view name, const std::string& value) {
        lines.append(name).append(" = ").append(value).append("\n");
    };
    add("dead_zone", FormatSettingNumber(mouse.deadZone));
    add("y_scale", FormatSettingNumber(mouse.yScale));
    add("offset", FormatSettingNumber(mouse.offset));
    add("offset_type", mouse.offsetType == DEADZONE_PER_AXIS ? "\"per_axis\"" : "\"radial\"");
    add("exponent", FormatSettingNumber(mouse.exponent));
    add("sensitivity", FormatSettingNumber(mouse.sensitivity));
    add("smoothness", FormatSettingNumber(mouse.smoothness));
    add("invert_y", mouse.invertY ? "true" : "false");
    return lines;
}

}  // namespace zav::padmap
