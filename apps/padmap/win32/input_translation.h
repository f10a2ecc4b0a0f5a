// What Windows reports of keyboards, mice and XInput controllers, turned
// into padmap's events with the codes Linux's evdev uses for the same keys,
// buttons and axes (input_event.h). Plain integers and structs in, events
// out: no Windows header, so the tables are tested on every platform. The
// constants are Windows' own values; the Windows backend checks them against
// its headers.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "input_event.h"
#include "input_names.h"

namespace zav::padmap::win32 {

// RAWKEYBOARD.Flags, and the hook's flags (KBDLLHOOKSTRUCT.flags).
constexpr std::uint16_t kRawKeyBreak = 0x01;   // RI_KEY_BREAK
constexpr std::uint16_t kRawKeyE0 = 0x02;      // RI_KEY_E0
constexpr std::uint16_t kRawKeyE1 = 0x04;      // RI_KEY_E1
constexpr std::uint32_t kHookKeyExtended = 0x01;  // LLKHF_EXTENDED
constexpr std::uint32_t kHookKeyUp = 0x80;        // LLKHF_UP
// Virtual keys the translation looks at.
constexpr std::uint16_t kVirtualKeyPause = 0x13;    // VK_PAUSE
constexpr std::uint16_t kVirtualKeyNumLock = 0x90;  // VK_NUMLOCK
// Typed text (on-screen keyboards, remote tools): a character in place of
// the scan code, so no key at all.
constexpr std::uint16_t kVirtualKeyPacket = 0xE7;  // VK_PACKET
// The second half of an escaped sequence (Pause's 0x45 after E1 1D).
constexpr std::uint16_t kFakeVirtualKey = 0xFF;

// RAWMOUSE.usButtonFlags.
constexpr std::uint16_t kMouseLeftDown = 0x0001;
constexpr std::uint16_t kMouseLeftUp = 0x0002;
constexpr std::uint16_t kMouseRightDown = 0x0004;
constexpr std::uint16_t kMouseRightUp = 0x0008;
constexpr std::uint16_t kMouseMiddleDown = 0x0010;
constexpr std::uint16_t kMouseMiddleUp = 0x0020;
constexpr std::uint16_t kMouseButton4Down = 0x0040;
constexpr std::uint16_t kMouseButton4Up = 0x0080;
constexpr std::uint16_t kMouseButton5Down = 0x0100;
constexpr std::uint16_t kMouseButton5Up = 0x0200;
constexpr std::uint16_t kMouseWheel = 0x0400;
constexpr std::uint16_t kMouseHorizontalWheel = 0x0800;
// RAWMOUSE.usFlags: positions rather than movement (tablets, remote desktops).
constexpr std::uint16_t kMouseMoveAbsolute = 0x0001;
// One notch of a wheel.
constexpr std::int32_t kWheelDelta = 120;

// Window messages a low-level mouse hook sees.
constexpr std::uint32_t kMessageLeftDown = 0x0201;
constexpr std::uint32_t kMessageLeftUp = 0x0202;
constexpr std::uint32_t kMessageRightDown = 0x0204;
constexpr std::uint32_t kMessageRightUp = 0x0205;
constexpr std::uint32_t kMessageMiddleDown = 0x0207;
constexpr std::uint32_t kMessageMiddleUp = 0x0208;
constexpr std::uint32_t kMessageWheel = 0x020A;
constexpr std::uint32_t kMessageExtraDown = 0x020B;
constexpr std::uint32_t kMessageExtraUp = 0x020C;
constexpr std::uint32_t kMessageHorizontalWheel = 0x020E;
constexpr std::uint16_t kExtraButton1 = 0x0001;  // XBUTTON1, the back button

// XINPUT_GAMEPAD.wButtons.
constexpr std::uint16_t kPadDpadUp = 0x0001;
constexpr std::uint16_t kPadDpadDown = 0x0002;
constexpr std::uint16_t kPadDpadLeft = 0x0004;
constexpr std::uint16_t kPadDpadRight = 0x0008;
constexpr std::uint16_t kPadStart = 0x0010;
constexpr std::uint16_t kPadBack = 0x0020;
constexpr std::uint16_t kPadLeftThumb = 0x0040;
constexpr std::uint16_t kPadRightThumb = 0x0080;
constexpr std::uint16_t kPadLeftShoulder = 0x0100;
constexpr std::uint16_t kPadRightShoulder = 0x0200;
constexpr std::uint16_t kPadA = 0x1000;
constexpr std::uint16_t kPadB = 0x2000;
constexpr std::uint16_t kPadX = 0x4000;
constexpr std::uint16_t kPadY = 0x8000;

// One RAWKEYBOARD's fields that matter.
struct RawKey {
    std::uint16_t makeCode = 0;
    std::uint16_t flags = 0;
    std::uint16_t virtualKey = 0;
};

// One RAWMOUSE's fields that matter.
struct RawMouse {
    std::uint16_t flags = 0;
    std::uint16_t buttonFlags = 0;
    std::int16_t buttonData = 0;  // the wheel's delta, in WHEEL_DELTA units
    std::int32_t lastX = 0;
    std::int32_t lastY = 0;
};

// One XINPUT_GAMEPAD.
struct PadState {
    std::uint16_t buttons = 0;
    std::uint8_t leftTrigger = 0;
    std::uint8_t rightTrigger = 0;
    std::int16_t thumbLX = 0;
    std::int16_t thumbLY = 0;
    std::int16_t thumbRX = 0;
    std::int16_t thumbRY = 0;

    bool operator==(const PadState&) const = default;
};

// What the keyboards and mice hold down, and the wheels' movement short of
// a whole notch.
struct KeyboardMouseState {
    std::bitset<kMaxKeyCode + 1> held;
    std::int32_t wheelRest = 0;
    std::int32_t horizontalWheelRest = 0;
};

// The evdev key code of a scan code (set 1, as Windows reports it) with its
// E0 or E1 prefix; 0 for a code without one.
std::uint16_t KeyCodeOfScanCode(std::uint16_t makeCode, bool e0, bool e1);

// A low-level keyboard hook's key as Raw Input reports the same key (the
// hook swaps Pause and Num Lock's prefixes).
RawKey RawKeyOfHook(std::uint32_t virtualKey, std::uint32_t scanCode, std::uint32_t hookFlags);

// A low-level mouse hook's button or wheel message as Raw Input reports it;
// mouseData is the hook's (wheel delta or extra button in the high word).
RawMouse RawMouseOfHook(std::uint32_t message, std::uint32_t mouseData);

// A key's press (1), repeat (2) or release (0); nothing for the second half
// of an escaped sequence, typed text, a key without an evdev code, or a
// release of a key not held.
void TranslateKey(const RawKey& key, std::int64_t timeUs, KeyboardMouseState& state, std::vector<InputEvent>& events);

// A mouse report's buttons, movement (relative reports only) and wheels (in
// whole notches, the rest kept for the next report). withButtons false
// takes only the movement.
void TranslateMouse(const RawMouse& mouse, std::int64_t timeUs, bool withButtons, KeyboardMouseState& state,
                    std::vector<InputEvent>& events);

// One button's press or release in a mouse report: its evdev code, and the
// flags of that one change.
struct ButtonChange {
    std::uint16_t code;
    std::uint16_t buttonFlags;
};
std::vector<ButtonChange> ButtonChangesOfRawMouse(std::uint16_t buttonFlags);

// Releases of everything held (a device gone, the source closing).
void ReleaseAll(std::int64_t timeUs, KeyboardMouseState& state, std::vector<InputEvent>& events);

// The changes from one controller state to the next: buttons as Linux's
// xpad driver reports them, the d-pad both as the hat axes (xpad's choice)
// and as d-pad buttons, sticks with y growing downward, triggers 0..kAxisFull.
void TranslatePad(const PadState& before, const PadState& now, std::int64_t timeUs, std::vector<InputEvent>& events);

}  // namespace zav::padmap::win32
