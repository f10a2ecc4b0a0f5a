/*
 * Checks the conversion of UTF-8 to UTF-16 against a table of well-formed and ill-formed texts.
 * Each row's input goes through Utf8ToUtf16, and both the result and the expected text then go
 * through Units. They are therefore compared as lists of hex numbers, and a mismatch stays
 * readable even where it lies in a surrogate or a zero unit.
 */
#include "platform/hid/linux/utf8_to_utf16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zav::platform {
namespace {

// Four hex digits for each code unit, split by spaces: U+1F600 becomes "D83D DE00". The longest
// piece is a space, four digits and the terminator, six of the buffer's eight bytes.
std::string Units(const std::u16string& text) {
    std::string out;
    char unit[8];
    for (const char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

TEST(Utf8ToUtf16, ConvertsWellFormedAndReplacesEachIllFormedPart) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A cut-short sequence gives one U+FFFD for as much of it as could still have become valid: F0
    // 9F 98 before C3 gives one. E0 80 AF gives three, as 80 cannot follow E0.
    const Case cases[] = {
        {"empty", "", u""},
        {"ASCII", "SN-0001", u"SN-0001"},
        {"two bytes, lowest and highest", "\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"three bytes, lowest and highest", "\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},
        {"just below the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"four bytes, lowest and highest", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
        {"mixed", "A\xC3\x84-\xF0\x9F\x98\x80.", u"A\u00C4-\U0001F600."},
        {"lone continuation byte", "A\x80" "B", u"A\uFFFDB"},
        {"never a lead byte", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short at the end", "A\xE2\x82", u"A\uFFFD"},
        {"cut short before ASCII", "\xE2\x82" "A", u"\uFFFDA"},
        {"cut short four bytes, then a whole one", "\xF0\x9F\x98\xC3\x84", u"\uFFFD\u00C4"},
        {"zero byte inside", std::string("A\0B", 3), std::u16string(u"A\0B", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Units(Utf8ToUtf16(c.utf8)), Units(c.utf16));
    }
}

}  // namespace
}  // namespace zav::platform
