// Values both guest checks programs build and print: the frame of the i-th
// send, a serial string read back, and a time in milliseconds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zavcore.h"

namespace zav::guest {

// Consecutive frames always differ, so every echo is really compared.
inline Xbox360InputState TestState(int i) {
    Xbox360InputState state{};
    state.digital[i % 17] = 1;
    state.axis[0] = static_cast<std::int8_t>(i % 255 - 127);
    state.axis[3] = static_cast<std::int8_t>(127 - i % 255);
    return state;
}

// A NUL-terminated UTF-16LE string as ASCII ('?' for anything else).
inline std::string Utf16Text(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i + 1 < size && (bytes[i] || bytes[i + 1]); i += 2) {
        text += bytes[i + 1] ? '?' : static_cast<char>(bytes[i]);
    }
    return text;
}

inline std::string Ms(std::chrono::steady_clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", std::chrono::duration<double, std::milli>(elapsed).count());
    return text;
}

}  // namespace zav::guest
