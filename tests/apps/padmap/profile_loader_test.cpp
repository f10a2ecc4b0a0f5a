/*
 * Checks how profile text in TOML becomes a Profile, and what is said when it cannot. ParseProfile
 * takes the text, a path used for naming, and an error string, and returns an optional;
 * LoadProfile takes a path to read and reports through the same kind of string. The good texts are
 * checked field by field, first with settings given and then with them left out, so that the
 * defaults are pinned too. The bad texts come from one table run through a parameterized test,
 * which compares the complete message. The last tests use real paths: a missing file, a directory
 * and the example profile, whose path the build must supply as ZAV_PADMAP_EXAMPLE_PROFILE.
 */
#include "profile_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "input_names.h"

namespace zav::padmap {
namespace {

// Turns a name as written in a profile into its input code, so the expectations hold no raw
// numbers. The lookup result is dereferenced without a check, so pass only names that InputCode
// knows as keys or buttons; a misspelt one is undefined behaviour here, not a test failure.
std::uint16_t Key(const char* name) {
    return *InputCode(InputType::Key, name);
}

// The control keys, the pulse length and the mouse settings here all differ from the defaults
// checked in the next two tests. A setting that was parsed but never stored would therefore show
// up as its default and fail. Keep that in mind when changing a value: wheel_pulse_ms = 50, for
// instance, would prove nothing.
TEST(ProfileLoader, ReadsEverySetting) {
    const char* text = R"(
name = "desk"
wheel_pulse_ms = 80
[devices]
kinds = ["keyboard", "mouse"]
names = ["Gaming Mouse"]
[controls]
grab = "SCROLLLOCK"
next_profile = "PAUSE"
quit = "ESC"
tune = "INSERT"
[buttons]
SPACE = 14
MOUSE_LEFT = 8
WHEEL_DOWN = 4
WHEEL_LEFT = 6
[left_stick.keys]
W = [0, 127]
A = [-100, 0]
[right_stick.mouse]
dead_zone = 0.5
y_scale = 2
offset = 12.5
offset_type = "per_axis"
exponent = 1.5
sensitivity = 0.25
smoothness = 3
invert_y = true
[axes]
PAD_X = { axis = 0, scale = 0.5, dead_zone = 0.1, invert = true }
[triggers]
PAD_RZ = { digital = 9, threshold = 0.25 }
)";
    std::string error;
    const std::optional<Profile> profile = ParseProfile(text, "desk.toml", error);
    // Stops the test here on failure, since the checks below dereference the optional. The
    // streamed error then shows what the parser objected to.
    ASSERT_TRUE(profile) << error;
    EXPECT_EQ(profile->name, "desk");
    EXPECT_EQ(profile->path, "desk.toml");
    EXPECT_TRUE(profile->devices.keyboards);
    EXPECT_TRUE(profile->devices.mice);
    // Listing some kinds switches the others off: with no [devices] table this flag would be true,
    // as the empty profile shows.
    EXPECT_FALSE(profile->devices.controllers);
    EXPECT_EQ(profile->devices.names, std::vector<std::string>{"Gaming Mouse"});
    EXPECT_EQ(profile->controls.grab, Key("SCROLLLOCK"));
    EXPECT_EQ(profile->controls.nextProfile, Key("PAUSE"));
    EXPECT_EQ(profile->controls.quit, Key("ESC"));
    EXPECT_EQ(profile->controls.tune, Key("INSERT"));
    // Tables come in key order, not file order.
    ASSERT_EQ(profile->buttons.size(), 2u);
    // MOUSE_LEFT sorts before SPACE although the text gives SPACE first. The size is 2, not 4,
    // because the two WHEEL_ lines of [buttons] end up in profile->wheel.
    EXPECT_EQ(profile->buttons[0].code, Key("MOUSE_LEFT"));
    EXPECT_EQ(profile->buttons[0].digital, 8);
    EXPECT_EQ(profile->buttons[1].code, Key("SPACE"));
    EXPECT_EQ(profile->buttons[1].digital, 14);
    ASSERT_EQ(profile->wheel.size(), 2u);
    // A wheel entry is identified by a direction instead of an input code. WHEEL_DOWN sorts before
    // WHEEL_LEFT, so Down comes first.
    EXPECT_EQ(profile->wheel[0].direction, WheelDirection::Down);
    EXPECT_EQ(profile->wheel[0].digital, 4);
    EXPECT_EQ(profile->wheel[1].direction, WheelDirection::Left);
    EXPECT_EQ(profile->wheel[1].digital, 6);
    EXPECT_EQ(profile->wheelPulseMs, 80);
    ASSERT_EQ(profile->keyPushes.size(), 2u);
    // A comes before W for the same reason as the buttons. The side is not written in the entry
    // itself; it follows from the table's name, [left_stick.keys].
    EXPECT_EQ(profile->keyPushes[0].code, Key("A"));
    EXPECT_EQ(profile->keyPushes[0].stick, Stick::Left);
    EXPECT_EQ(profile->keyPushes[0].x, -100);
    EXPECT_EQ(profile->keyPushes[0].y, 0);
    EXPECT_EQ(profile->keyPushes[1].code, Key("W"));
    EXPECT_EQ(profile->keyPushes[1].y, 127);
    ASSERT_TRUE(profile->mouse);
    EXPECT_EQ(profile->mouse->stick, Stick::Right);
    // Exact comparison works for these mouse values because 0.5, 2, 12.5, 1.5, 0.25 and 3 all have
    // exact binary forms.
    EXPECT_EQ(profile->mouse->deadZone, 0.5f);
    EXPECT_EQ(profile->mouse->yScale, 2.0f);
    EXPECT_EQ(profile->mouse->offset, 12.5f);
    EXPECT_EQ(profile->mouse->offsetType, DEADZONE_PER_AXIS);
    EXPECT_EQ(profile->mouse->exponent, 1.5f);
    EXPECT_EQ(profile->mouse->sensitivity, 0.25f);
    EXPECT_EQ(profile->mouse->smoothness, 3.0f);
    EXPECT_TRUE(profile->mouse->invertY);
    ASSERT_EQ(profile->axes.size(), 1u);
    EXPECT_EQ(profile->axes[0].axis, 0);
    EXPECT_EQ(profile->axes[0].scale, 0.5f);
    // 0.1 has no exact binary form, so the f suffix matters: the float nearest to 0.1 is not equal
    // to the double 0.1, and comparing with a plain 0.1 would fail.
    EXPECT_EQ(profile->axes[0].deadZone, 0.1f);
    EXPECT_TRUE(profile->axes[0].invert);
    ASSERT_EQ(profile->triggers.size(), 1u);
    EXPECT_EQ(profile->triggers[0].digital, 9);
    EXPECT_EQ(profile->triggers[0].threshold, 0.25f);
}

// An empty text is a valid profile, not an error. The path given does not have to exist, because
// ParseProfile gets the text separately.
TEST(ProfileLoader, DefaultsOfAnEmptyProfile) {
    std::string error;
    const std::optional<Profile> profile = ParseProfile("", "dir/empty.toml", error);
    ASSERT_TRUE(profile) << error;
    // With no name setting, the name comes from the path: "dir/empty.toml" loses its directory and
    // its extension.
    EXPECT_EQ(profile->name, "empty");
    // Leaving [devices] out chooses all three kinds. That differs from an explicit empty list,
    // kinds = [], which the DevicesNone case expects to be refused.
    EXPECT_TRUE(profile->devices.keyboards && profile->devices.mice && profile->devices.controllers);
    EXPECT_EQ(profile->controls.grab, Key("F12"));
    EXPECT_EQ(profile->controls.nextProfile, Key("F11"));
    EXPECT_EQ(profile->controls.quit, Key("F10"));
    EXPECT_EQ(profile->controls.tune, Key("F9"));
    // The mouse drives a stick only when a profile has a mouse table for it, so the optional stays
    // empty here.
    EXPECT_FALSE(profile->mouse);
    EXPECT_TRUE(profile->wheel.empty());
    EXPECT_EQ(profile->wheelPulseMs, 50);
}

// The bare table header is enough to turn the mouse stick on; the settings it omits get the values
// below. Hold sets start from these same settings, so a changed default also reaches profiles that
// use [[hold]].
TEST(ProfileLoader, MouseDefaultsMatchTheComputationsNeutralSettings) {
    std::string error;
    const std::optional<Profile> profile = ParseProfile("[left_stick.mouse]\n", "p.toml", error);
    ASSERT_TRUE(profile) << error;
    ASSERT_TRUE(profile->mouse);
    EXPECT_EQ(profile->mouse->stick, Stick::Left);
    EXPECT_EQ(profile->mouse->deadZone, 0.0f);
    EXPECT_EQ(profile->mouse->yScale, 1.0f);
    EXPECT_EQ(profile->mouse->offset, 0.0f);
    EXPECT_EQ(profile->mouse->offsetType, DEADZONE_RADIAL);
    EXPECT_EQ(profile->mouse->exponent, 1.0f);
    EXPECT_EQ(profile->mouse->sensitivity, 1.0f);
    EXPECT_EQ(profile->mouse->smoothness, 0.0f);
    EXPECT_FALSE(profile->mouse->invertY);
}

// One faulty profile and the message it must produce. The members are plain pointers to string
// literals, which live as long as the program, so rows can be copied freely into the test
// parameters.
struct ErrorCase {
    // Becomes the last part of the generated test's name, so it has to be unique within kErrors
    // and made of letters and digits, without spaces or punctuation.
    const char* name;
    const char* text;
    const char* error;  // the whole message
};

// Carries no state of its own; it only gives the test below access to GetParam().
class ProfileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Compares for equality instead of searching for a fragment, so a row also fails if the parser
// adds a second, follow-on complaint about the same mistake. A reworded message has to be changed
// in the table as well.
TEST_P(ProfileErrors, NameFileLineAndWhat) {
    std::string error;
    EXPECT_FALSE(ParseProfile(GetParam().text, "p.toml", error));
    EXPECT_EQ(error, GetParam().error);
}

// A row should contain a single mistake, because the messages for several are joined. The line
// named is that of the offending entry, or of the table's header when a [[hold]] or [[macro]]
// lacks something. Repeats are found by input code, not by spelling: "#16" and "Q" are one key,
// and the later of the two lines is blamed. Limits are tried just past the edge: 17 where 16 is
// the highest, 128 where 127 is, and waits of 6000 + 4001 = 10001 ms where 10000 is allowed.
// LimitsThemselvesLoad covers some values on the allowed side.
const ErrorCase kErrors[] = {
    {"NotToml", "name = \"a\"\nbuttons = [\n", "p.toml:2: Error while parsing array: encountered end-of-file"},
    {"UnknownTopLevel", "\n\nbutons = 1\n", "p.toml:3: unknown setting 'butons' at the top level"},
    // Where toml++ 3.3 would test them for whitespace, into undefined behaviour.
    {"BeyondAsciiBetweenTokens", "name = \"a\"\n\xcc\xaa\n",
     "p.toml:2: a character beyond ASCII outside quotes and comments"},
    {"BeyondAsciiInABareValue", "name = 5\"\"\"\xc2\xa7\"\"\"\n",
     "p.toml:1: a character beyond ASCII outside quotes and comments"},
    {"BeyondAsciiAfterLineEndingBackslash", "name = \"\"\"a\\  \n\n  \xc2\xa7\"\"\"\n",
     "p.toml:3: a character beyond ASCII first after a line-ending backslash in a multi-line string"},
    {"BeyondAsciiEscaped", "name = \"\"\"\n\"\"\\\xc2\xa7\"\"\"\n",
     "p.toml:2: a character beyond ASCII right after a backslash in a multi-line string"},
    {"ControlCharactersShownAsCodes", "\"a\\nb\\u001b[2J\" = 1\n",
     "p.toml:1: unknown setting 'a\\x0Ab\\x1B[2J' at the top level"},
    {"NameNotString", "name = 3\n", "p.toml:1: 'name' must be a string"},
    {"SectionNotTable", "buttons = 3\n", "p.toml:1: 'buttons' must be a table"},
    {"UnknownKeyName", "[buttons]\nSPACEBAR = 14\n", "p.toml:2: 'SPACEBAR' is not a key or button name"},
    {"DigitalTooHigh", "[buttons]\nSPACE = 17\n", "p.toml:2: 'SPACE' must be a whole number from 0 to 16"},
    {"DigitalNegative", "[buttons]\nSPACE = -1\n", "p.toml:2: 'SPACE' must be a whole number from 0 to 16"},
    {"DigitalNotWhole", "[buttons]\nSPACE = 1.5\n", "p.toml:2: 'SPACE' must be a whole number from 0 to 16"},
    {"ControlKeyBound", "[buttons]\nF12 = 1\n",
     "p.toml:2: 'F12' is one of the control keys (grab, next_profile, quit, tune); choose another key or change "
     "[controls]"},
    {"ReboundControlKeyBound", "[controls]\nquit = \"Q\"\n[left_stick.keys]\nQ = [1, 1]\n",
     "p.toml:4: 'Q' is one of the control keys (grab, next_profile, quit, tune); choose another key or change "
     "[controls]"},
    {"TuneKeyBound", "[right_stick.keys]\nF9 = [0, 1]\n",
     "p.toml:2: 'F9' is one of the control keys (grab, next_profile, quit, tune); choose another key or change "
     "[controls]"},
    {"UnknownControl", "[controls]\nexit = \"Q\"\n", "p.toml:2: unknown setting 'exit' in [controls]"},
    {"ControlNotAKey", "[controls]\nquit = \"PAD_X\"\n", "p.toml:2: 'PAD_X' is not a key or button name"},
    {"WheelDigitalTooHigh", "[buttons]\nWHEEL_UP = 17\n", "p.toml:2: 'WHEEL_UP' must be a whole number from 0 to 16"},
    {"WheelMisspelt", "[buttons]\nWHEEL_FORWARD = 1\n", "p.toml:2: 'WHEEL_FORWARD' is not a key or button name"},
    {"WheelPushingAStick", "[left_stick.keys]\nWHEEL_UP = [0, 127]\n",
     "p.toml:2: 'WHEEL_UP' is a wheel notch, which can only press a button: bind it in [buttons]"},
    {"WheelAsControlKey", "[controls]\nquit = \"WHEEL_DOWN\"\n",
     "p.toml:2: 'WHEEL_DOWN' is a wheel notch, which can only press a button: bind it in [buttons]"},
    {"WheelAsAxis", "[axes]\nWHEEL_LEFT = { axis = 0 }\n",
     "p.toml:2: 'WHEEL_LEFT' is a wheel notch, which can only press a button: bind it in [buttons]"},
    {"WheelPulseTooShort", "wheel_pulse_ms = 9\n", "p.toml:1: 'wheel_pulse_ms' must be a whole number from 10 to 1000"},
    {"WheelPulseTooLong", "wheel_pulse_ms = 1001\n",
     "p.toml:1: 'wheel_pulse_ms' must be a whole number from 10 to 1000"},
    {"WheelPulseNotWhole", "wheel_pulse_ms = 50.5\n",
     "p.toml:1: 'wheel_pulse_ms' must be a whole number from 10 to 1000"},
    {"PushNotPair", "[left_stick.keys]\nW = [0]\n", "p.toml:2: 'W' must be [x, y], each -127 to 127"},
    {"PushTooFar", "[left_stick.keys]\nW = [0, 128]\n", "p.toml:2: 'W' must be a whole number from -127 to 127"},
    {"UnknownStickPart", "[left_stick]\ntrackball = 1\n", "p.toml:2: unknown setting 'trackball' in [left_stick]"},
    {"MouseOnBothSticks", "[left_stick.mouse]\n[right_stick.mouse]\n",
     "p.toml:2: the mouse already drives the other stick"},
    {"MisspeltMouseSetting", "[right_stick.mouse]\nsensitivty = 2\n",
     "p.toml:2: unknown setting 'sensitivty' in [right_stick.mouse]"},
    {"MouseSettingNotNumber", "[right_stick.mouse]\nsensitivity = \"high\"\n",
     "p.toml:2: 'sensitivity' must be a number"},
    {"MouseSettingInfinite", "[right_stick.mouse]\nsmoothness = inf\n", "p.toml:2: 'smoothness' must be a number"},
    {"MouseSettingBeyondFloat", "[right_stick.mouse]\nsensitivity = 1e300\n",
     "p.toml:2: 'sensitivity' must be a number"},
    {"OffsetType", "[right_stick.mouse]\noffset_type = \"square\"\n",
     "p.toml:2: offset_type must be \"radial\" or \"per_axis\""},
    {"ExponentZero", "[right_stick.mouse]\nexponent = 0\n",
     "p.toml:2: exponent must be greater than 0, or the stick never returns to centre"},
    {"InvertNotBool", "[right_stick.mouse]\ninvert_y = 1\n", "p.toml:2: 'invert_y' must be true or false"},
    {"AxisUnknown", "[axes]\nPAD_Q = { axis = 0 }\n", "p.toml:2: 'PAD_Q' is not a controller axis name"},
    {"AxisWithoutTarget", "[axes]\nPAD_X = { scale = 2 }\n", "p.toml:2: 'PAD_X' needs axis = 0 to 3"},
    {"AxisTargetOutOfRange", "[axes]\nPAD_X = { axis = 4 }\n", "p.toml:2: 'axis' must be a whole number from 0 to 3"},
    {"AxisDeadZoneWhole", "[axes]\n\nPAD_X = { axis = 1, dead_zone = 1 }\n",
     "p.toml:3: dead_zone must be at least 0 and below 1"},
    {"AxisUnknownSetting", "[axes]\nPAD_X = { axis = 1, curve = 2 }\n",
     "p.toml:2: unknown setting 'curve' in [axes.PAD_X]"},
    {"TriggerWithoutDigital", "[triggers]\nPAD_Z = { threshold = 0.5 }\n", "p.toml:2: 'PAD_Z' needs digital = 0 to 16"},
    {"TriggerThresholdZero", "[triggers]\nPAD_Z = { digital = 1, threshold = 0 }\n",
     "p.toml:2: threshold must be above 0 and at most 1"},
    {"TriggerThresholdAboveOne", "[triggers]\nPAD_Z = { digital = 1, threshold = 1.01 }\n",
     "p.toml:2: threshold must be above 0 and at most 1"},
    {"MouseOffsetNegative", "[right_stick.mouse]\noffset = -2\n", "p.toml:2: offset must be at least 0"},
    {"MouseDeadZoneNegative", "[right_stick.mouse]\ndead_zone = -0.5\n", "p.toml:2: dead_zone must be at least 0"},
    {"ControlOnADefaultControlsKey", "[controls]\nquit = \"F12\"\n",
     "p.toml:2: 'quit' is 'F12', by default the key of 'grab' too; each control needs a key of its own"},
    {"TwoControlsOneKey", "[controls]\nquit = \"Q\"\ngrab = \"#16\"\n",
     "p.toml:3: 'grab' is 'Q', the key of 'quit' too; each control needs a key of its own"},
    {"ButtonTwiceUnderTwoNames", "[buttons]\nW = 1\n\"#17\" = 2\n",
     "p.toml:3: '#17' is 'W' again (line 2); bind each input once in [buttons]"},
    {"PushTwiceUnderTwoNames", "[right_stick.keys]\n\"#17\" = [0, 1]\nW = [0, 1]\n",
     "p.toml:3: 'W' is '#17' again (line 2); bind each input once in [right_stick.keys]"},
    {"AxisTwiceUnderTwoNames", "[axes]\nPAD_X = { axis = 0 }\n\"#0\" = { axis = 2 }\n",
     "p.toml:3: '#0' is 'PAD_X' again (line 2); bind each input once in [axes]"},
    {"TriggerTwiceUnderTwoNames", "[triggers]\nPAD_RZ = { digital = 1 }\n\"#5\" = { digital = 2 }\n",
     "p.toml:3: '#5' is 'PAD_RZ' again (line 2); bind each input once in [triggers]"},
    {"DeviceKind", "[devices]\nkinds = [\"keyboard\", \"tablet\"]\n",
     "p.toml:2: device kind 'tablet' is none of keyboard, mouse, controller"},
    {"DevicesNone", "[devices]\nkinds = []\n", "p.toml:1: [devices] chooses no device: give kinds or names"},
    {"DeviceNamesNotStrings", "[devices]\nnames = [1]\n", "p.toml:2: 'names' must be a list of strings"},
    {"ButtonTableWithoutDigital", "[buttons]\nQ = { toggle = true }\n", "p.toml:2: 'Q' needs digital = 0 to 16"},
    {"ButtonTableDigitalTooHigh", "[buttons]\nQ = { digital = 17 }\n",
     "p.toml:2: 'digital' must be a whole number from 0 to 16"},
    {"ToggleNotBool", "[buttons]\nQ = { digital = 1, toggle = 1 }\n", "p.toml:2: 'toggle' must be true or false"},
    {"TurboTooFast", "[buttons]\nQ = { digital = 1, turbo_hz = 31 }\n",
     "p.toml:2: 'turbo_hz' must be a whole number from 1 to 30"},
    {"TurboZero", "[buttons]\nQ = { digital = 1, turbo_hz = 0 }\n",
     "p.toml:2: 'turbo_hz' must be a whole number from 1 to 30"},
    {"TurboNotWhole", "[buttons]\nQ = { digital = 1, turbo_hz = 7.5 }\n",
     "p.toml:2: 'turbo_hz' must be a whole number from 1 to 30"},
    {"ToggleAndTurbo", "[buttons]\n\nQ = { digital = 1, toggle = true, turbo_hz = 5 }\n",
     "p.toml:3: 'Q' has toggle and turbo_hz: choose one"},
    {"ButtonTableUnknownSetting", "[buttons]\nQ = { digital = 1, repeat = true }\n",
     "p.toml:2: unknown setting 'repeat' in [buttons.Q]"},
    {"ButtonTableNameUnknown", "[buttons]\nQQ = { digital = 1, toggle = true }\n",
     "p.toml:2: 'QQ' is not a key or button name"},
    {"WheelAsTable", "[buttons]\nWHEEL_UP = { digital = 1, turbo_hz = 5 }\n",
     "p.toml:2: 'WHEEL_UP' is a wheel notch, which presses for wheel_pulse_ms: give it a digital input only"},
    {"HoldNotTables", "hold = 1\n", "p.toml:1: 'hold' must be tables of their own: [[hold]]"},
    {"HoldAsOneTable", "[hold]\ninput = \"Q\"\n", "p.toml:1: 'hold' must be tables of their own: [[hold]]"},
    {"HoldWithoutMouseStick", "[[hold]]\ninput = \"Q\"\n",
     "p.toml:1: [[hold]] changes the mouse stick, but the profile has none: add [right_stick.mouse]"},
    {"HoldWithoutInput", "[right_stick.mouse]\n[[hold]]\nsensitivity = 1\n",
     "p.toml:2: [[hold]] needs input = \"NAME\", the key or button to hold"},
    {"HoldInputUnknown", "[right_stick.mouse]\n[[hold]]\ninput = \"MOUSE_RIGTH\"\n",
     "p.toml:3: 'MOUSE_RIGTH' is not a key or button name"},
    {"HoldInputAnAxis", "[right_stick.mouse]\n[[hold]]\ninput = \"PAD_X\"\n",
     "p.toml:3: 'PAD_X' is not a key or button name"},
    {"HoldInputTwice", "[right_stick.mouse]\n[[hold]]\ninput = \"Q\"\n[[hold]]\ninput = \"#16\"\n",
     "p.toml:5: 'Q' already holds a set (line 3); give each [[hold]] an input of its own"},
    {"HoldOnAControlKey", "[right_stick.mouse]\n[[hold]]\ninput = \"F9\"\n",
     "p.toml:3: 'F9' is one of the control keys (grab, next_profile, quit, tune); choose another key or change "
     "[controls]"},
    {"HoldUnknownSetting", "[right_stick.mouse]\n[[hold]]\ninput = \"Q\"\nspeed = 2\n",
     "p.toml:4: unknown setting 'speed' in [[hold]]"},
    {"HoldSettingOutOfRange", "[right_stick.mouse]\n[[hold]]\ninput = \"Q\"\nexponent = 0\n",
     "p.toml:4: exponent must be greater than 0, or the stick never returns to centre"},
    {"MacroNotTables", "macro = 1\n", "p.toml:1: 'macro' must be tables of their own: [[macro]]"},
    {"MacroWithoutInput", "[[macro]]\nsteps = [{ press = 1 }]\n",
     "p.toml:1: [[macro]] needs input = \"NAME\", the key or button that starts it"},
    {"MacroWithoutSteps", "[[macro]]\ninput = \"G\"\n", "p.toml:1: [[macro]] needs steps = [...], what it plays"},
    {"MacroStepsEmpty", "[[macro]]\ninput = \"G\"\nsteps = []\n",
     "p.toml:3: 'steps' must be a list of steps, such as [{ press = 0 }, { wait_ms = 50 }, { release = 0 }]"},
    {"MacroStepTwoThings", "[[macro]]\ninput = \"G\"\nsteps = [\n  { press = 1 },\n  { press = 2, wait_ms = 5 },\n]\n",
     "p.toml:5: each step does one thing: { press = N }, { release = N }, { left_stick = [x, y] }, "
     "{ right_stick = [x, y] } or { wait_ms = N }"},
    {"MacroStepNotATable", "[[macro]]\ninput = \"G\"\nsteps = [1]\n",
     "p.toml:3: each step does one thing: { press = N }, { release = N }, { left_stick = [x, y] }, "
     "{ right_stick = [x, y] } or { wait_ms = N }"},
    {"MacroStepUnknown", "[[macro]]\ninput = \"G\"\nsteps = [{ tap = 1 }]\n",
     "p.toml:3: 'tap' is no step: press, release, left_stick, right_stick or wait_ms"},
    {"MacroPressOutOfRange", "[[macro]]\ninput = \"G\"\nsteps = [{ release = 17 }]\n",
     "p.toml:3: 'release' must be a whole number from 0 to 16"},
    {"MacroStickNotPair", "[[macro]]\ninput = \"G\"\nsteps = [{ right_stick = [1] }]\n",
     "p.toml:3: 'right_stick' must be [x, y], each -127 to 127"},
    {"MacroStickTooFar", "[[macro]]\ninput = \"G\"\nsteps = [{ left_stick = [0, -128] }]\n",
     "p.toml:3: 'left_stick' must be a whole number from -127 to 127"},
    {"MacroWaitZero", "[[macro]]\ninput = \"G\"\nsteps = [{ wait_ms = 0 }]\n",
     "p.toml:3: 'wait_ms' must be a whole number from 1 to 10000"},
    {"MacroWaitsTooLong", "[[macro]]\ninput = \"G\"\nsteps = [{ wait_ms = 6000 }, { wait_ms = 4001 }]\n",
     "p.toml:3: the waits add up to 10001 ms; a macro waits 10000 ms at most"},
    {"MacroInputTwice", "[[macro]]\ninput = \"G\"\nsteps = [{ press = 1 }]\n[[macro]]\ninput = \"#34\"\nsteps = [{ press = 1 }]\n",
     "p.toml:5: 'G' already starts a macro (line 2); give each [[macro]] an input of its own"},
    {"MacroOnAControlKey", "[[macro]]\ninput = \"F12\"\nsteps = [{ press = 1 }]\n",
     "p.toml:2: 'F12' is one of the control keys (grab, next_profile, quit, tune); choose another key or change "
     "[controls]"},
    {"MacroUnknownSetting", "[[macro]]\ninput = \"G\"\nsteps = [{ press = 1 }]\nrepeat = true\n",
     "p.toml:4: unknown setting 'repeat' in [[macro]]"},
    {"HoldStickSide", "[right_stick.mouse]\n[[hold]]\ninput = \"Q\"\nstick = \"left\"\n",
     "p.toml:4: unknown setting 'stick' in [[hold]]"},
};

// Makes one test for each row, so a failure is reported by the row's name, such as
// Profiles/ProfileErrors.NameFileLineAndWhat/NotToml, and can be run alone with a filter. Without
// the lambda the tests would be numbered, and inserting a row would renumber those after it.
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Buttons as tables, and hold sets: a hold set starts from the mouse
// stick's settings wherever in the file it stands.
TEST(ProfileLoader, ReadsButtonModesAndHoldSets) {
    // The order of the tables is the point of this text: both [[hold]] tables stand before
    // [left_stick.mouse], so a loader that filled them in as it met them would give them default
    // settings. MOUSE_RIGHT is a button and a hold input at once, which is allowed; inputs need to
    // be unique only within one kind of table.
    const char* text = R"(
[[hold]]
input = "MOUSE_RIGHT"
sensitivity = 0.5
smoothness = 0.3
[buttons]
MOUSE_RIGHT = 8
CAPSLOCK = { digital = 3, toggle = true }
F = { digital = 7, turbo_hz = 12 }
G = { digital = 2 }
[[hold]]
input = "LEFTSHIFT"
invert_y = true
offset_type = "per_axis"
[left_stick.mouse]
sensitivity = 2
offset = 9
exponent = 1.5
)";
    std::string error;
    const std::optional<Profile> profile = ParseProfile(text, "p.toml", error);
    ASSERT_TRUE(profile) << error;
    ASSERT_EQ(profile->buttons.size(), 4u);
    // Looks a binding up by its input code, so the checks below do not depend on the order of the
    // table. It returns a copy, and a default ButtonBinding when the name is not bound, so the
    // checks that follow still run.
    const auto button = [&](const char* name) {
        for (const ButtonBinding& b : profile->buttons) {
            if (b.code == Key(name)) return b;
        }
        return ButtonBinding{};
    };
    EXPECT_EQ(button("CAPSLOCK").digital, 3);
    EXPECT_TRUE(button("CAPSLOCK").toggle);
    // Zero stands for no turbo. It cannot be confused with a setting from the file, where turbo_hz
    // must be from 1 to 30.
    EXPECT_EQ(button("CAPSLOCK").turboHz, 0);
    EXPECT_EQ(button("F").digital, 7);
    EXPECT_FALSE(button("F").toggle);
    EXPECT_EQ(button("F").turboHz, 12);
    // G is written as a table with digital alone, which gives the same plain press as the short
    // form G = 2.
    EXPECT_EQ(button("G").digital, 2);
    EXPECT_FALSE(button("G").toggle);
    EXPECT_EQ(button("MOUSE_RIGHT").turboHz, 0);
    ASSERT_EQ(profile->holds.size(), 2u);
    // The expected set is the mouse stick's own settings with just the overrides of the first
    // [[hold]] applied. Sensitivity goes from 2 to 0.5 and smoothness from 0 to 0.3, while offset
    // 9 and exponent 1.5 carry over.
    MouseStick aiming = *profile->mouse;
    aiming.sensitivity = 0.5f;
    aiming.smoothness = 0.3f;
    // The hold sets keep the order of the file, so MOUSE_RIGHT is first. Comparing whole HoldSet
    // values also catches a setting that changed without being asked for.
    EXPECT_EQ(profile->holds[0], (HoldSet{Key("MOUSE_RIGHT"), aiming}));
    // Starts again from the mouse stick, not from the set before it: sensitivity must be back at 2
    // here, not at the 0.5 of the first hold.
    MouseStick running = *profile->mouse;
    running.invertY = true;
    running.offsetType = DEADZONE_PER_AXIS;
    EXPECT_EQ(profile->holds[1], (HoldSet{Key("LEFTSHIFT"), running}));
    // The expected sets were copied from profile->mouse, so they would agree even if that had been
    // read wrongly. These two checks tie the result to the text itself: the left stick and
    // exponent 1.5.
    EXPECT_EQ(profile->holds[1].mouse.stick, Stick::Left);
    EXPECT_EQ(profile->holds[1].mouse.exponent, 1.5f);
}

// Steps must come out in the order written, since a macro's meaning depends on it: press 3, wait
// 40 ms, release 3, then one move of each stick.
TEST(ProfileLoader, ReadsMacros) {
    const char* text = R"(
[[macro]]
input = "G"
steps = [{ press = 3 }, { wait_ms = 40 }, { release = 3 }, { left_stick = [-5, 127] }, { right_stick = [127, -127] }]
)";
    std::string error;
    const std::optional<Profile> profile = ParseProfile(text, "p.toml", error);
    ASSERT_TRUE(profile) << error;
    ASSERT_EQ(profile->macros.size(), 1u);
    // A reference into the profile, valid only as long as the optional above is neither changed
    // nor destroyed.
    const Macro& macro = profile->macros[0];
    EXPECT_EQ(macro.code, Key("G"));
    ASSERT_EQ(macro.steps.size(), 5u);
    EXPECT_EQ(macro.steps[0].action, MacroAction::Press);
    EXPECT_EQ(macro.steps[0].digital, 3);
    EXPECT_EQ(macro.steps[1].action, MacroAction::Wait);
    EXPECT_EQ(macro.steps[1].waitMs, 40);
    EXPECT_EQ(macro.steps[2].action, MacroAction::Release);
    EXPECT_EQ(macro.steps[2].digital, 3);
    // left_stick and right_stick share one action and are told apart by the stick field. The pairs
    // reach 127 and -127, the ends of the allowed range; the error table shows -128 being refused.
    EXPECT_EQ(macro.steps[3].action, MacroAction::StickTo);
    EXPECT_EQ(macro.steps[3].stick, Stick::Left);
    EXPECT_EQ(macro.steps[3].x, -5);
    EXPECT_EQ(macro.steps[3].y, 127);
    EXPECT_EQ(macro.steps[4].stick, Stick::Right);
    EXPECT_EQ(macro.steps[4].x, 127);
    EXPECT_EQ(macro.steps[4].y, -127);
}

// The edges of what is allowed stay allowed.
TEST(ProfileLoader, LimitsThemselvesLoad) {
    // The grab and next_profile keys are each other's defaults swapped. Judged alone, grab = "F11"
    // would clash with the default of next_profile, so clashes can be decided only once the whole
    // [controls] table is known. W is bound in three tables, which is fine because repeats count
    // only within one table. A dead_zone of -0.0 passes because it is not less than zero, and a
    // threshold of 1 is the highest allowed.
    const char* text = R"(
[controls]
grab = "F11"
next_profile = "F12"
[buttons]
W = 1
[left_stick.keys]
W = [0, 127]
[right_stick.keys]
W = [0, 127]
[right_stick.mouse]
offset = 0
dead_zone = -0.0
[triggers]
PAD_Z = { digital = 1, threshold = 1 }
)";
    std::string error;
    const std::optional<Profile> profile = ParseProfile(text, "p.toml", error);
    ASSERT_TRUE(profile) << error;
    EXPECT_EQ(profile->triggers[0].threshold, 1.0f);
    // W gives two pushes, one for each stick; the second must not replace the first.
    EXPECT_EQ(profile->keyPushes.size(), 2u);
    EXPECT_EQ(profile->controls.grab, Key("F11"));
    EXPECT_EQ(profile->controls.nextProfile, Key("F12"));
}

// Text beyond ASCII where TOML allows it: strings, comments, a byte order mark.
TEST(ProfileLoader, TextBeyondAsciiInStringsAndComments) {
    // The literals are broken after \xa9 because a hex escape in C++ takes in as many hex digits
    // as follow, and the "e" that comes next would be read as one of them. Joining the pieces
    // would change the bytes or fail to compile.
    const char* text = "\xEF\xBB\xBF# vis\xc3\xa9" "e \xc2\xa7\n"
                       "name = \"\"\"Vis\xc3\xa9" "e \\\n  fine \xcc\xaa\"\"\"\"\n"
                       "[devices]\n"
                       "names = ['Souris \xc2\xae', \"\\\"\xc2\xa7\", '''\xc2\xa7''']  # \xe2\x80\x83\n";
    std::string error;
    const std::optional<Profile> profile = ParseProfile(text, "p.toml", error);
    ASSERT_TRUE(profile) << error;
    // The line-ending backslash removes the newline and the two spaces of indentation after it,
    // leaving the single space that stood before it. Of the four closing quotes the first belongs
    // to the value and the other three end the string.
    EXPECT_EQ(profile->name, "Vis\xc3\xa9" "e fine \xcc\xaa\"");
    // The three names use three kinds of TOML string: a literal one, a basic one whose \" becomes
    // a plain quote, and a multi-line literal one.
    EXPECT_EQ(profile->devices.names, (std::vector<std::string>{"Souris \xc2\xae", "\"\xc2\xa7", "\xc2\xa7"}));
}

// One look names every mistake, in the order of the file; a control that
// cannot be read clashes with nothing.
TEST(ProfileLoader, EveryMistakeOnItsOwnLine) {
    const char* text = R"(butons = 1
[controls]
grab = "NOPE"
quit = "F9"
[buttons]
F12 = 1
SPACE = 17
SPACEBAR = 2
[left_stick.keys]
W = [0, 300]
[right_stick.mouse]
offset = -1
exponent = 0
[axes]
PAD_X = { axis = 5, dead_zone = 1 }
[triggers]
PAD_Z = { threshold = 2 }
)";
    std::string error;
    EXPECT_FALSE(ParseProfile(text, "p.toml", error));
    EXPECT_EQ(error,
              "p.toml:1: unknown setting 'butons' at the top level\n"
              "p.toml:3: 'NOPE' is not a key or button name\n"
              "p.toml:4: 'quit' is 'F9', by default the key of 'tune' too; each control needs a key of its own\n"
              "p.toml:7: 'SPACE' must be a whole number from 0 to 16\n"
              "p.toml:8: 'SPACEBAR' is not a key or button name\n"
              "p.toml:10: 'W' must be a whole number from -127 to 127\n"
              "p.toml:12: offset must be at least 0\n"
              "p.toml:13: exponent must be greater than 0, or the stick never returns to centre\n"
              "p.toml:15: 'axis' must be a whole number from 0 to 3\n"
              "p.toml:15: dead_zone must be at least 0 and below 1\n"
              "p.toml:17: threshold must be above 0 and at most 1\n"
              "p.toml:17: 'PAD_Z' needs digital = 0 to 16");
}

// Nothing was parsed, so the message has no line number. Its ending is the system's own wording
// for a file that does not exist.
TEST(ProfileLoader, MissingFileNamesIt) {
    std::string error;
    EXPECT_FALSE(LoadProfile("/nonexistent/p.toml", error));
    EXPECT_EQ(error, "/nonexistent/p.toml: cannot be read: No such file or directory");
}

// A directory reads as an empty stream: it must not pass for an empty profile.
TEST(ProfileLoader, DirectoryIsNoProfile) {
    // The directory of the example profile is used because it is sure to exist wherever the
    // example does. Without a check of its own, the directory's empty text would load with all
    // defaults, as DefaultsOfAnEmptyProfile shows.
    const std::string directory = std::filesystem::path(ZAV_PADMAP_EXAMPLE_PROFILE).parent_path().string();
    std::string error;
    EXPECT_FALSE(LoadProfile(directory, error));
    EXPECT_EQ(error, directory + ": cannot be read: a directory, not a file");
}

// The example profile that docs/padmap.md explains.
TEST(ProfileLoader, ExampleProfileLoads) {
    // Besides loading without error, the example has to go on showing these features. Removing its
    // last macro, hold set, wheel binding, toggle or turbo button fails here even though the file
    // would still be a valid profile.
    std::string error;
    const std::optional<Profile> profile = LoadProfile(ZAV_PADMAP_EXAMPLE_PROFILE, error);
    ASSERT_TRUE(profile) << error;
    EXPECT_TRUE(profile->mouse);
    EXPECT_FALSE(profile->buttons.empty());
    EXPECT_FALSE(profile->keyPushes.empty());
    EXPECT_FALSE(profile->wheel.empty());
    EXPECT_TRUE(std::any_of(profile->buttons.begin(), profile->buttons.end(), [](const ButtonBinding& b) { return b.toggle; }));
    EXPECT_TRUE(std::any_of(profile->buttons.begin(), profile->buttons.end(), [](const ButtonBinding& b) { return b.turboHz > 0; }));
    EXPECT_FALSE(profile->holds.empty());
    EXPECT_FALSE(profile->macros.empty());
}

}  // namespace
}  // namespace zav::padmap
