/*
 * Converts UTF-8 to UTF-16 without ever failing: malformed input becomes U+FFFD and decoding goes
 * on. Each lead byte determines how many bytes follow and which range the first of them may have,
 * so a completed sequence is a valid code point and needs no later check.
 */
#include "platform/hid/linux/utf8_to_utf16.h"

#include <cstdint>

namespace zav::platform {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

struct LeadByte {
    int continuations;          // bytes that follow; -1: never a lead byte
    std::uint8_t secondLow;     // range of the first continuation byte, which
    std::uint8_t secondHigh;    // rules out overlong forms, surrogates and > U+10FFFF
    std::uint32_t bits;         // the lead's share of the code point
};

LeadByte Lead(std::uint8_t byte) {
    if (byte < 0x80) return {0, 0, 0, byte};
    if (byte < 0xC2) return {-1, 0, 0, 0};
    if (byte < 0xE0) return {1, 0x80, 0xBF, byte & 0x1Fu};
    if (byte == 0xE0) return {2, 0xA0, 0xBF, 0};
    if (byte == 0xED) return {2, 0x80, 0x9F, 0xD};
    if (byte < 0xF0) return {2, 0x80, 0xBF, byte & 0x0Fu};
    if (byte == 0xF0) return {3, 0x90, 0xBF, 0};
    if (byte < 0xF4) return {3, 0x80, 0xBF, byte & 0x07u};
    if (byte == 0xF4) return {3, 0x80, 0x8F, 4};
    return {-1, 0, 0, 0};
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string wide;
    // Enough for the whole result, as no sequence yields more UTF-16 units than it has bytes.
    wide.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const LeadByte lead = Lead(static_cast<std::uint8_t>(text[at++]));
        if (lead.continuations < 0) {
            wide.push_back(kReplacement);
            continue;
        }
        std::uint32_t point = lead.bits;
        int taken = 0;
        for (; taken < lead.continuations && at < text.size(); ++taken) {
            const auto byte = static_cast<std::uint8_t>(text[at]);
            const std::uint8_t low = taken == 0 ? lead.secondLow : 0x80;
            const std::uint8_t high = taken == 0 ? lead.secondHigh : 0xBF;
            // The offending byte is not consumed and is tried next as a lead: E2 41 gives U+FFFD
            // and then "A".
            if (byte < low || byte > high) break;
            point = point << 6 | (byte & 0x3Fu);
            ++at;
        }
        if (taken < lead.continuations) {
            wide.push_back(kReplacement);
        } else if (point >= 0x10000) {
            // Splits the remaining 20 bits into a surrogate pair: U+1F600 leaves 0xF600, giving
            // D83D and DE00.
            point -= 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(point));
        }
    }
    return wide;
}

}  // namespace zav::platform
