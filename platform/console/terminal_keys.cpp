/*
 * Matches the front of a terminal's byte stream against plain bytes, CSI and SS3 sequences and
 * yields one result per call, keeping no state in between. DecodeTerminalKey picks the kind of
 * sequence, and the other functions turn its final letter or its number into a prefix and a code.
 * A result that consumes nothing asks the caller to come back with the same bytes and more behind
 * them. With moreMayFollow false, non-empty input gives up at least one byte, so a caller's loop
 * moves on.
 */
#include "platform/console/terminal_keys.h"

namespace zav::platform {
namespace {

constexpr std::uint8_t kEscapeByte = 0x1B;

// Windows extended codes.
constexpr std::uint8_t kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77;
constexpr std::uint8_t kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
constexpr std::uint8_t kF1 = 59;  // F1-F10 run on to 68
constexpr std::uint8_t kF11 = 133, kF12 = 134, kBackTab = 15;

// Longest sequence looked at; anything longer is noise and is dropped.
constexpr std::size_t kMaxSequence = 16;

DecodedKey Codes(std::size_t consumed, std::uint8_t prefix, std::uint8_t code) {
    return {consumed, 2, {prefix, code}};
}
DecodedKey Extended(std::size_t consumed, std::uint8_t code) {
    return Codes(consumed, kExtendedPrefix, code);
}
DecodedKey FunctionKey(std::size_t consumed, int number) {
    // F5 gives 0, then 59 + 5 - 1 = 63. F11 and F12 lie outside that run and take the extended
    // prefix.
    if (number <= 10) return Codes(consumed, kFunctionPrefix, static_cast<std::uint8_t>(kF1 + number - 1));
    return Extended(consumed, number == 11 ? kF11 : kF12);
}
DecodedKey Ignored(std::size_t consumed) { return {consumed, 0, {}}; }

// Final letters shared by CSI (ESC [) and SS3 (ESC O) sequences.
DecodedKey FromFinalLetter(std::size_t consumed, std::uint8_t letter) {
    switch (letter) {
        case 'A': return Extended(consumed, kUp);
        case 'B': return Extended(consumed, kDown);
        case 'C': return Extended(consumed, kRight);
        case 'D': return Extended(consumed, kLeft);
        case 'H': return Extended(consumed, kHome);
        case 'F': return Extended(consumed, kEnd);
        case 'P': case 'Q': case 'R': case 'S': return FunctionKey(consumed, letter - 'P' + 1);
        default: return Ignored(consumed);
    }
}

// ESC [ n ~ with n the first parameter (modifiers after ';' are dropped).
DecodedKey FromTildeNumber(std::size_t consumed, int number) {
    switch (number) {
        case 1: case 7: return Extended(consumed, kHome);
        case 2: return Extended(consumed, kInsert);
        case 3: return Extended(consumed, kDelete);
        case 4: case 8: return Extended(consumed, kEnd);
        case 5: return Extended(consumed, kPageUp);
        case 6: return Extended(consumed, kPageDown);
        // The numbers skip 16 and 22, so each run has its own offset: 15 - 10 is F5, 17 - 11 is
        // F6, 23 - 12 is F11.
        case 11: case 12: case 13: case 14: case 15: return FunctionKey(consumed, number - 10);
        case 17: case 18: case 19: case 20: case 21: return FunctionKey(consumed, number - 11);
        case 23: case 24: return FunctionKey(consumed, number - 12);
        default: return Ignored(consumed);
    }
}

// Asks for more only below kMaxSequence bytes; from there on it drops that many, so an endless
// sequence cannot hold up the keys behind it.
DecodedKey Unfinished(std::span<const std::uint8_t> bytes, bool moreMayFollow) {
    if (moreMayFollow && bytes.size() < kMaxSequence) return {};
    return Ignored(bytes.size() < kMaxSequence ? bytes.size() : kMaxSequence);
}

// bytes[0] is ESC, bytes[1] is '['.
DecodedKey DecodeCsi(std::span<const std::uint8_t> bytes, bool moreMayFollow) {
    // The Linux console's F1-F5: ESC [ [ A..E.
    if (bytes.size() >= 3 && bytes[2] == '[') {
        if (bytes.size() == 3) return Unfinished(bytes, moreMayFollow);
        if (bytes[3] >= 'A' && bytes[3] <= 'E') return FunctionKey(4, bytes[3] - 'A' + 1);
        return Ignored(4);
    }
    int firstNumber = 0;
    bool inFirstNumber = true;
    for (std::size_t i = 2; i < bytes.size() && i < kMaxSequence; ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte >= '0' && byte <= '9') {
            // Digits stop counting once the value reaches 100, so a long run cannot overflow: 1234
            // stays at 123, which matches no key.
            if (inFirstNumber && firstNumber < 100) firstNumber = firstNumber * 10 + (byte - '0');
        } else if (byte >= 0x20 && byte <= 0x3F) {
            inFirstNumber = false;  // parameter separators and intermediates
        } else if (byte >= 0x40 && byte <= 0x7E) {
            const std::size_t consumed = i + 1;
            if (byte == '~') return FromTildeNumber(consumed, firstNumber);
            if (byte == 'Z') return Codes(consumed, kFunctionPrefix, kBackTab);
            // The number plays no part for letters: ESC [ 1 ; 5 C gives plain Right with six bytes
            // consumed.
            return FromFinalLetter(consumed, byte);
        } else {
            // The byte itself stays unconsumed because it may start the next key: for ESC [ 1 ESC,
            // i is 3 and the second ESC is decoded afresh.
            return Ignored(i);  // broken sequence: drop what came before this byte
        }
    }
    return Unfinished(bytes, moreMayFollow);
}

}  // namespace

DecodedKey DecodeTerminalKey(std::span<const std::uint8_t> bytes, bool moreMayFollow) {
    if (bytes.empty()) return {};
    if (bytes[0] != kEscapeByte) return {1, 1, {bytes[0], 0}};
    if (bytes.size() == 1) {
        if (moreMayFollow) return {};
        return {1, 1, {kEscapeCode, 0}};
    }
    switch (bytes[1]) {
        case kEscapeByte:
            // Takes the first ESC alone, as the second may open a sequence: ESC ESC [ A gives
            // Escape, then Up.
            return {1, 1, {kEscapeCode, 0}};  // Escape pressed twice
        case '[':
            return DecodeCsi(bytes, moreMayFollow);
        case 'O':
            if (bytes.size() == 2) return Unfinished(bytes, moreMayFollow);
            if (bytes[2] == 'M') return {3, 1, {'\r', 0}};  // keypad Enter
            return FromFinalLetter(3, bytes[2]);
        default:
            return Ignored(2);  // Alt with a key: no code of the table
    }
}

}  // namespace zav::platform
