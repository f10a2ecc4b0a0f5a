#include "platform/console/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zav::platform {
namespace {

struct KeyCase {
    const char* name;
    std::string bytes;
    bool moreMayFollow;
    std::size_t consumed;
    std::vector<int> codes;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }

class DecodeTerminalKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(DecodeTerminalKeyTest, GivesTheConsoleCodes) {
    const KeyCase& c = GetParam();
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    const DecodedKey key = DecodeTerminalKey({data, c.bytes.size()}, c.moreMayFollow);
    EXPECT_EQ(key.consumed, c.consumed);
    EXPECT_EQ(std::vector<int>(key.codes, key.codes + key.count), c.codes);
}

const std::string ESC = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeTerminalKeyTest,
    testing::Values(
        // Character keys pass through, the case kept; only the first key is taken.
        KeyCase{"Letter", "w", true, 1, {119}},
        KeyCase{"UpperCase", "W", true, 1, {87}},
        KeyCase{"Enter", "\r", true, 1, {13}},
        KeyCase{"Space", " ", true, 1, {32}},
        KeyCase{"HighByte", "\xe0", true, 1, {224}},
        KeyCase{"FirstOfSeveral", "ws", true, 1, {119}},
        // Escape alone: wait while more may come, then it is the Escape key.
        KeyCase{"LoneEscapeMayContinue", ESC, true, 0, {}},
        KeyCase{"LoneEscapeSettled", ESC, false, 1, {27}},
        KeyCase{"EscapeTwice", ESC + ESC, true, 1, {27}},
        KeyCase{"AltLetterIgnored", ESC + "w", true, 2, {}},
        // Cursor block, both CSI and SS3 forms, with modifiers dropped.
        KeyCase{"Up", ESC + "[A", true, 3, {224, 72}},
        KeyCase{"Down", ESC + "[B", true, 3, {224, 80}},
        KeyCase{"Right", ESC + "[C", true, 3, {224, 77}},
        KeyCase{"Left", ESC + "[D", true, 3, {224, 75}},
        KeyCase{"UpApplicationMode", ESC + "OA", true, 3, {224, 72}},
        KeyCase{"CtrlUp", ESC + "[1;5A", true, 6, {224, 72}},
        KeyCase{"HomeCsi", ESC + "[H", true, 3, {224, 71}},
        KeyCase{"EndSs3", ESC + "OF", true, 3, {224, 79}},
        KeyCase{"HomeTilde", ESC + "[1~", true, 4, {224, 71}},
        KeyCase{"HomeRxvt", ESC + "[7~", true, 4, {224, 71}},
        KeyCase{"Insert", ESC + "[2~", true, 4, {224, 82}},
        KeyCase{"Delete", ESC + "[3~", true, 4, {224, 83}},
        KeyCase{"EndTilde", ESC + "[4~", true, 4, {224, 79}},
        KeyCase{"PageUp", ESC + "[5~", true, 4, {224, 73}},
        KeyCase{"PageDown", ESC + "[6~", true, 4, {224, 81}},
        KeyCase{"ShiftDelete", ESC + "[3;2~", true, 6, {224, 83}},
        // Function keys: F1-F10 with prefix 0, F11 and F12 with 224.
        KeyCase{"F1Ss3", ESC + "OP", true, 3, {0, 59}},
        KeyCase{"F4Ss3", ESC + "OS", true, 3, {0, 62}},
        KeyCase{"F1Vt220", ESC + "[11~", true, 5, {0, 59}},
        KeyCase{"F1LinuxConsole", ESC + "[[A", true, 4, {0, 59}},
        KeyCase{"F5LinuxConsole", ESC + "[[E", true, 4, {0, 63}},
        KeyCase{"F5", ESC + "[15~", true, 5, {0, 63}},
        KeyCase{"F6", ESC + "[17~", true, 5, {0, 64}},
        KeyCase{"F10", ESC + "[21~", true, 5, {0, 68}},
        KeyCase{"F11", ESC + "[23~", true, 5, {224, 133}},
        KeyCase{"F12", ESC + "[24~", true, 5, {224, 134}},
        KeyCase{"ShiftF1", ESC + "[1;2P", true, 6, {0, 59}},
        KeyCase{"ShiftTab", ESC + "[Z", true, 3, {0, 15}},
        KeyCase{"KeypadEnter", ESC + "OM", true, 3, {13}},
        // Sequences that stand for no key are swallowed whole, never Escape.
        KeyCase{"UnknownTilde", ESC + "[99~", true, 5, {}},
        KeyCase{"UnknownFinal", ESC + "[5w", true, 4, {}},
        KeyCase{"UnknownSs3", ESC + "Oz", true, 3, {}},
        // The key's sequence followed by the next key: only the sequence is taken.
        KeyCase{"UpThenLetter", ESC + "[Aw", true, 3, {224, 72}},
        // Unfinished sequences wait, and are dropped once nothing more comes.
        KeyCase{"UnfinishedCsi", ESC + "[", true, 0, {}},
        KeyCase{"UnfinishedParameters", ESC + "[1;", true, 0, {}},
        KeyCase{"UnfinishedSs3", ESC + "O", true, 0, {}},
        KeyCase{"UnfinishedCsiSettled", ESC + "[1;", false, 4, {}},
        // A control byte breaks a sequence; it is left for the next key.
        KeyCase{"BrokenByControl", ESC + "[1\r", true, 3, {}},
        // Endless parameters are cut off without eating the keys after them.
        KeyCase{"OverlongSequence", ESC + "[" + std::string(20, '1') + "~w", true, 16, {}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zav::platform
