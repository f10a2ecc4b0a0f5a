// Turns the bytes a terminal sends for one key into the codes the Windows
// console runtime's _getch gives for it, so that every console delivers the
// same codes: a character key gives its byte; a cursor, editing or function
// key gives a prefix (0 or 224) and then its extended code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zav::platform {

inline constexpr std::uint8_t kEscapeCode = 27;
inline constexpr std::uint8_t kExtendedPrefix = 224;  // cursor and editing keys, F11, F12
inline constexpr std::uint8_t kFunctionPrefix = 0;    // F1-F10, Shift+Tab

struct DecodedKey {
    std::size_t consumed = 0;  // 0: an unfinished sequence, more bytes are needed
    std::uint8_t count = 0;    // 0 for a sequence that stands for no key
    std::uint8_t codes[2] = {};
};

// Decodes the key at the start of `bytes` (not empty). `moreMayFollow` says
// whether further bytes can still arrive soon; when it is false, an
// unfinished sequence is settled at once (a lone ESC is the Escape key).
DecodedKey DecodeTerminalKey(std::span<const std::uint8_t> bytes, bool moreMayFollow);

}  // namespace zav::platform
