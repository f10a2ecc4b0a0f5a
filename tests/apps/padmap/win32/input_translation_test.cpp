// Windows' keyboard, mouse and XInput reports as evdev events: the tables
// and the state kept between reports.
#include "win32/input_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zav::padmap::win32 {
namespace {

// "key W 1", "rel WHEEL -1", "abs PAD_Y 32767".
std::vector<std::string> Lines(const std::vector<InputEvent>& events) {
    // Events become text so that a failed comparison shows names and values. The time is not in
    // it; a test that cares checks timeUs itself.
    std::vector<std::string> lines;
    for (const InputEvent& event : events) {
        lines.push_back(std::string(InputTypeName(event.type)) + " " + InputName(event.type, event.code) + " " +
                        std::to_string(event.value));
    }
    return lines;
}

using Texts = std::vector<std::string>;

TEST(ScanCodes, OneTo88AreTheEvdevCodes) {
    for (std::uint16_t code = 1; code <= 88; ++code) {
        // 0x54 is 84, inside the range, but it gives SYSRQ (99) and would fail the equality.
        if (code == 0x54) continue;  // Alt+Print Screen, below
        EXPECT_EQ(KeyCodeOfScanCode(code, false, false), code) << code;
    }
}

// A make code means little without its prefix: 0x1D is the right Ctrl after E0 and Pause after E1.
struct ScanCase {
    std::uint16_t makeCode;
    bool e0;
    bool e1;
    const char* key;  // its name, or "" for none
};

// Names starting with "#" are evdev codes InputName has no name for, printed as their number: F13
// is #183.
TEST(ScanCodes, PrefixedAndHighKeys) {
    const ScanCase cases[] = {
        {0x1C, true, false, "KPENTER"},   {0x1D, true, false, "RIGHTCTRL"}, {0x35, true, false, "KPSLASH"},
        {0x37, true, false, "SYSRQ"},     {0x38, true, false, "RIGHTALT"},  {0x47, true, false, "HOME"},
        {0x48, true, false, "UP"},        {0x49, true, false, "PAGEUP"},    {0x4B, true, false, "LEFT"},
        {0x4D, true, false, "RIGHT"},     {0x4F, true, false, "END"},       {0x50, true, false, "DOWN"},
        {0x51, true, false, "PAGEDOWN"},  {0x52, true, false, "INSERT"},    {0x53, true, false, "DELETE"},
        {0x5B, true, false, "LEFTMETA"},  {0x5C, true, false, "RIGHTMETA"}, {0x5D, true, false, "COMPOSE"},
        {0x46, true, false, "PAUSE"},     // Ctrl+Break
        {0x45, true, false, "NUMLOCK"},
        {0x1D, false, true, "PAUSE"},     // E1 1D 45
        {0x54, false, false, "SYSRQ"},    // Alt+Print Screen
        {0x57, false, false, "F11"},      {0x58, false, false, "F12"},
        {0x64, false, false, "#183"},     // F13
        {0x76, false, false, "#194"},     // F24
        {0x30, true, false, "#115"},      // volume up
        // No key: nothing, fake shifts around the grey keys, unknown codes.
        {0x00, false, false, ""},         {0x2A, true, false, ""},          {0x36, true, false, ""},
        {0x45, false, true, ""},          {0x7F, false, false, ""},         {0x01, true, false, ""},
    };
    for (const ScanCase& c : cases) {
        const std::uint16_t code = KeyCodeOfScanCode(c.makeCode, c.e0, c.e1);
        // 0 is the answer for no key. It becomes the empty name here, before InputName is asked
        // about a code that is no key.
        const std::string name = code == 0 ? "" : InputName(InputType::Key, code);
        EXPECT_EQ(name, c.key) << std::hex << c.makeCode << (c.e0 ? " E0" : "") << (c.e1 ? " E1" : "");
    }
}

// One state runs through the whole list, since a key's value depends on what came before: 1 when
// it was up, 2 when it was already held, 0 on release. A release of a key not held gives nothing.
// The fourteen reports therefore make eight events.
TEST(TranslateKey, PressRepeatReleaseAndWhatIsDropped) {
    KeyboardMouseState state;
    std::vector<InputEvent> events;
    const RawKey keys[] = {
        {0x11, 0, 'W'},
        {0x11, 0, 'W'},                            // held: a repeat
        {0x11, kRawKeyBreak, 'W'},
        {0x11, kRawKeyBreak, 'W'},                 // not held: nothing
        {0x1E, kRawKeyBreak, 'A'},                 // released, never seen pressed: nothing
        {0x1D, kRawKeyE1, kVirtualKeyPause},       // Pause ...
        {0x45, 0, kFakeVirtualKey},                // ... and its second half, which is no Num Lock
        {0x1D, kRawKeyE1 | kRawKeyBreak, kVirtualKeyPause},
        {0x2A, kRawKeyE0, kFakeVirtualKey},        // Print Screen's fake shift
        {0x37, kRawKeyE0, 0x2C},
        {0x48, kRawKeyE0, 0x26},                   // Up, not keypad 8
        {0x48, 0, 0x68},
        {'d', 0, kVirtualKeyPacket},               // typed text: its character is no scan code (F13)
        {'d', kRawKeyBreak, kVirtualKeyPacket},
    };
    for (const RawKey& key : keys) TranslateKey(key, 7, state, events);
    EXPECT_EQ(Lines(events), (Texts{"key W 1", "key W 2", "key W 0", "key PAUSE 1", "key PAUSE 0", "key SYSRQ 1",
                                     "key UP 1", "key KP8 1"}));
    EXPECT_EQ(events.front().timeUs, 7);

    // Print Screen, Up and keypad 8 are still down here. ReleaseAll gives them in the order of
    // their evdev codes, 72, 99 and 103, not in the order they were pressed, and leaves nothing
    // held.
    events.clear();
    ReleaseAll(9, state, events);
    EXPECT_EQ(Lines(events), (Texts{"key KP8 0", "key SYSRQ 0", "key UP 0"}));
    EXPECT_TRUE(state.held.none());
}

struct HookCase {
    std::uint32_t virtualKey;
    std::uint32_t scanCode;
    std::uint32_t flags;
    const char* line;  // what TranslateKey makes of it from nothing held
};

// The hook reports Pause and Num Lock the other way round from Raw Input.
TEST(TranslateKey, HookKeysAsRawInputReportsThem) {
    // Pause and Num Lock both arrive from the hook with scan code 0x45, so the scan code alone
    // cannot tell them apart. Taken as it stands, Pause would come out as Num Lock (69).
    const HookCase cases[] = {
        {'A', 0x1E, 0, "key A 1"},
        {0xA3, 0x1D, kHookKeyExtended, "key RIGHTCTRL 1"},
        {0x25, 0x4B, kHookKeyExtended, "key LEFT 1"},
        {kVirtualKeyPause, 0x45, 0, "key PAUSE 1"},
        {kVirtualKeyNumLock, 0x45, kHookKeyExtended, "key NUMLOCK 1"},
        {0x5B, 0x5B, kHookKeyExtended, "key LEFTMETA 1"},
    };
    for (const HookCase& c : cases) {
        KeyboardMouseState state;
        std::vector<InputEvent> events;
        TranslateKey(RawKeyOfHook(c.virtualKey, c.scanCode, c.flags), 0, state, events);
        // The release goes through the same state as the press; from an empty one it would be
        // dropped as a key not held.
        TranslateKey(RawKeyOfHook(c.virtualKey, c.scanCode, c.flags | kHookKeyUp), 0, state, events);
        // Swaps the closing "1" for "0": "key A 1" becomes "key A 0".
        const std::string released = std::string(c.line).substr(0, std::string(c.line).size() - 1) + "0";
        EXPECT_EQ(Lines(events), (Texts{c.line, released})) << c.virtualKey;
    }
}

TEST(TranslateMouse, ButtonsMovementAndAbsoluteReports) {
    KeyboardMouseState state;
    std::vector<InputEvent> events;
    // The fields are flags, button flags, wheel data, x and y. Within a report movement comes
    // first, then the buttons in a fixed order, each press before its release: the fourth report
    // gives "rel X 1", the left release, then the right button's whole click. A zero movement
    // gives no event, and neither does the last report, whose left button is already up.
    const RawMouse reports[] = {
        {0, 0, 0, 4, -2},
        {0, kMouseLeftDown | kMouseButton4Down, 0, 0, 0},
        {0, kMouseLeftDown, 0, 0, 0},  // a mouse does not repeat
        {0, kMouseLeftUp | kMouseRightDown | kMouseRightUp, 0, 1, 0},
        {0, kMouseMiddleDown | kMouseButton5Down, 0, 0, 0},
        {0, kMouseButton4Up | kMouseButton5Up | kMouseMiddleUp, 0, 0, 0},
        {kMouseMoveAbsolute, kMouseLeftUp, 0, 30000, 30000},  // positions are no movement
    };
    for (const RawMouse& report : reports) TranslateMouse(report, 0, true, state, events);
    EXPECT_EQ(Lines(events), (Texts{"rel X 4", "rel Y -2", "key MOUSE_LEFT 1", "key MOUSE_SIDE 1", "rel X 1",
                                     "key MOUSE_LEFT 0", "key MOUSE_RIGHT 1", "key MOUSE_RIGHT 0",
                                     "key MOUSE_MIDDLE 1", "key MOUSE_EXTRA 1", "key MOUSE_MIDDLE 0",
                                     "key MOUSE_SIDE 0", "key MOUSE_EXTRA 0"}));

    // Movement only: buttons and wheels are the hook's while held.
    events.clear();
    // With false for buttons and wheels, the left press and the full notch in this report are
    // ignored; taking them here as well as from the hook would count them twice.
    TranslateMouse({0, kMouseLeftDown | kMouseWheel, kWheelDelta, -1, 0}, 0, false, state, events);
    EXPECT_EQ(Lines(events), (Texts{"rel X -1"}));
}

struct WheelCase {
    std::uint16_t flag;
    std::vector<std::int16_t> deltas;
    Texts lines;
};

// Whole notches, as evdev's REL_WHEEL; finer wheels add up to them.
TEST(TranslateMouse, WheelsInNotches) {
    // The rest short of a notch is carried on, also across a change of direction. 100, -100, -100,
    // -40 add up to 0, -100 and then -140, which is one notch back. Starting afresh at the turn
    // would give two. Several notches in one report stay one event: -360 is a single -3.
    const WheelCase cases[] = {
        {kMouseWheel, {120}, {"rel WHEEL 1"}},
        {kMouseWheel, {-240}, {"rel WHEEL -2"}},
        {kMouseWheel, {40, 40, 40}, {"rel WHEEL 1"}},
        {kMouseWheel, {100, -100, -100, -40}, {"rel WHEEL -1"}},
        {kMouseWheel, {119}, {}},
        {kMouseHorizontalWheel, {120, -360}, {"rel HWHEEL 1", "rel HWHEEL -3"}},
    };
    for (const WheelCase& c : cases) {
        // A fresh state for each case, or the 119 left over from one would complete a notch in the
        // next.
        KeyboardMouseState state;
        std::vector<InputEvent> events;
        for (const std::int16_t delta : c.deltas) TranslateMouse({0, c.flag, delta, 0, 0}, 0, true, state, events);
        EXPECT_EQ(Lines(events), c.lines) << c.deltas.front();
    }
}

// The high word of mouseData holds the wheel's signed turn or which extra button it was. 0xFF88
// read as a signed 16-bit number is -120, and 1 and 2 mean buttons 4 and 5.
struct HookMouseCase {
    std::uint32_t message;
    std::uint32_t mouseData;
    std::uint16_t buttonFlags;
    std::int16_t buttonData;
};

TEST(TranslateMouse, HookMessagesAsRawInputReportsThem) {
    const HookMouseCase cases[] = {
        {kMessageLeftDown, 0, kMouseLeftDown, 0},
        {kMessageLeftUp, 0, kMouseLeftUp, 0},
        {kMessageRightDown, 0, kMouseRightDown, 0},
        {kMessageRightUp, 0, kMouseRightUp, 0},
        {kMessageMiddleDown, 0, kMouseMiddleDown, 0},
        {kMessageMiddleUp, 0, kMouseMiddleUp, 0},
        {kMessageExtraDown, 1u << 16, kMouseButton4Down, 0},
        {kMessageExtraUp, 2u << 16, kMouseButton5Up, 0},
        {kMessageWheel, 0xFF88u << 16, kMouseWheel, -120},
        {kMessageHorizontalWheel, 240u << 16, kMouseHorizontalWheel, 240},
        {0x0200, 0, 0, 0},  // a move: the hook lets it pass
    };
    for (const HookMouseCase& c : cases) {
        const RawMouse mouse = RawMouseOfHook(c.message, c.mouseData);
        EXPECT_EQ(mouse.buttonFlags, c.buttonFlags) << std::hex << c.message;
        EXPECT_EQ(mouse.buttonData, c.buttonData) << std::hex << c.message;
        // A hook message never carries movement here, so translating it cannot move the pointer a
        // second time beside Raw Input's own report.
        EXPECT_EQ(mouse.lastX, 0);
        EXPECT_EQ(mouse.lastY, 0);
    }
}

struct PadCase {
    const char* what;
    PadState before;
    PadState now;
    Texts lines;
};

// Buttons as Linux's xpad names them, y growing downward, triggers from 0.
// Each button's change on its own, as the hooks see them one by one.
TEST(TranslateMouse, ButtonChangesOfARawReport) {
    // A click that fits in one report has both flags set and must come apart as press, then
    // release. The wheel's flag is no button and adds no change.
    const struct {
        std::uint16_t flags;
        Texts changes;
    } cases[] = {
        {0, {}},
        {kMouseWheel, {}},
        {kMouseLeftDown | kMouseLeftUp, {"key MOUSE_LEFT 1", "key MOUSE_LEFT 0"}},
        {kMouseRightUp | kMouseButton5Down | kMouseWheel, {"key MOUSE_RIGHT 0", "key MOUSE_EXTRA 1"}},
        {kMouseMiddleDown | kMouseButton4Up, {"key MOUSE_MIDDLE 1", "key MOUSE_SIDE 0"}},
    };
    for (const auto& c : cases) {
        Texts changes;
        for (const ButtonChange& change : ButtonChangesOfRawMouse(c.flags)) {
            // Each change carries its button's flag, and whether that is one of the five down
            // flags tells a press from a release.
            const bool down = (change.buttonFlags & (kMouseLeftDown | kMouseRightDown | kMouseMiddleDown |
                                                     kMouseButton4Down | kMouseButton5Down)) != 0;
            changes.push_back("key " + InputName(InputType::Key, change.code) + (down ? " 1" : " 0"));
        }
        EXPECT_EQ(changes, c.changes) << c.flags;
    }
}

// TranslatePad keeps no state: it compares two pad states and reports only what differs, buttons
// before axes. Each case is one such step.
TEST(TranslatePad, ChangesAsEvdevReportsThem) {
    PadState full;
    full.buttons = kPadA | kPadX | kPadLeftShoulder | kPadBack | kPadRightThumb;
    full.leftTrigger = 255;
    // The lowest value a stick can have, one further from 0 than the highest. It has to come out
    // as -32767, as the evdev range here is the same both ways.
    full.thumbLX = -32768;
    full.thumbLY = 32767;
    // Turning y around makes this positive, and 32768 does not fit in 16 bits; the expected value
    // is 32767.
    full.thumbRY = -32768;
    PadState dpad;
    dpad.buttons = kPadDpadUp | kPadDpadLeft;
    // The smallest step must not be lost in scaling. A trigger's 0 to 255 is stretched to 0 to
    // 32767, so 1 becomes 128 (32767 / 255 is about 128.5, cut down), and a stick's 1 upward
    // becomes -1.
    PadState small;
    small.thumbLY = 1;
    small.rightTrigger = 1;
    // Releasing gives each changed axis a 0 of its own, since evdev readers keep an axis's last
    // value until told otherwise. The d-pad is reported twice, as buttons and as hat axes, with up
    // and left negative.
    const PadCase cases[] = {
        {"nothing changed", {}, {}, {}},
        {"pressed and pushed",
         {},
         full,
         {"key PAD_SOUTH 1", "key PAD_NORTH 1", "key PAD_TL 1", "key PAD_SELECT 1", "key PAD_THUMBR 1",
          "abs PAD_X -32767", "abs PAD_Y -32767", "abs PAD_Z 32767", "abs PAD_RY 32767"}},
        {"released and centred",
         full,
         {},
         {"key PAD_SOUTH 0", "key PAD_NORTH 0", "key PAD_TL 0", "key PAD_SELECT 0", "key PAD_THUMBR 0",
          "abs PAD_X 0", "abs PAD_Y 0", "abs PAD_Z 0", "abs PAD_RY 0"}},
        {"d-pad as buttons and hat",
         {},
         dpad,
         {"key PAD_DPAD_UP 1", "key PAD_DPAD_LEFT 1", "abs PAD_HAT0X -32767", "abs PAD_HAT0Y -32767"}},
        {"the smallest moves", {}, small, {"abs PAD_Y -1", "abs PAD_RZ 128"}},
        {"B Y RB START LT-thumb",
         {},
         {kPadB | kPadY | kPadRightShoulder | kPadStart | kPadLeftThumb, 0, 0, 0, 0, 0, 0},
         {"key PAD_EAST 1", "key PAD_WEST 1", "key PAD_TR 1", "key PAD_START 1", "key PAD_THUMBL 1"}},
    };
    for (const PadCase& c : cases) {
        std::vector<InputEvent> events;
        TranslatePad(c.before, c.now, 3, events);
        EXPECT_EQ(Lines(events), c.lines) << c.what;
    }
}

}  // namespace
}  // namespace zav::padmap::win32
