// Where a held key's or mouse button's events go: decided once, at the
// press, and kept for its repeats and its release, so that the desktop never
// sees a press without its release (a stuck Ctrl) and padmap never a release
// without its press. Keys down before the hook saw them belong to the
// desktop. It also knows what is down, which is when a hold may start.
// Plain data for the hook thread alone; keys are Windows' virtual keys
// (mouse buttons as VK_LBUTTON and the like).
#pragma once

#include <bitset>
#include <cstdint>

namespace zav::padmap::win32 {

// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2.
constexpr std::uint8_t kVirtualKeyLeftButton = 0x01;
constexpr std::uint8_t kVirtualKeyRightButton = 0x02;
constexpr std::uint8_t kVirtualKeyMiddleButton = 0x04;
constexpr std::uint8_t kVirtualKeyExtraButton1 = 0x05;
constexpr std::uint8_t kVirtualKeyExtraButton2 = 0x06;

bool IsMouseButtonKey(std::uint8_t virtualKey);

class PressRouting {
public:
    // A key seen down in the system's key state (its press went by before the
    // hook); nothing for a key whose press the hook saw.
    void AlreadyDown(std::uint8_t key);
    // A key seen up in the system's key state: a release the hook never saw
    // (it happened on another desktop) is taken as done. Keys padmap kept
    // are not in that state, so they stay as they are.
    void NotDown(std::uint8_t key);

    // Whether padmap keeps this event from the desktop. padmapTakes: a new
    // press would go to padmap now (held, and the loop answering).
    bool Keep(std::uint8_t key, bool down, bool padmapTakes);

    bool AnyKeyDown() const;
    bool AnyButtonDown() const;

private:
    std::bitset<256> down_;
    std::bitset<256> padmaps_;
};

}  // namespace zav::padmap::win32
