// Bytes as the tests write them: upper-case hex separated by single spaces.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace zav {

inline std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
        text += digits;
    }
    return text;
}

}  // namespace zav
