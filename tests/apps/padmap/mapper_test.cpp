/*
 * Drives a Mapper with made-up input events and checks what it would send: digital inputs, stick
 * axes and the arguments for the mouse stick's computation. An event goes in through Apply, whose
 * result says whether it must go out at once; time goes in through Advance; State reads the
 * outcome. For the mouse the order is Apply, Advance, TakeMouseArgs, ZAVComputeStickValues and
 * then State, because the computation writes to outputs that State reads. Key, axis and wheel
 * behaviour is held in tables of named cases, and the tests build on one desk profile that some of
 * them extend.
 */
#include "mapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "input_names.h"
#include "zavcore.h"

namespace zav::padmap {
namespace {

// The name must be one that InputCode knows, since the optional it returns is dereferenced
// directly.
std::uint16_t Key(const char* name) {
    return *InputCode(InputType::Key, name);
}

std::uint16_t Abs(const char* name) {
    return *InputCode(InputType::Absolute, name);
}

InputEvent Press(const char* name) {
    return {0, InputType::Key, Key(name), kPressed};
}

InputEvent Release(const char* name) {
    return {0, InputType::Key, Key(name), kReleased};
}

// Linux sends value 2 while a held key auto-repeats; it must count neither as a press nor as a
// release.
InputEvent Repeat(const char* name) {
    return {0, InputType::Key, Key(name), 2};
}

InputEvent Axis(const char* name, std::int32_t value) {
    return {0, InputType::Absolute, Abs(name), value};
}

// Keys and mouse on the buttons and sticks, a controller passing through.
Profile DeskProfile() {
    Profile profile;
    // SPACE and ENTER share digital 14 to show that a digital stays pressed until its last key is
    // up. CAPSLOCK is a toggle, and F is turbo, which the cases follow only through its first
    // press and release.
    profile.buttons = {{Key("SPACE"), 14},         {Key("MOUSE_LEFT"), 8}, {Key("ENTER"), 14}, {Key("PAD_SOUTH"), 0},
                       {Key("CAPSLOCK"), 3, true}, {Key("F"), 7, false, 10}};
    profile.keyPushes = {{Key("W"), Stick::Left, 0, 127}, {Key("S"), Stick::Left, 0, -127},
                         {Key("A"), Stick::Left, -127, 0}, {Key("D"), Stick::Left, 127, 0},
                         {Key("UP"), Stick::Right, 0, 60}};
    // Each axis shows one setting: a dead zone of 0.2 on PAD_X, inversion on PAD_Y, a scale of 0.5
    // on PAD_RX.
    profile.axes = {{Abs("PAD_X"), 0, 1.0f, 0.2f, false}, {Abs("PAD_Y"), 1, 1.0f, 0.0f, true},
                    {Abs("PAD_RX"), 2, 0.5f, 0.0f, false}};
    profile.triggers = {{Abs("PAD_RZ"), 9, 0.5f}};
    // The order matters: toggle grab, next profile, quit, toggle tune, as the ControlFor cases
    // expect.
    profile.controls = {Key("F12"), Key("F11"), Key("F10"), Key("F9")};
    return profile;
}

struct Expected {
    std::vector<std::pair<int, int>> pressed;  // digital index, value
    std::array<int, 4> axes{};
};

struct SequenceCase {
    const char* name;
    std::vector<InputEvent> events;
    std::vector<bool> sendNow;  // Apply's result per event
    Expected expected;
};

class MapperSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(MapperSequence, GivesState) {
    const SequenceCase& c = GetParam();
    const Profile profile = DeskProfile();
    Mapper mapper(profile);
    // Apply's results are looked up by the event's index, so a case with too few would run off the
    // end.
    ASSERT_EQ(c.events.size(), c.sendNow.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        EXPECT_EQ(mapper.Apply(c.events[i]), c.sendNow[i]) << "event " << i;
    }
    // Starts from a neutral state, so whatever a case does not list must be zero, and a stray
    // press or axis fails it.
    Xbox360InputState expected{};
    for (const auto& [index, value] : c.expected.pressed) expected.digital[index] = value;
    for (int i = 0; i < 4; ++i) expected.axis[i] = static_cast<std::int8_t>(c.expected.axes[i]);
    const Xbox360InputState state = mapper.State();
    for (int i = 0; i < kDigitalCount; ++i) EXPECT_EQ(state.digital[i], expected.digital[i]) << "digital " << i;
    for (int i = 0; i < kAxisCount; ++i) EXPECT_EQ(state.axis[i], expected.axis[i]) << "axis " << i;
}

// Apply is true when a digital or a key's push changes, and false when nothing changes or the
// change can wait. With SPACE and ENTER both on 14, SPACE gives true, ENTER false as 14 is already
// pressed, and letting go of SPACE false as ENTER still holds it. Axis values are rounded and
// limited: half of -127 is -63.5, which gives -64, and a key's 127 plus a full axis stays 127.
const SequenceCase kSequences[] = {
    {"NothingHeld", {}, {}, {}},
    {"KeyHeldPressesItsDigital", {Press("SPACE")}, {true}, {{{14, 1}}}},
    {"KeyReleasedReleasesIt", {Press("SPACE"), Release("SPACE")}, {true, true}, {}},
    {"MouseButton", {Press("MOUSE_LEFT")}, {true}, {{{8, 1}}}},
    {"ControllerButton", {Press("PAD_SOUTH")}, {true}, {{{0, 1}}}},
    {"TwoKeysOneDigitalStaysPressedUntilBothAreUp",
     {Press("SPACE"), Press("ENTER"), Release("SPACE")},
     {true, false, false},
     {{{14, 1}}}},
    {"RepeatChangesNothing", {Press("SPACE"), Repeat("SPACE")}, {true, false}, {{{14, 1}}}},
    {"SecondPressOfAHeldKeyChangesNothing", {Press("SPACE"), Press("SPACE")}, {true, false}, {{{14, 1}}}},
    {"ReleaseOfAKeyNeverPressed", {Release("SPACE")}, {false}, {}},
    {"UnboundKey", {Press("Q")}, {false}, {}},
    {"ControlKeyIsNoButton", {Press("F12")}, {false}, {}},
    {"WPushesLeftStickUp", {Press("W")}, {true}, {{}, {0, 127, 0, 0}}},
    {"WAndDGoDiagonally", {Press("W"), Press("D")}, {true, true}, {{}, {127, 127, 0, 0}}},
    {"WAndSCancel", {Press("W"), Press("S")}, {true, true}, {{}, {0, 0, 0, 0}}},
    {"KeyOnRightStick", {Press("UP")}, {true}, {{}, {0, 0, 0, 60}}},
    // Controller axes follow at the next period, not at once.
    {"AxisFull", {Axis("PAD_X", kAxisFull)}, {false}, {{}, {127, 0, 0, 0}}},
    {"AxisFullNegative", {Axis("PAD_X", -kAxisFull)}, {false}, {{}, {-127, 0, 0, 0}}},
    {"AxisInsideDeadZone", {Axis("PAD_X", 6553)}, {false}, {{}, {0, 0, 0, 0}}},
    // Just under 0.6, halfway from the dead zone's edge (0.2) to full: just under 63.5.
    {"AxisBeyondDeadZoneRescaled", {Axis("PAD_X", 19660)}, {false}, {{}, {63, 0, 0, 0}}},
    {"AxisInverted", {Axis("PAD_Y", kAxisFull)}, {false}, {{}, {0, -127, 0, 0}}},
    {"AxisScaled", {Axis("PAD_RX", -kAxisFull)}, {false}, {{}, {0, 0, -64, 0}}},
    {"AxisBeyondFullIsHeldAtFull", {Axis("PAD_X", 90000)}, {false}, {{}, {127, 0, 0, 0}}},
    {"KeyAndAxisAddUpToTheLimit", {Press("D"), Axis("PAD_X", kAxisFull)}, {true, false}, {{}, {127, 0, 0, 0}}},
    {"KeyAgainstAxis", {Press("A"), Axis("PAD_X", kAxisFull)}, {true, false}, {{}, {0, 0, 0, 0}}},
    {"TriggerBelowThreshold", {Axis("PAD_RZ", 16000)}, {false}, {}},
    {"TriggerAtThresholdPressesAtOnce", {Axis("PAD_RZ", 16384)}, {true}, {{{9, 1}}}},
    {"TriggerLetGo", {Axis("PAD_RZ", kAxisFull), Axis("PAD_RZ", 0)}, {true, true}, {}},
    {"UnboundAxis", {Axis("PAD_HAT0X", 1)}, {false}, {}},
    {"KeyCodeOutOfRange", {{0, InputType::Key, 0x300, kPressed}}, {false}, {}},
    {"TogglePressTurnsOn", {Press("CAPSLOCK")}, {true}, {{{3, 1}}}},
    {"ToggleStaysOnWhenLetGo", {Press("CAPSLOCK"), Release("CAPSLOCK")}, {true, false}, {{{3, 1}}}},
    {"ToggleRepeatChangesNothing", {Press("CAPSLOCK"), Repeat("CAPSLOCK")}, {true, false}, {{{3, 1}}}},
    {"ToggleSecondPressTurnsOff",
     {Press("CAPSLOCK"), Release("CAPSLOCK"), Press("CAPSLOCK"), Release("CAPSLOCK")},
     {true, false, true, false},
     {}},
    {"ToggleThirdPressTurnsOnAgain",
     {Press("CAPSLOCK"), Release("CAPSLOCK"), Press("CAPSLOCK"), Release("CAPSLOCK"), Press("CAPSLOCK")},
     {true, false, true, false, true},
     {{{3, 1}}}},
    {"TurboPressesAtOnce", {Press("F")}, {true}, {{{7, 1}}}},
    {"TurboReleasedReleasesAtOnce", {Press("F"), Release("F")}, {true, true}, {}},
};

INSTANTIATE_TEST_SUITE_P(Events, MapperSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

struct ControlCase {
    InputEvent event;
    ControlAction action;
};

// ControlFor takes the profile and one event, with no mapper involved. A let-go or a repeat of a
// control key must give None, or holding the key would act more than once.
TEST(ControlFor, PressesOfTheControlKeysOnly) {
    const Profile profile = DeskProfile();
    const ControlCase cases[] = {
        {Press("F12"), ControlAction::ToggleGrab}, {Press("F11"), ControlAction::NextProfile},
        {Press("F10"), ControlAction::Quit},       {Press("F9"), ControlAction::ToggleTune},
        {Release("F10"), ControlAction::None},
        {Repeat("F10"), ControlAction::None},      {Press("SPACE"), ControlAction::None},
        {Axis("PAD_X", 68), ControlAction::None},  // F10's code on another input type
    };
    for (const ControlCase& c : cases) {
        EXPECT_EQ(ControlFor(profile, c.event), c.action) << c.event.code << " " << c.event.value;
    }
}

// The wheel: each step is an event, or with none the period's Advance, and
// the digital inputs pressed after it.
struct WheelStep {
    std::int64_t timeUs;
    std::optional<InputEvent> event;
    bool sendNow;  // Apply's result; false for an Advance
    std::vector<int> pressed;
};

// Positive notches turn the vertical wheel up, negative ones down; sendNow is what Apply must
// return, and pressed the digitals held right after it.
WheelStep Wheel(std::int64_t timeUs, std::int32_t notches, bool sendNow, std::vector<int> pressed) {
    return {timeUs, InputEvent{timeUs, InputType::Relative, kRelWheel, notches}, sendNow, std::move(pressed)};
}

WheelStep HWheel(std::int64_t timeUs, std::int32_t notches, bool sendNow, std::vector<int> pressed) {
    return {timeUs, InputEvent{timeUs, InputType::Relative, kRelHWheel, notches}, sendNow, std::move(pressed)};
}

// A step without an event, which makes the test call Advance; sendNow is then not looked at.
WheelStep At(std::int64_t timeUs, std::vector<int> pressed) {
    return {timeUs, std::nullopt, false, std::move(pressed)};
}

struct WheelCase {
    const char* name;
    std::vector<WheelStep> steps;
};

// Up, down and right bound, left not; right shares SPACE's digital. Pulses of 50 ms.
Profile WheelProfile() {
    Profile profile = DeskProfile();
    profile.wheel = {{WheelDirection::Up, 3}, {WheelDirection::Down, 4}, {WheelDirection::Right, 14}};
    // The cases expect a pause of the same length after each press, so waiting notches press every
    // 100 ms.
    profile.wheelPulseMs = 50;
    return profile;
}

class MapperWheel : public ::testing::TestWithParam<WheelCase> {};

TEST_P(MapperWheel, PulsesPerNotch) {
    const Profile profile = WheelProfile();
    Mapper mapper(profile);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const WheelStep& step = GetParam().steps[i];
        // An event step does not advance time, so a press listed for it must come from Apply
        // itself.
        if (step.event) {
            EXPECT_EQ(mapper.Apply(*step.event), step.sendNow) << "step " << i;
        } else {
            mapper.Advance(step.timeUs);
        }
        const Xbox360InputState state = mapper.State();
        std::vector<int> pressed;
        // Collected in rising order, so a case must list its digitals that way too, as in {3, 14}.
        for (int d = 0; d < kDigitalCount; ++d) {
            if (state.digital[d] != 0) pressed.push_back(d);
        }
        EXPECT_EQ(pressed, step.pressed) << "step " << i << " at " << step.timeUs << " us";
    }
}

// Three notches at 0, 10 and 20 ms play one after another: 3 is pressed from 0 to 50 ms, 100 to
// 150 and 200 to 250. Each part counts from the frame that saw the one before end: with the
// release seen at 58 ms, the next press waits until 108 and lasts until 158. Directions wait
// separately, so down presses while up is still pressed. A notch on a digital that a key already
// holds gives false, and the end of its pulse does not release the key.
const WheelCase kWheelCases[] = {
    {"NotchUpPressesAtOnce", {Wheel(1000, 1, true, {3})}},
    {"NotchDown", {Wheel(1000, -1, true, {4})}},
    {"PressLastsThePulse", {Wheel(1000, 1, true, {3}), At(50999, {3}), At(51000, {}), At(200000, {})}},
    {"NotchesInQuickSuccessionEachPressOnce",
     {Wheel(0, 1, true, {3}), Wheel(10000, 1, false, {3}), Wheel(20000, 1, false, {3}), At(50000, {}),
      At(99999, {}), At(100000, {3}), At(150000, {}), At(200000, {3}), At(250000, {}), At(400000, {})}},
    {"SeveralNotchesInOneEvent",
     {Wheel(0, -2, true, {4}), At(50000, {}), At(100000, {4}), At(150000, {}), At(200000, {})}},
    // A period seen late shortens neither the pause nor the next press.
    {"PulseAndPauseCountFromWhenSeen",
     {Wheel(0, 2, true, {3}), At(58000, {}), At(100000, {}), At(108000, {3}), At(157999, {3}), At(158000, {})}},
    {"NotchDuringThePauseWaitsForItsEnd",
     {Wheel(0, 1, true, {3}), At(50000, {}), Wheel(60000, 1, false, {}), At(99999, {}), At(100000, {3})}},
    {"NotchAfterThePausePressesAtOnce", {Wheel(0, 1, true, {3}), At(50000, {}), Wheel(100000, 1, true, {3})}},
    {"UpAndDownEachTheirOwn",
     {Wheel(0, 1, true, {3}), Wheel(20000, -1, true, {3, 4}), At(50000, {4}), At(70000, {})}},
    {"BothWheels", {Wheel(0, 1, true, {3}), HWheel(0, 1, true, {3, 14}), At(50000, {})}},
    {"NotchOnADigitalAlreadyHeld",
     {{0, Press("SPACE"), true, {14}}, HWheel(0, 1, false, {14}), At(50000, {14})}},
    {"UnboundDirection", {HWheel(0, -1, false, {}), At(50000, {}), At(100000, {})}},
    {"NoNotch", {Wheel(0, 0, false, {}), At(50000, {})}},
    {"HighResolutionTwinsIgnored",
     {{0, InputEvent{0, InputType::Relative, 11, 120}, false, {}},
      {0, InputEvent{0, InputType::Relative, 12, -120}, false, {}}, At(50000, {})}},
};

INSTANTIATE_TEST_SUITE_P(Notches, MapperWheel, ::testing::ValuesIn(kWheelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every number differs from the others and is exact in binary, so a mixed-up field shows and
// EXPECT_EQ can compare the floats.
MouseStick TunedMouse() {
    MouseStick mouse;
    mouse.stick = Stick::Right;
    mouse.deadZone = 1.5f;
    mouse.yScale = 0.75f;
    mouse.offset = 3.0f;
    mouse.offsetType = DEADZONE_PER_AXIS;
    mouse.exponent = 1.25f;
    mouse.sensitivity = 0.5f;
    mouse.smoothness = 2.0f;
    return mouse;
}

TEST(MapperMouse, NoMouseStickNoComputation) {
    const Profile profile = DeskProfile();
    Mapper mapper(profile);
    StickComputeArgs args{};
    EXPECT_FALSE(mapper.TakeMouseArgs(args));
}

// Takes a time, unlike Press or Axis, because the mapper works out the mouse's speed from the
// stamps.
InputEvent MoveAt(std::int64_t timeUs, std::uint16_t code, std::int32_t delta) {
    return {timeUs, InputType::Relative, code, delta};
}

// A 1000 Hz mouse moving by (x, y) each millisecond from fromUs on, up to toUs.
void Reports(Mapper& mapper, std::int64_t fromUs, std::int64_t toUs, std::int32_t x, std::int32_t y) {
    for (std::int64_t t = fromUs; t <= toUs; t += 1000) {
        if (x != 0) {
            // Movement does not ask to be sent at once; it shows in the next computed frame.
            EXPECT_FALSE(mapper.Apply(MoveAt(t, kRelX, x)));
        }
        if (y != 0) {
            EXPECT_FALSE(mapper.Apply(MoveAt(t, kRelY, y)));
        }
    }
}

// The movement of 4 ms at the mouse's speed, whatever the time between two
// computations; the profile's parameters, smoothing scaled to that time.
TEST(MapperMouse, ArgumentsAtTheReference) {
    Profile profile = DeskProfile();
    profile.mouse = TunedMouse();
    Mapper mapper(profile);
    struct Frame {
        std::int64_t atUs;
        float deltaX;
        float deltaY;  // mouse y grows downward, the stick's up is positive
        float smoothness;
    };
    // Reports of 3 and -4 counts per ms give 3 * 4 = 12 and, with the sign turned, 4 * 4 = 16,
    // however far apart the frames are. Smoothness is the profile's 2 times 4 ms over the time
    // since the last computation: 2 ms gives 4, 8 ms gives 1. With no time passed the result is
    // 160, as if 50 us had gone by.
    const Frame frames[] = {
        {12000, 12.0f, 16.0f, 2.0f},  // the first computation counts as one of 4 ms
        {14000, 12.0f, 16.0f, 4.0f},  // 2 ms later: each call smooths half as far
        {22000, 12.0f, 16.0f, 1.0f},
        {22000, 12.0f, 16.0f, 160.0f},  // at once again: hardly at all, never a division by zero
    };
    Reports(mapper, 1000, 30000, 3, -4);
    StickComputeArgs first{};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        mapper.Advance(frames[i].atUs);
        StickComputeArgs args{};
        ASSERT_TRUE(mapper.TakeMouseArgs(args));
        // The first frame's pointers are kept for comparison, as smoothing carries on only if each
        // call gets the same history.
        if (i == 0) first = args;
        EXPECT_FLOAT_EQ(args.deltaX, frames[i].deltaX) << "frame " << i;
        EXPECT_FLOAT_EQ(args.deltaY, frames[i].deltaY) << "frame " << i;
        EXPECT_FLOAT_EQ(args.smoothness, frames[i].smoothness) << "frame " << i;
        EXPECT_EQ(args.deadZone, 1.5f);
        EXPECT_EQ(args.yScale, 0.75f);
        EXPECT_EQ(args.deadZoneOffset, 3.0f);
        EXPECT_EQ(args.deadZoneType, DEADZONE_PER_AXIS);
        EXPECT_EQ(args.exponent, 1.25f);
        EXPECT_EQ(args.sensitivity, 0.5f);
        // One history pair and one output pair for the whole run.
        ASSERT_NE(args.historyX, nullptr);
        ASSERT_NE(args.outX, nullptr);
        EXPECT_EQ(args.historyX, first.historyX);
        EXPECT_EQ(args.historyY, first.historyY);
        EXPECT_EQ(args.outX, first.outX);
        EXPECT_EQ(args.outY, first.outY);
        EXPECT_NE(args.historyX, args.historyY);
        EXPECT_NE(args.outX, args.outY);
    }
}

TEST(MapperMouse, MovementOtherThanXAndYIsNoSpeed) {
    Profile profile = DeskProfile();
    profile.mouse = TunedMouse();
    Mapper mapper(profile);
    for (std::int64_t t = 1000; t <= 12000; t += 1000) mapper.Apply(MoveAt(t, kRelWheel, 0));
    // Code 11 is the wheel's high-resolution twin; counted as movement, its 120 each ms would be a
    // fast turn.
    for (std::int64_t t = 1000; t <= 12000; t += 1000) mapper.Apply(MoveAt(t, 11, 120));
    mapper.Advance(12000);
    StickComputeArgs args{};
    ASSERT_TRUE(mapper.TakeMouseArgs(args));
    EXPECT_EQ(args.deltaX, 0.0f);
    EXPECT_EQ(args.deltaY, 0.0f);
}

TEST(MapperMouse, InvertedYPassesMovementAsItIs) {
    Profile profile = DeskProfile();
    profile.mouse = TunedMouse();
    profile.mouse->invertY = true;
    Mapper mapper(profile);
    Reports(mapper, 1000, 12000, 0, 1);
    mapper.Advance(12000);
    StickComputeArgs args{};
    ASSERT_TRUE(mapper.TakeMouseArgs(args));
    EXPECT_FLOAT_EQ(args.deltaY, 4.0f);
}

// The computation's result lands on the profile's stick, beside the keys'.
TEST(MapperMouse, ResultOnItsStickAddedToKeys) {
    Profile profile = DeskProfile();
    profile.mouse = MouseStick{};
    profile.mouse->stick = Stick::Right;
    Mapper mapper(profile);
    mapper.Apply(Press("UP"));
    // The default settings leave the movement as it is, so 15 counts per ms over 4 ms give 60 on
    // axis 2. On axis 3 the key's push brings the sum to 140, which is held at 127.
    Reports(mapper, 1000, 8000, 15, -20);
    mapper.Advance(8000);
    StickComputeArgs args{};
    ASSERT_TRUE(mapper.TakeMouseArgs(args));
    ASSERT_EQ(ZAVComputeStickValues(args), STATUS_OK);
    const Xbox360InputState state = mapper.State();
    EXPECT_EQ(state.axis[0], 0);
    EXPECT_EQ(state.axis[1], 0);
    EXPECT_EQ(state.axis[2], 60);
    EXPECT_EQ(state.axis[3], 127);  // 80 up from the mouse, 60 from the key
}

// A mouse that stops: smoothing carries the stick back, and it ends exactly
// at centre, whichever way the offset is added.
TEST(MapperMouse, StoppedMouseReturnsToCentre) {
    for (const std::int32_t offsetType : {DEADZONE_RADIAL, DEADZONE_PER_AXIS}) {
        SCOPED_TRACE(offsetType);
        Profile profile = DeskProfile();
        profile.mouse = MouseStick{};
        profile.mouse->smoothness = 1.0f;
        profile.mouse->offset = 10.0f;
        profile.mouse->offsetType = offsetType;
        Mapper mapper(profile);
        StickComputeArgs args{};
        // The last report is at 40 ms, so the frames up to then bring the stick out and the later
        // ones get no new movement.
        Reports(mapper, 1000, 40000, 10, 0);
        std::int64_t now = 0;
        for (; now <= 40000; now += 4000) {
            mapper.Advance(now);
            ASSERT_TRUE(mapper.TakeMouseArgs(args));
            ASSERT_EQ(ZAVComputeStickValues(args), STATUS_OK);
        }
        int previous = mapper.State().axis[2];
        EXPECT_GT(previous, 40);
        int periods = 0;
        // now carries on from 44 ms, so no frame repeats a time. The limit of 1000 frames turns a
        // stick that never reaches centre into a failure below instead of an endless loop.
        for (; mapper.State().axis[2] != 0 && periods < 1000; now += 4000) {
            mapper.Advance(now);
            ASSERT_TRUE(mapper.TakeMouseArgs(args));
            ASSERT_EQ(ZAVComputeStickValues(args), STATUS_OK);
            EXPECT_LE(mapper.State().axis[2], previous);
            previous = mapper.State().axis[2];
            ++periods;
        }
        EXPECT_GT(periods, 3);
        // Exactly 0, though the offset is 10: an offset still added to a tiny remainder would
        // leave the stick near 10.
        EXPECT_EQ(mapper.State().axis[2], 0);
        EXPECT_EQ(mapper.State().axis[3], 0);
    }
}

// While the offset is tuned the stick stands exactly at it, moving or not.
TEST(MapperMouse, HeldAtTheOffset) {
    Profile profile = DeskProfile();
    profile.mouse = MouseStick{};
    profile.mouse->offset = 11.6f;
    Mapper mapper(profile);
    mapper.Apply(Press("UP"));
    // From here on State gives the offset in place of the mouse's result, while the computation
    // below runs on as usual.
    mapper.HoldAtOffset(true);
    Reports(mapper, 1000, 8000, 30, -30);
    mapper.Advance(8000);
    StickComputeArgs args{};
    ASSERT_TRUE(mapper.TakeMouseArgs(args));
    ASSERT_EQ(ZAVComputeStickValues(args), STATUS_OK);
    EXPECT_EQ(mapper.State().axis[2], 12);
    EXPECT_EQ(mapper.State().axis[3], 60);  // the key's push stays
    // The mapper reads the profile it was given, not a copy, so tuning acts without a new frame,
    // and the profile must outlive the mapper. An offset of 500 is held at the stick's limit.
    profile.mouse->offset = 500.0f;
    EXPECT_EQ(mapper.State().axis[2], 127);
    mapper.HoldAtOffset(false);
    // No new computation is needed: the result from 8 ms was kept, and its push up adds to the
    // key's 60.
    EXPECT_GT(mapper.State().axis[3], 60);  // the mouse again
}

TEST(MapperReset, ReleasesAndCentresEverything) {
    Profile profile = WheelProfile();
    profile.mouse = MouseStick{};
    profile.mouse->smoothness = 1.0f;
    Mapper mapper(profile);
    mapper.Apply(Press("SPACE"));
    mapper.Apply(Press("W"));
    mapper.Apply(Axis("PAD_RZ", kAxisFull));
    Reports(mapper, 1000, 8000, 500, 0);
    mapper.Advance(8000);
    StickComputeArgs args{};
    ASSERT_TRUE(mapper.TakeMouseArgs(args));
    ASSERT_EQ(ZAVComputeStickValues(args), STATUS_OK);
    mapper.HoldAtOffset(true);
    // One notch presses 3 and two are left waiting.
    mapper.Apply({8000, InputType::Relative, kRelWheel, 3});

    mapper.Reset();
    const Xbox360InputState neutral{};
    const Xbox360InputState state = mapper.State();
    // Comparing the bytes covers the whole state, not just the inputs used above.
    EXPECT_EQ(std::memcmp(&state, &neutral, sizeof state), 0);
    // The reset also forgets the speed, the smoothing's history and the time of the last
    // computation. Had that time stayed at 8 ms, this frame 1 ms later would get a smoothness of 4
    // instead of 1.
    mapper.Advance(9000);
    ASSERT_TRUE(mapper.TakeMouseArgs(args));
    EXPECT_EQ(args.deltaX, 0.0f);
    EXPECT_EQ(*args.historyX, 0.0f);
    EXPECT_EQ(args.smoothness, 1.0f);  // no time since a computation before the reset
    // No notch is left to play.
    mapper.Advance(1'000'000);
    EXPECT_EQ(mapper.State().digital[3], 0);
    // Keys held through the reset count again only when pressed again.
    EXPECT_TRUE(mapper.Apply(Press("SPACE")));
}

}  // namespace
}  // namespace zav::padmap
