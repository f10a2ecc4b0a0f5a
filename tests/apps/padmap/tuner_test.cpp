/*
 * Exercises live tuning of a mouse stick from key press to the profile lines that keep the result.
 * A Tuner is entered with a MouseStick, Apply turns key events into steps on it, and Leave returns
 * the lines to paste into a profile. Other tests cover what the user reads on the way: the
 * response plot, computed with the real ZAVComputeStickValues, and the summary of changed
 * profiles. Printed settings are also parsed again by the profile loader, which ties the printer's
 * number format to what the loader reads back.
 */
#include "tuner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "input_names.h"
#include "mouse_stick_lines.h"
#include "profile_loader.h"
#include "response_plot.h"
#include "zavcore.h"

namespace zav::padmap {
namespace {

// The value of a key event for a held key's repeat, beside kPressed and kReleased. Apply steps on
// it as on a press.
constexpr std::int32_t kRepeat = 2;

InputEvent KeyEvent(const char* name, std::int32_t value) {
    // The lookup is dereferenced unchecked, so a test may pass only names that InputCode knows.
    return {0, InputType::Key, *InputCode(InputType::Key, name), value};
}

InputEvent Press(const char* name) {
    return KeyEvent(name, kPressed);
}

// The parameters come in the order of the tuning keys 1 to 7, not in the order the profile lines
// are printed. The defaults leave the response neutral, so Mouse(2.0f) moves the stick two units
// for each count. The stick and invertY keep the struct's own defaults; tests that need others set
// them afterwards.
MouseStick Mouse(float sensitivity, float exponent = 1.0f, float deadZone = 0.0f, float offset = 0.0f,
                 float smoothness = 0.0f, float yScale = 1.0f, std::int32_t offsetType = DEADZONE_RADIAL) {
    MouseStick mouse;
    mouse.sensitivity = sensitivity;
    mouse.exponent = exponent;
    mouse.deadZone = deadZone;
    mouse.offset = offset;
    mouse.smoothness = smoothness;
    mouse.yScale = yScale;
    mouse.offsetType = offsetType;
    return mouse;
}

// One run of key events against a starting stick. The whole MouseStick is compared at the end, so
// a step that also touched a setting that was not selected would fail.
struct KeyCase {
    const char* name;
    // When false, Enter is never called and the same keys must pass through unused.
    bool tuning;  // entered before the events
    MouseStick start;
    std::vector<InputEvent> events;
    // Needs one entry for each event. True means the tuner took the event, even if the value was
    // already at the end of its range and did not move.
    std::vector<bool> consumed;  // per event
    MouseStick expected;
};

class TuneKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TuneKeys, StepTheSelectedSetting) {
    const KeyCase& c = GetParam();
    Tuner tuner(ZAVComputeStickValues);
    MouseStick mouse = c.start;
    // F9 is handed over as the key that ends tuning, which Enter names in its text. Apply does not
    // consume a press of it, so acting on it is left to the caller.
    if (c.tuning) tuner.Enter(mouse, *InputCode(InputType::Key, "F9"));
    // Stops the test before the loop, which would otherwise read past the end of a shorter
    // consumed list.
    ASSERT_EQ(c.events.size(), c.consumed.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        EXPECT_EQ(tuner.Apply(c.events[i], mouse).consumed, c.consumed[i]) << "event " << i;
    }
    // EXPECT_EQ adds no tolerance for the floats, so steps have to land on the decimal value
    // itself and not drift by repeated addition. The printed lines make a mismatch readable.
    EXPECT_EQ(mouse, c.expected) << MouseStickLines(mouse);
}

// Sensitivity moves in steps of two significant digits, so the step depends on the direction at a
// power of ten: from 1.0 up goes to 1.1, down to 0.99, and 9.9 goes to 10 and then 11. Other
// numbers have fixed steps, such as 0.05 for the exponent and 0.5 for the dead zone. A value
// between steps goes to the next step in that direction: 2.37 becomes 2.4 or 2.3. A value outside
// the range stays when pushed further out and goes to the nearest limit when moved back: 500 down
// gives 100.
const KeyCase kKeyCases[] = {
    {"OutsideTuningEverythingPasses", false, Mouse(1.0f), {Press("1"), Press("UP"), Press("7")},
     {false, false, false}, Mouse(1.0f)},
    {"SensitivityFirst", true, Mouse(1.0f), {Press("UP"), Press("UP")}, {true, true}, Mouse(1.2f)},
    {"RepeatsStepToo", true, Mouse(1.0f), {Press("UP"), KeyEvent("UP", kRepeat), KeyEvent("UP", kRepeat)},
     {true, true, true}, Mouse(1.3f)},
    {"ReleasesAndOtherInputPassOn", true, Mouse(1.0f),
     {KeyEvent("UP", kReleased), KeyEvent("1", kReleased), Press("W"), Press("F9"),
      {0, InputType::Relative, kRelX, 5}, {0, InputType::Absolute, *InputCode(InputType::Absolute, "PAD_X"), 1}},
     {false, false, false, false, false, false}, Mouse(1.0f)},
    {"SensitivityTwoDigitsDown", true, Mouse(1.0f), {Press("DOWN"), Press("DOWN")}, {true, true}, Mouse(0.98f)},
    {"SensitivityTwoDigitsUp", true, Mouse(9.9f), {Press("UP"), Press("UP")}, {true, true}, Mouse(11.0f)},
    {"SensitivityFloor", true, Mouse(0.02f), {Press("DOWN"), Press("DOWN")}, {true, true}, Mouse(0.01f)},
    {"SensitivityCeiling", true, Mouse(99.0f), {Press("UP"), Press("UP")}, {true, true}, Mouse(100.0f)},
    {"BetweenStepsToTheNextStepUp", true, Mouse(2.37f), {Press("UP")}, {true}, Mouse(2.4f)},
    {"BetweenStepsToTheNextStepDown", true, Mouse(2.37f), {Press("DOWN")}, {true}, Mouse(2.3f)},
    {"JustBelowAStepUp", true, Mouse(2.399f), {Press("UP")}, {true}, Mouse(2.4f)},
    {"JustAboveAStepDown", true, Mouse(2.401f), {Press("DOWN")}, {true}, Mouse(2.4f)},
    {"AboveTheRangeUpStays", true, Mouse(500.0f), {Press("UP")}, {true}, Mouse(500.0f)},
    {"AboveTheRangeDownToItsTop", true, Mouse(500.0f), {Press("DOWN")}, {true}, Mouse(100.0f)},
    {"ExponentBelowRangeDownStays", true, Mouse(1.0f, 0.05f), {Press("2"), Press("DOWN")}, {true, true},
     Mouse(1.0f, 0.05f)},
    {"ExponentBelowRangeUpToItsFloor", true, Mouse(1.0f, 0.05f), {Press("2"), Press("UP")}, {true, true},
     Mouse(1.0f, 0.1f)},
    {"ExponentSteps", true, Mouse(1.0f, 1.0f), {Press("2"), Press("DOWN"), Press("DOWN"), Press("DOWN")},
     {true, true, true, true}, Mouse(1.0f, 0.85f)},
    {"ExponentFloorStaysAboveZero", true, Mouse(1.0f, 0.15f), {Press("2"), Press("DOWN"), Press("DOWN")},
     {true, true, true}, Mouse(1.0f, 0.1f)},
    {"DeadZoneCeiling", true, Mouse(1.0f, 1.0f, 19.5f), {Press("3"), Press("UP"), Press("UP")}, {true, true, true},
     Mouse(1.0f, 1.0f, 20.0f)},
    {"DeadZoneFloor", true, Mouse(1.0f, 1.0f, 0.5f), {Press("3"), Press("DOWN"), Press("DOWN")},
     {true, true, true}, Mouse(1.0f, 1.0f, 0.0f)},
    {"OffsetWholeCounts", true, Mouse(1.0f, 1.0f, 0.0f, 7.5f), {Press("4"), Press("UP"), Press("UP")},
     {true, true, true}, Mouse(1.0f, 1.0f, 0.0f, 9.0f)},
    {"OffsetCeiling", true, Mouse(1.0f, 1.0f, 0.0f, 64.0f), {Press("4"), Press("UP")}, {true, true},
     Mouse(1.0f, 1.0f, 0.0f, 64.0f)},
    {"Smoothness", true, Mouse(1.0f, 1.0f, 0.0f, 0.0f, 0.5f), {Press("5"), Press("UP"), Press("UP")},
     {true, true, true}, Mouse(1.0f, 1.0f, 0.0f, 0.0f, 0.7f)},
    {"SmoothnessFloorIsOff", true, Mouse(1.0f), {Press("5"), Press("DOWN")}, {true, true}, Mouse(1.0f)},
    {"YScale", true, Mouse(1.0f), {Press("6"), Press("DOWN")}, {true, true},
     Mouse(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.95f)},
    {"OffsetTypeEitherWayToggles", true, Mouse(1.0f), {Press("7"), Press("UP"), Press("DOWN"), Press("DOWN")},
     {true, true, true, true}, Mouse(1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, DEADZONE_PER_AXIS)},
    {"SelectionThenBackToSensitivity", true, Mouse(1.0f), {Press("3"), Press("UP"), Press("1"), Press("UP")},
     {true, true, true, true}, Mouse(1.1f, 1.0f, 0.5f)},
};

// The names are used as they stand, so each must be unique in its table and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Tuning, TuneKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Leave ends the key handling but does not undo anything: the stick keeps the tuned 1.1, and the
// next UP is neither consumed nor stepped.
TEST(Tuner, LeavingPassesTheKeysOnAgain) {
    Tuner tuner(ZAVComputeStickValues);
    MouseStick mouse = Mouse(1.0f);
    tuner.Enter(mouse, *InputCode(InputType::Key, "F9"));
    EXPECT_TRUE(tuner.Apply(Press("UP"), mouse).consumed);
    std::string lines = MouseStickLines(Mouse(1.1f));
    // MouseStickLines ends with a newline and the text from Leave does not, so the last character
    // has to go before the comparison.
    lines.pop_back();
    EXPECT_EQ(tuner.Leave(mouse), "profile lines to keep:\n" + lines);
    EXPECT_FALSE(tuner.Active());
    EXPECT_FALSE(tuner.Apply(Press("UP"), mouse).consumed);
    EXPECT_EQ(mouse, Mouse(1.1f));
}

// Starts at the top of the sensitivity range, so that the first UP changes nothing and shows the
// answer for a step that is refused.
TEST(Tuner, SaysWhatChanged) {
    Tuner tuner(ZAVComputeStickValues);
    MouseStick mouse = Mouse(100.0f);
    const std::string entered = tuner.Enter(mouse, *InputCode(InputType::Key, "F9"));
    // The text from Enter has three parts, checked one by one: the key help up to the first
    // newline, the plot somewhere after it, and the selected setting after the last newline.
    EXPECT_EQ(entered.substr(0, entered.find('\n')),
              "tuning: 1 sensitivity, 2 exponent, 3 dead_zone, 4 offset, 5 smoothness, 6 y_scale, "
              "7 offset_type, UP/DOWN change it, F9 ends tuning");
    EXPECT_NE(entered.find(PlotResponse(mouse, ZAVComputeStickValues)), std::string::npos);
    EXPECT_EQ(entered.substr(entered.rfind('\n') + 1), "sensitivity = 100.0");
    // No plot comes with this text, because the value did not move. Selecting a setting, as on the
    // next line, gives none either.
    EXPECT_EQ(tuner.Apply(Press("UP"), mouse).text, "sensitivity = 100.0 (the end of its range)");
    EXPECT_EQ(tuner.Apply(Press("7"), mouse).text, "offset_type = \"radial\"");
    // A step that changes the stick puts the new plot before the setting's line. The plot ends
    // with its own newline, so the two join directly.
    EXPECT_EQ(tuner.Apply(Press("DOWN"), mouse).text,
              PlotResponse(Mouse(100.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, DEADZONE_PER_AXIS), ZAVComputeStickValues) +
                  "offset_type = \"per_axis\"");
}

// While the offset is chosen the stick stands at it (the mapper holds it
// there), and the line says so, after each step too.
TEST(Tuner, FindsTheDeadZoneWhileTheOffsetIsChosen) {
    // FindingDeadZone needs both an entered tuner and the offset as the selected setting. The test
    // drops each condition in turn: first not entered, then entered on sensitivity, later left
    // while the offset is still selected.
    Tuner tuner(ZAVComputeStickValues);
    MouseStick mouse = Mouse(1.0f, 1.0f, 0.0f, 8.0f);
    EXPECT_FALSE(tuner.FindingDeadZone());
    tuner.Enter(mouse, *InputCode(InputType::Key, "F9"));
    EXPECT_FALSE(tuner.FindingDeadZone());
    const std::string hint =
        " (the stick stands at the offset: the largest value that does not yet turn the view clears the game's "
        "dead zone)";
    // Selecting prints only the line, so the whole text can be compared. After the step below, the
    // plot comes first and only the last line is taken.
    EXPECT_EQ(tuner.Apply(Press("4"), mouse).text, "offset = 8.0" + hint);
    EXPECT_TRUE(tuner.FindingDeadZone());
    const std::string stepped = tuner.Apply(Press("UP"), mouse).text;
    EXPECT_EQ(stepped.substr(stepped.rfind('\n') + 1), "offset = 9.0" + hint);
    EXPECT_TRUE(tuner.FindingDeadZone());
    tuner.Apply(Press("1"), mouse);
    EXPECT_FALSE(tuner.FindingDeadZone());
    // Chooses the offset again before leaving, so that the re-entry below can show that the
    // selection outlives Leave while the finding does not.
    tuner.Apply(Press("4"), mouse);
    tuner.Leave(mouse);
    EXPECT_FALSE(tuner.FindingDeadZone());
    // Entering again starts where it was left: on the offset, finding.
    const std::string entered = tuner.Enter(mouse, *InputCode(InputType::Key, "F9"));
    EXPECT_EQ(entered.substr(entered.rfind('\n') + 1), "offset = 9.0" + hint);
    EXPECT_TRUE(tuner.FindingDeadZone());
}

// A stick and the exact plot expected for it, trailing newline included.
struct PlotCase {
    const char* name;
    MouseStick mouse;
    const char* plot;
};

class ResponsePlot : public ::testing::TestWithParam<PlotCase> {};

// Compares character by character, so a change to the scale, the row rounding or the legend shows
// up here, even where the stick's response is unchanged.
TEST_P(ResponsePlot, Golden) {
    EXPECT_EQ(PlotResponse(GetParam().mouse, ZAVComputeStickValues), GetParam().plot);
}

// The right end of the speed axis follows the stick. With sensitivity 2 and offset 8 full
// deflection comes at (127 - 8) / 2 = 59.5 counts, and the axis ends at 80; the neutral stick
// needs 127 counts and gets 200. With exponent 0.5, 1000 counts give 2 * sqrt(1000), about 63, so
// that curve ends half way up. In the per-axis case the second column, about 2 counts, lies inside
// the dead zone of 3 and stays at zero; the third, about 4, lies beyond it, and the offset of 10
// lifts it a row. Its dots trail to the right because of the smoothing.
const PlotCase kPlots[] = {
    {"Neutral", Mouse(1.0f),
     "right stick x against sideways mouse speed: * held, . 8 ms from rest\n"
     " 127 |                        ****************\n"
     "     |                     ***\n"
     "     |                  ***\n"
     "     |                **\n"
     "     |             ***\n"
     "     |          ***\n"
     "     |       ***\n"
     "     |     **\n"
     "     |  ***\n"
     "   0 |**\n"
     "     +----------------------------------------\n"
     "      0           counts per 4 ms          200\n"},
    // The example profile's mouse stick; docs/padmap.md shows this plot.
    {"DeskExample", Mouse(2.0f, 1.0f, 0.0f, 8.0f, 0.1f),
     "right stick x against sideways mouse speed: * held, . 8 ms from rest\n"
     " 127 |                            ************\n"
     "     |                        ****\n"
     "     |                     ***\n"
     "     |                 ****\n"
     "     |              ***\n"
     "     |          ****\n"
     "     |       ***\n"
     "     |    ***\n"
     "     | ***\n"
     "   0 |*\n"
     "     +----------------------------------------\n"
     "      0           counts per 4 ms           80\n"},
    {"CurvedWithDeadZonePerAxis", Mouse(0.05f, 2.0f, 3.0f, 10.0f, 2.0f, 1.0f, DEADZONE_PER_AXIS),
     "right stick x against sideways mouse speed: * held, . 8 ms from rest\n"
     " 127 |                         ***************\n"
     "     |                       **.\n"
     "     |                      * .\n"
     "     |                    ** .\n"
     "     |                  **  .\n"
     "     |                **  ..\n"
     "     |             ***  ..\n"
     "     |          ***  ...\n"
     "     |  ********.....\n"
     "   0 |**\n"
     "     +----------------------------------------\n"
     "      0           counts per 4 ms           80\n"},
    {"QuickTurnsScaleEndsAt1000", Mouse(2.0f, 0.5f),
     "right stick x against sideways mouse speed: * held, . 8 ms from rest\n"
     " 127 |\n"
     "     |\n"
     "     |\n"
     "     |\n"
     "     |\n"
     "     |                        ****************\n"
     "     |             ***********\n"
     "     |     ********\n"
     "     | ****\n"
     "   0 |*\n"
     "     +----------------------------------------\n"
     "      0           counts per 4 ms         1000\n"},
};

// Only the parameter's name is used, so a failing plot is reported as, for example, Neutral.
INSTANTIATE_TEST_SUITE_P(Tuning, ResponsePlot, ::testing::ValuesIn(kPlots),
                         [](const auto& info) { return std::string(info.param.name); });

// The plot shows where a held speed settles; smoothing changes only how
// fast it gets there, which the first period shows. (It creeps up on its
// target from below: a target exactly halfway between two outputs would
// settle on the lower one, so these targets are whole.)
TEST(ResponseCurve, SmoothingHoldsBackOnlyTheFirstPeriod) {
    // Both offset types run through the same checks: sideways motion uses one axis, and the
    // expectations do not depend on the type.
    for (const std::int32_t type : {DEADZONE_RADIAL, DEADZONE_PER_AXIS}) {
        // Sensitivity 2 and offset 6 give a whole target for any whole speed, for example 2 * 10 +
        // 6 = 26, which keeps clear of the halfway case tested below.
        const auto sharp = ResponseCurve(Mouse(2.0f, 1.0f, 0.0f, 6.0f, 0.0f, 1.0f, type), ZAVComputeStickValues, 20);
        const auto smooth = ResponseCurve(Mouse(2.0f, 1.0f, 0.0f, 6.0f, 2.0f, 1.0f, type), ZAVComputeStickValues, 20);
        // Has to stop the test on a mismatch, as the loop uses one index for both curves.
        ASSERT_EQ(sharp.size(), smooth.size());
        bool heldBack = false;
        for (std::size_t i = 0; i < sharp.size(); ++i) {
            // The speeds agree because the length of the axis does not depend on the smoothness.
            // Without this the outputs at one index could not be compared.
            EXPECT_EQ(smooth[i].speed, sharp[i].speed);
            // With smoothness 0 the first period already gives the final output.
            EXPECT_EQ(sharp[i].first, sharp[i].steady) << sharp[i].speed;
            EXPECT_EQ(smooth[i].steady, sharp[i].steady) << smooth[i].speed;
            EXPECT_LE(smooth[i].first, smooth[i].steady) << smooth[i].speed;
            // The comparison above would also pass if smoothing did nothing, so at least one point
            // has to be strictly lower in its first period.
            heldBack = heldBack || smooth[i].first < smooth[i].steady;
        }
        EXPECT_TRUE(heldBack);
        // A mouse at rest gives 0 and not the offset of 6. At the far end the curve has reached
        // full deflection, so the sampled speeds cover the whole response.
        EXPECT_EQ(sharp.front().steady, 0);
        EXPECT_EQ(sharp.back().steady, kStickLimit);
    }
}

TEST(ResponseCurve, AHalfwayTargetSettlesBelow) {
    // 1.5 * 11 + 6 = 22.5: unsmoothed it rounds up, smoothed it never gets there.
    MouseStick mouse = Mouse(1.5f, 1.0f, 0.0f, 6.0f, 0.0f);
    // For this stick 201 points put the speed equal to the index, so [11] is 11 counts. The
    // assertion on sharp.speed guards that link to the length of the axis.
    const ResponsePoint sharp = ResponseCurve(mouse, ZAVComputeStickValues, 201)[11];
    mouse.smoothness = 2.0f;
    const ResponsePoint smooth = ResponseCurve(mouse, ZAVComputeStickValues, 201)[11];
    ASSERT_EQ(sharp.speed, 11);
    EXPECT_EQ(sharp.steady, 23);
    // Smoothing approaches 22.5 from below and stays short of it, so it rounds to 22, while the
    // direct computation rounds 22.5 up to 23.
    EXPECT_EQ(smooth.steady, 22);
}

// The one normal float whose shortest text, 7.038531e-26, read through a
// double comes back as its neighbour.
const float kShortestMisreads = std::bit_cast<float>(0x15ae43fdu);

// Every value the keys can reach, and a few awkward ones, printed and read
// back through the loader: bit for bit the same.
std::vector<MouseStick> MiceToPrint() {
    std::vector<MouseStick> mice;
    // Walks the settings before OffsetType, so it relies on the numeric ones coming first in the
    // enum.
    for (int setting = 0; setting < static_cast<int>(TuneSetting::OffsetType); ++setting) {  // the numbers
        // Starts each number at or below the bottom of its range, so that stepping up alone passes
        // through the values the keys can reach. An exponent of 0.05, for instance, goes to its
        // floor of 0.1 on the first step.
        MouseStick mouse = Mouse(0.0f, 0.05f, 0.0f, 0.0f, -1.0f, 0.0f);
        // Sensitivity has the longest way of those whose range is tested above: two-digit steps
        // take at most about ninety for each factor of ten, so 0.01 to 100 ends well before 600.
        // The remaining steps repeat the top value, which does no harm here.
        for (int i = 0; i < 600; ++i) {
            StepSetting(mouse, static_cast<TuneSetting>(setting), 1);
            mice.push_back(mouse);
        }
    }
    for (const float awkward : {0.1f, 1.0f / 3.0f, 2.345f, 1e-7f, 16777217.0f, 3.4028235e38f, -0.0f, -2.5f,
                                std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                                kShortestMisreads}) {
        // The dead zone and offset of a profile are never negative; -0 passes.
        const float magnitude = awkward < 0.0f ? -awkward : awkward;
        // The exponent falls back to 1.5 wherever the awkward value is not above zero. Negative
        // zero is such a value, yet it does not compare below zero, so it reaches the dead zone
        // and offset with its sign.
        mice.push_back(Mouse(awkward, awkward > 0 ? awkward : 1.5f, magnitude, magnitude, awkward, awkward,
                             DEADZONE_PER_AXIS));
    }
    // Gives one stick the other side and an inverted y axis, so the loader has to read these two
    // back as well. This must follow the loop, which fills the list.
    mice.back().stick = Stick::Left;
    mice.back().invertY = true;
    return mice;
}

// The printed lines are parsed alone, as a complete profile, which also shows that the stick's
// table needs nothing else around it.
TEST(ProfileLines, ReadBackBitForBit) {
    for (const MouseStick& mouse : MiceToPrint()) {
        const std::string lines = MouseStickLines(mouse);
        std::string error;
        const std::optional<Profile> profile = ParseProfile(lines, "tuned.toml", error);
        // Both assertions guard a dereference: the profile is missing if parsing failed, and its
        // mouse is missing if the text set no stick.
        ASSERT_TRUE(profile) << error << "\n" << lines;
        ASSERT_TRUE(profile->mouse) << lines;
        const MouseStick& read = *profile->mouse;
        for (const auto& [printed, back] : {std::pair{mouse.deadZone, read.deadZone}, {mouse.yScale, read.yScale},
                                            {mouse.offset, read.offset}, {mouse.exponent, read.exponent},
                                            {mouse.sensitivity, read.sensitivity},
                                            {mouse.smoothness, read.smoothness}}) {
            // Compares the bits because == would take -0.0 and 0.0 for equal and so hide a lost
            // sign.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(printed)) << lines;
        }
        EXPECT_EQ(read.offsetType, mouse.offsetType) << lines;
        EXPECT_EQ(read.stick, mouse.stick) << lines;
        EXPECT_EQ(read.invertY, mouse.invertY) << lines;
    }
}

// Fixes the order and form of the lines. Whole numbers keep a decimal part, as in 8.0, and each
// setting is printed, defaults included.
TEST(ProfileLines, AsTheyAppearInAProfile) {
    MouseStick mouse = Mouse(2.1f, 1.5f, 0.5f, 8.0f, 0.3f, 1.25f, DEADZONE_PER_AXIS);
    EXPECT_EQ(MouseStickLines(mouse), "[right_stick.mouse]\n"
                                      "dead_zone = 0.5\n"
                                      "y_scale = 1.25\n"
                                      "offset = 8.0\n"
                                      "offset_type = \"per_axis\"\n"
                                      "exponent = 1.5\n"
                                      "sensitivity = 2.1\n"
                                      "smoothness = 0.3\n"
                                      "invert_y = false\n");
    // The printer uses an exponent for extreme sizes and keeps the sign of zero.
    EXPECT_EQ(FormatSettingNumber(3.4028235e38f), "3.4028235e+38");
    EXPECT_EQ(FormatSettingNumber(-0.0f), "-0.0");
    // The seven-digit text for this float would read back as its neighbour, so nine digits are
    // printed here; nine significant digits are enough to tell any two floats apart.
    EXPECT_EQ(FormatSettingNumber(kShortestMisreads), "7.03853069e-26");
}

TEST(TuningSummary, NamesTheChangedProfilesOnly) {
    // Three profiles cover the three outcomes: desk has a stick that stays as loaded, keys has no
    // stick at all, and sniper is changed.
    std::vector<Profile> loaded(3);
    loaded[0].name = "desk";
    loaded[0].mouse = Mouse(2.0f);
    loaded[1].name = "keys";
    loaded[2].name = "sniper";
    loaded[2].path = "/p/sniper.toml";
    loaded[2].mouse = Mouse(0.5f);
    // The copy keeps the order, so that a tuned profile stands at the same index as the loaded one
    // it came from.
    std::vector<Profile> tuned = loaded;
    // With nothing changed there is no text at all, not even a heading.
    EXPECT_EQ(TuningSummary(loaded, tuned), "");
    tuned[2].mouse->exponent = 1.5f;
    // Changing the side as well shows that the table name follows the stick: left_stick, not
    // right_stick.
    tuned[2].mouse->stick = Stick::Left;
    EXPECT_EQ(TuningSummary(loaded, tuned), "tuned profile sniper: the lines to keep in /p/sniper.toml\n"
                                            "[left_stick.mouse]\n"
                                            "dead_zone = 0.0\n"
                                            "y_scale = 1.0\n"
                                            "offset = 0.0\n"
                                            "offset_type = \"radial\"\n"
                                            "exponent = 1.5\n"
                                            "sensitivity = 0.5\n"
                                            "smoothness = 0.0\n"
                                            "invert_y = false");
}

// A tuned hold set is printed as its [[hold]] table, without the stick's
// own set when that is untouched, and loads back as tuned.
TEST(TuningSummary, HoldSetsTunedLoadBackAsTuned) {
    std::vector<Profile> loaded(1);
    loaded[0].name = "desk";
    loaded[0].path = "/p/desk.toml";
    loaded[0].mouse = Mouse(2.0f);
    // Two sets, with the second one tuned, so printing the first or printing both would be caught.
    loaded[0].holds = {{*InputCode(InputType::Key, "MOUSE_RIGHT"), Mouse(1.2f)},
                       {*InputCode(InputType::Key, "LEFTSHIFT"), Mouse(3.0f)}};
    std::vector<Profile> tuned = loaded;
    Tuner tuner(ZAVComputeStickValues);
    // Tunes the hold set's own MouseStick in place. The Tuner is handed the stick on every call,
    // so Enter and Apply must get the same one.
    tuner.Enter(tuned[0].holds[1].mouse, *InputCode(InputType::Key, "F9"));
    tuner.Apply(Press("UP"), tuned[0].holds[1].mouse);
    // Given a whole hold set, Leave prints a [[hold]] table with the input that triggers it. The
    // MouseStick alone, as in the earlier test, would give a stick table without that input.
    EXPECT_EQ(tuner.Leave(tuned[0].holds[1]), "profile lines to keep:\n[[hold]]\ninput = \"LEFTSHIFT\"\n"
                                               "dead_zone = 0.0\ny_scale = 1.0\noffset = 0.0\n"
                                               "offset_type = \"radial\"\nexponent = 1.0\nsensitivity = 3.1\n"
                                               "smoothness = 0.0\ninvert_y = false");
    const std::string summary = TuningSummary(loaded, tuned);
    const std::string heading = "tuned profile desk: the lines to keep in /p/desk.toml\n";
    // rfind from position 0 tests for a prefix. It must hold before the heading is cut off by
    // length further down.
    ASSERT_EQ(summary.rfind(heading, 0), 0u) << summary;
    EXPECT_EQ(summary.find("MOUSE_RIGHT"), std::string::npos) << "the untouched set is left as it is";
    std::string error;
    EXPECT_EQ(summary.find("[right_stick.mouse]"), std::string::npos);
    // The heading is not TOML and is cut off. The stick's own table, left out of the summary
    // because it is unchanged, is put in front, as it would stand in the user's profile; its final
    // newline lets [[hold]] start a line.
    const std::string pasted = MouseStickLines(*loaded[0].mouse) + summary.substr(heading.size());
    const std::optional<Profile> back = ParseProfile(pasted, "back.toml", error);
    ASSERT_TRUE(back) << error;
    // Only the tuned set was printed, so the one set read back at index 0 answers to index 1 of
    // the tuned profile.
    ASSERT_EQ(back->holds.size(), 1u);
    EXPECT_EQ(back->holds[0], tuned[0].holds[1]);
}

}  // namespace
}  // namespace zav::padmap
