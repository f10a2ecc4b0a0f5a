/*
 * Translates between input codes and their names by searching fixed tables, one for each input
 * type. InputCode and InputName both pick their table through Table and fall back to "#N" where no
 * name exists, so a code up to MaxCode survives being written and read back. Wheel directions are
 * not codes and have a table of their own.
 */
#include "input_names.h"

#include <array>
#include <charconv>
#include <span>
#include <utility>

namespace zav::padmap {
namespace {

struct NamedCode {
    std::string_view name;
    std::uint16_t code;
};

// Digit names are keys, not codes: "1" is code 2, while code 1 is written "ESC" or "#1". InputCode
// returns these codes without comparing them with MaxCode, so an entry added here must stay within
// kMaxKeyCode.
constexpr NamedCode kKeys[] = {
    {"ESC", 1}, {"1", 2}, {"2", 3}, {"3", 4}, {"4", 5}, {"5", 6}, {"6", 7}, {"7", 8}, {"8", 9},
    {"9", 10}, {"0", 11}, {"MINUS", 12}, {"EQUAL", 13}, {"BACKSPACE", 14}, {"TAB", 15},
    {"Q", 16}, {"W", 17}, {"E", 18}, {"R", 19}, {"T", 20}, {"Y", 21}, {"U", 22}, {"I", 23},
    {"O", 24}, {"P", 25}, {"LEFTBRACE", 26}, {"RIGHTBRACE", 27}, {"ENTER", 28}, {"LEFTCTRL", 29},
    {"A", 30}, {"S", 31}, {"D", 32}, {"F", 33}, {"G", 34}, {"H", 35}, {"J", 36}, {"K", 37},
    {"L", 38}, {"SEMICOLON", 39}, {"APOSTROPHE", 40}, {"GRAVE", 41}, {"LEFTSHIFT", 42},
    {"BACKSLASH", 43}, {"Z", 44}, {"X", 45}, {"C", 46}, {"V", 47}, {"B", 48}, {"N", 49},
    {"M", 50}, {"COMMA", 51}, {"DOT", 52}, {"SLASH", 53}, {"RIGHTSHIFT", 54}, {"KPASTERISK", 55},
    {"LEFTALT", 56}, {"SPACE", 57}, {"CAPSLOCK", 58}, {"F1", 59}, {"F2", 60}, {"F3", 61},
    {"F4", 62}, {"F5", 63}, {"F6", 64}, {"F7", 65}, {"F8", 66}, {"F9", 67}, {"F10", 68},
    {"NUMLOCK", 69}, {"SCROLLLOCK", 70}, {"KP7", 71}, {"KP8", 72}, {"KP9", 73}, {"KPMINUS", 74},
    {"KP4", 75}, {"KP5", 76}, {"KP6", 77}, {"KPPLUS", 78}, {"KP1", 79}, {"KP2", 80}, {"KP3", 81},
    {"KP0", 82}, {"KPDOT", 83}, {"F11", 87}, {"F12", 88}, {"KPENTER", 96}, {"RIGHTCTRL", 97},
    {"KPSLASH", 98}, {"SYSRQ", 99}, {"RIGHTALT", 100}, {"HOME", 102}, {"UP", 103},
    {"PAGEUP", 104}, {"LEFT", 105}, {"RIGHT", 106}, {"END", 107}, {"DOWN", 108},
    {"PAGEDOWN", 109}, {"INSERT", 110}, {"DELETE", 111}, {"PAUSE", 119}, {"LEFTMETA", 125},
    {"RIGHTMETA", 126}, {"COMPOSE", 127},
    {"MOUSE_LEFT", 0x110}, {"MOUSE_RIGHT", 0x111}, {"MOUSE_MIDDLE", 0x112}, {"MOUSE_SIDE", 0x113},
    {"MOUSE_EXTRA", 0x114}, {"MOUSE_FORWARD", 0x115}, {"MOUSE_BACK", 0x116},
    {"PAD_SOUTH", 0x130}, {"PAD_EAST", 0x131}, {"PAD_C", 0x132}, {"PAD_NORTH", 0x133},
    {"PAD_WEST", 0x134}, {"PAD_Z", 0x135}, {"PAD_TL", 0x136}, {"PAD_TR", 0x137},
    {"PAD_TL2", 0x138}, {"PAD_TR2", 0x139}, {"PAD_SELECT", 0x13A}, {"PAD_START", 0x13B},
    {"PAD_MODE", 0x13C}, {"PAD_THUMBL", 0x13D}, {"PAD_THUMBR", 0x13E},
    {"PAD_DPAD_UP", 0x220}, {"PAD_DPAD_DOWN", 0x221}, {"PAD_DPAD_LEFT", 0x222},
    {"PAD_DPAD_RIGHT", 0x223},
};

// The high-resolution wheels are listed so that a recording shows them by name instead of as #11
// and #12.
constexpr NamedCode kRelatives[] = {
    {"X", 0}, {"Y", 1}, {"HWHEEL", 6}, {"WHEEL", 8}, {"WHEEL_HI_RES", 11}, {"HWHEEL_HI_RES", 12},
};

constexpr std::pair<std::string_view, WheelDirection> kWheelDirections[] = {
    {"WHEEL_UP", WheelDirection::Up},
    {"WHEEL_DOWN", WheelDirection::Down},
    {"WHEEL_LEFT", WheelDirection::Left},
    {"WHEEL_RIGHT", WheelDirection::Right},
};

constexpr NamedCode kAbsolutes[] = {
    {"PAD_X", 0x00}, {"PAD_Y", 0x01}, {"PAD_Z", 0x02}, {"PAD_RX", 0x03}, {"PAD_RY", 0x04},
    {"PAD_RZ", 0x05}, {"PAD_GAS", 0x09}, {"PAD_BRAKE", 0x0A}, {"PAD_HAT0X", 0x10},
    {"PAD_HAT0Y", 0x11},
};

// Deduces the length from the array, so tables of different sizes come back as one type and no
// count has to be kept by hand.
template <std::size_t N>
constexpr std::span<const NamedCode> Span(const NamedCode (&table)[N]) {
    return {table, N};
}

// A name means something only together with its type: "X" is key 45 but relative code 0, and
// "PAD_Z" is both a key and an absolute axis.
std::span<const NamedCode> Table(InputType type) {
    switch (type) {
    case InputType::Key: return Span(kKeys);
    case InputType::Relative: return Span(kRelatives);
    case InputType::Absolute: return Span(kAbsolutes);
    }
    // Reached only by a value outside the enumerators; the empty table then matches no name.
    return {};
}

}  // namespace

std::uint16_t MaxCode(InputType type) {
    switch (type) {
    case InputType::Key: return kMaxKeyCode;
    case InputType::Relative: return kMaxRelativeCode;
    case InputType::Absolute: return kMaxAbsoluteCode;
    }
    return 0;
}

std::optional<std::uint16_t> InputCode(InputType type, std::string_view name) {
    for (const NamedCode& entry : Table(type)) {
        if (entry.name == name) return entry.code;
    }
    // A lone "#" is too short to hold a number and is refused along with unknown names.
    if (name.size() < 2 || name.front() != '#') return std::nullopt;
    unsigned number = 0;
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(name.data() + 1, last, number);
    // Compared while still unsigned, before the cast narrows it: "#65537" would otherwise wrap to
    // 1. For keys "#767" is the last one accepted.
    if (error != std::errc{} || end != last || number > MaxCode(type)) return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

// A named code is written by its name even if it was read as a number: key "#17" comes back as
// "W".
std::string InputName(InputType type, std::uint16_t code) {
    for (const NamedCode& entry : Table(type)) {
        if (entry.code == code) return std::string(entry.name);
    }
    std::string number = "#";
    number += std::to_string(code);
    return number;
}

std::optional<WheelDirection> WheelDirectionFromName(std::string_view name) {
    for (const auto& [wheelName, direction] : kWheelDirections) {
        if (wheelName == name) return direction;
    }
    return std::nullopt;
}

const char* InputTypeName(InputType type) {
    switch (type) {
    case InputType::Key: return "key";
    case InputType::Relative: return "rel";
    case InputType::Absolute: return "abs";
    }
    return "?";
}

// Compares with what InputTypeName returns, so each spelling stands in one place and the two
// directions cannot drift apart.
std::optional<InputType> InputTypeFromName(std::string_view name) {
    for (const InputType type : {InputType::Key, InputType::Relative, InputType::Absolute}) {
        if (name == InputTypeName(type)) return type;
    }
    return std::nullopt;
}

}  // namespace zav::padmap
