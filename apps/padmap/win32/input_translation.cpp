#include "win32/input_translation.h"

#include "axis_scale.h"
#include "hat_buttons.h"

namespace zav::padmap::win32 {
namespace {

// Scan codes 1 to 88 (0x58) are the evdev key codes already.
constexpr std::uint16_t kLastPlainCode = 0x58;

struct CodePair {
    std::uint16_t scanCode;
    std::uint16_t keyCode;
};

// Keys beyond 0x58 without a prefix.
constexpr CodePair kPlainKeys[] = {
    {0x54, 99},   // Alt+Print Screen: SYSRQ
    {0x59, 117},  // KPEQUAL
    {0x64, 183}, {0x65, 184}, {0x66, 185}, {0x67, 186}, {0x68, 187}, {0x69, 188},  // F13..F18
    {0x6A, 189}, {0x6B, 190}, {0x6C, 191}, {0x6D, 192}, {0x6E, 193}, {0x76, 194},  // F19..F24
    {0x70, 93},   // KATAKANAHIRAGANA
    {0x73, 89},   // RO
    {0x79, 92},   // HENKAN
    {0x7B, 94},   // MUHENKAN
    {0x7D, 124},  // YEN
    {0x7E, 95},   // KPJPCOMMA
};

// Keys with the E0 prefix. E0 2A and E0 36 (the shifts Print Screen and
// the grey keys fake around themselves) have no entry, so they are dropped.
constexpr CodePair kE0Keys[] = {
    {0x10, 165},  // PREVIOUSSONG
    {0x19, 163},  // NEXTSONG
    {0x1C, 96},   // KPENTER
    {0x1D, 97},   // RIGHTCTRL
    {0x20, 113},  // MUTE
    {0x21, 140},  // CALC
    {0x22, 164},  // PLAYPAUSE
    {0x24, 166},  // STOPCD
    {0x2E, 114},  // VOLUMEDOWN
    {0x30, 115},  // VOLUMEUP
    {0x32, 172},  // HOMEPAGE
    {0x35, 98},   // KPSLASH
    {0x37, 99},   // Print Screen: SYSRQ
    {0x38, 100},  // RIGHTALT
    {0x45, 69},   // NUMLOCK, as some keyboards report it
    {0x46, 119},  // Ctrl+Break: PAUSE
    {0x47, 102},  // HOME
    {0x48, 103},  // UP
    {0x49, 104},  // PAGEUP
    {0x4B, 105},  // LEFT
    {0x4D, 106},  // RIGHT
    {0x4F, 107},  // END
    {0x50, 108},  // DOWN
    {0x51, 109},  // PAGEDOWN
    {0x52, 110},  // INSERT
    {0x53, 111},  // DELETE
    {0x5B, 125},  // LEFTMETA
    {0x5C, 126},  // RIGHTMETA
    {0x5D, 127},  // COMPOSE (the menu key)
    {0x5E, 116},  // POWER
    {0x5F, 142},  // SLEEP
    {0x63, 143},  // WAKEUP
    {0x65, 217},  // SEARCH
    {0x66, 156},  // BOOKMARKS
    {0x67, 173},  // REFRESH
    {0x68, 128},  // STOP
    {0x69, 159},  // FORWARD
    {0x6A, 158},  // BACK
    {0x6B, 157},  // COMPUTER
    {0x6C, 155},  // MAIL
    {0x6D, 226},  // MEDIA
};

// E1 1D 45 is Pause; Raw Input reports it as 1D with E1, then 45 as a fake key.
constexpr std::uint16_t kPauseE1Code = 0x1D;
constexpr std::uint16_t kKeyPause = 119;

template <std::size_t N>
std::uint16_t Find(const CodePair (&table)[N], std::uint16_t scanCode) {
    for (const CodePair& pair : table) {
        if (pair.scanCode == scanCode) return pair.keyCode;
    }
    return 0;
}

// evdev's mouse buttons.
constexpr std::uint16_t kButtonLeft = 0x110;
constexpr std::uint16_t kButtonRight = 0x111;
constexpr std::uint16_t kButtonMiddle = 0x112;
constexpr std::uint16_t kButtonSide = 0x113;
constexpr std::uint16_t kButtonExtra = 0x114;

struct MouseButton {
    std::uint16_t down;
    std::uint16_t up;
    std::uint16_t code;
};

constexpr MouseButton kMouseButtons[] = {
    {kMouseLeftDown, kMouseLeftUp, kButtonLeft},
    {kMouseRightDown, kMouseRightUp, kButtonRight},
    {kMouseMiddleDown, kMouseMiddleUp, kButtonMiddle},
    {kMouseButton4Down, kMouseButton4Up, kButtonSide},
    {kMouseButton5Down, kMouseButton5Up, kButtonExtra},
};

// Controller buttons as Linux's xpad driver reports an Xbox 360 pad's, so
// that a profile and a recording mean the same on both platforms (xpad's X
// is BTN_X, which evdev also calls BTN_NORTH).
struct PadButton {
    std::uint16_t mask;
    std::uint16_t code;
};

constexpr PadButton kPadButtons[] = {
    {kPadA, 0x130},            // BTN_SOUTH
    {kPadB, 0x131},            // BTN_EAST
    {kPadX, 0x133},            // BTN_X
    {kPadY, 0x134},            // BTN_Y
    {kPadLeftShoulder, 0x136}, // BTN_TL
    {kPadRightShoulder, 0x137},
    {kPadBack, 0x13A},         // BTN_SELECT
    {kPadStart, 0x13B},
    {kPadLeftThumb, 0x13D},    // BTN_THUMBL
    {kPadRightThumb, 0x13E},
    {kPadDpadUp, kDpadUp},
    {kPadDpadDown, kDpadDown},
    {kPadDpadLeft, kDpadLeft},
    {kPadDpadRight, kDpadRight},
};

constexpr std::uint16_t kAbsX = 0x00;
constexpr std::uint16_t kAbsY = 0x01;
constexpr std::uint16_t kAbsZ = 0x02;
constexpr std::uint16_t kAbsRx = 0x03;
constexpr std::uint16_t kAbsRy = 0x04;
constexpr std::uint16_t kAbsRz = 0x05;

void Press(std::uint16_t code, bool down, std::int64_t timeUs, KeyboardMouseState& state,
           std::vector<InputEvent>& events) {
    if (down) {
        events.push_back({timeUs, InputType::Key, code, state.held[code] ? 2 : kPressed});
        state.held[code] = true;
    } else if (state.held[code]) {
        events.push_back({timeUs, InputType::Key, code, kReleased});
        state.held[code] = false;
    }
}

// Whole notches out of the wheel's movement; the rest waits for more.
void Wheel(std::uint16_t code, std::int32_t delta, std::int64_t timeUs, std::int32_t& rest,
           std::vector<InputEvent>& events) {
    rest += delta;
    const std::int32_t notches = rest / kWheelDelta;
    rest -= notches * kWheelDelta;
    if (notches != 0) events.push_back({timeUs, InputType::Relative, code, notches});
}

std::int32_t Stick(std::int16_t value) {
    return ScaledAxis(value, -32768, 32767, false);
}

// evdev pads report y growing downward; xpad flips XInput's bits.
std::int32_t StickY(std::int16_t value) {
    return Stick(static_cast<std::int16_t>(~value));
}

std::int32_t Trigger(std::uint8_t value) {
    return ScaledAxis(value, 0, 255, true);
}

std::int32_t Hat(std::uint16_t buttons, std::uint16_t negative, std::uint16_t positive) {
    const int direction = ((buttons & positive) != 0 ? 1 : 0) - ((buttons & negative) != 0 ? 1 : 0);
    return ScaledAxis(direction, -1, 1, false);
}

}  // namespace

std::uint16_t KeyCodeOfScanCode(std::uint16_t makeCode, bool e0, bool e1) {
    if (e1) return makeCode == kPauseE1Code ? kKeyPause : 0;
    if (e0) return Find(kE0Keys, makeCode);
    if (makeCode == 0) return 0;
    if (const std::uint16_t code = Find(kPlainKeys, makeCode); code != 0) return code;
    return makeCode <= kLastPlainCode ? makeCode : 0;
}

RawKey RawKeyOfHook(std::uint32_t virtualKey, std::uint32_t scanCode, std::uint32_t hookFlags) {
    RawKey key;
    key.virtualKey = static_cast<std::uint16_t>(virtualKey);
    key.makeCode = static_cast<std::uint16_t>(scanCode);
    if ((hookFlags & kHookKeyExtended) != 0) key.flags |= kRawKeyE0;
    if (virtualKey == kVirtualKeyPause) {
        key.makeCode = kPauseE1Code;
        key.flags = kRawKeyE1;
    } else if (virtualKey == kVirtualKeyNumLock) {
        key.flags = 0;
    }
    if ((hookFlags & kHookKeyUp) != 0) key.flags |= kRawKeyBreak;
    return key;
}

RawMouse RawMouseOfHook(std::uint32_t message, std::uint32_t mouseData) {
    const auto high = static_cast<std::uint16_t>(mouseData >> 16);
    const bool first = high == kExtraButton1;
    RawMouse mouse;
    switch (message) {
    case kMessageLeftDown: mouse.buttonFlags = kMouseLeftDown; break;
    case kMessageLeftUp: mouse.buttonFlags = kMouseLeftUp; break;
    case kMessageRightDown: mouse.buttonFlags = kMouseRightDown; break;
    case kMessageRightUp: mouse.buttonFlags = kMouseRightUp; break;
    case kMessageMiddleDown: mouse.buttonFlags = kMouseMiddleDown; break;
    case kMessageMiddleUp: mouse.buttonFlags = kMouseMiddleUp; break;
    case kMessageExtraDown: mouse.buttonFlags = first ? kMouseButton4Down : kMouseButton5Down; break;
    case kMessageExtraUp: mouse.buttonFlags = first ? kMouseButton4Up : kMouseButton5Up; break;
    case kMessageWheel:
    case kMessageHorizontalWheel:
        mouse.buttonFlags = message == kMessageWheel ? kMouseWheel : kMouseHorizontalWheel;
        mouse.buttonData = static_cast<std::int16_t>(high);
        break;
    default: break;
    }
    return mouse;
}

void TranslateKey(const RawKey& key, std::int64_t timeUs, KeyboardMouseState& state, std::vector<InputEvent>& events) {
    if (key.virtualKey == kFakeVirtualKey || key.virtualKey == kVirtualKeyPacket) return;
    const std::uint16_t code =
        KeyCodeOfScanCode(key.makeCode, (key.flags & kRawKeyE0) != 0, (key.flags & kRawKeyE1) != 0);
    if (code == 0) return;
    Press(code, (key.flags & kRawKeyBreak) == 0, timeUs, state, events);
}

void TranslateMouse(const RawMouse& mouse, std::int64_t timeUs, bool withButtons, KeyboardMouseState& state,
                    std::vector<InputEvent>& events) {
    if ((mouse.flags & kMouseMoveAbsolute) == 0) {
        if (mouse.lastX != 0) events.push_back({timeUs, InputType::Relative, kRelX, mouse.lastX});
        if (mouse.lastY != 0) events.push_back({timeUs, InputType::Relative, kRelY, mouse.lastY});
    }
    if (!withButtons) return;
    for (const MouseButton& button : kMouseButtons) {
        // A mouse does not repeat: a second press of a held button is none.
        if ((mouse.buttonFlags & button.down) != 0 && !state.held[button.code]) {
            Press(button.code, true, timeUs, state, events);
        }
        if ((mouse.buttonFlags & button.up) != 0) Press(button.code, false, timeUs, state, events);
    }
    if ((mouse.buttonFlags & kMouseWheel) != 0) Wheel(kRelWheel, mouse.buttonData, timeUs, state.wheelRest, events);
    if ((mouse.buttonFlags & kMouseHorizontalWheel) != 0) {
        Wheel(kRelHWheel, mouse.buttonData, timeUs, state.horizontalWheelRest, events);
    }
}

std::vector<ButtonChange> ButtonChangesOfRawMouse(std::uint16_t buttonFlags) {
    std::vector<ButtonChange> changes;
    for (const MouseButton& button : kMouseButtons) {
        if ((buttonFlags & button.down) != 0) changes.push_back({button.code, button.down});
        if ((buttonFlags & button.up) != 0) changes.push_back({button.code, button.up});
    }
    return changes;
}

void ReleaseAll(std::int64_t timeUs, KeyboardMouseState& state, std::vector<InputEvent>& events) {
    for (std::uint16_t code = 0; code <= kMaxKeyCode; ++code) {
        if (state.held[code]) events.push_back({timeUs, InputType::Key, code, kReleased});
    }
    state = KeyboardMouseState{};
}

void TranslatePad(const PadState& before, const PadState& now, std::int64_t timeUs, std::vector<InputEvent>& events) {
    for (const PadButton& button : kPadButtons) {
        const bool was = (before.buttons & button.mask) != 0;
        const bool is = (now.buttons & button.mask) != 0;
        if (was != is) events.push_back({timeUs, InputType::Key, button.code, is ? kPressed : kReleased});
    }
    const struct {
        std::uint16_t code;
        std::int32_t before;
        std::int32_t now;
    } axes[] = {
        {kAbsX, Stick(before.thumbLX), Stick(now.thumbLX)},
        {kAbsY, StickY(before.thumbLY), StickY(now.thumbLY)},
        {kAbsZ, Trigger(before.leftTrigger), Trigger(now.leftTrigger)},
        {kAbsRx, Stick(before.thumbRX), Stick(now.thumbRX)},
        {kAbsRy, StickY(before.thumbRY), StickY(now.thumbRY)},
        {kAbsRz, Trigger(before.rightTrigger), Trigger(now.rightTrigger)},
        {kAbsHat0X, Hat(before.buttons, kPadDpadLeft, kPadDpadRight), Hat(now.buttons, kPadDpadLeft, kPadDpadRight)},
        {kAbsHat0Y, Hat(before.buttons, kPadDpadUp, kPadDpadDown), Hat(now.buttons, kPadDpadUp, kPadDpadDown)},
    };
    for (const auto& axis : axes) {
        if (axis.before != axis.now) events.push_back({timeUs, InputType::Absolute, axis.code, axis.now});
    }
}

}  // namespace zav::padmap::win32
