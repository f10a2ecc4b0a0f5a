// Whether the low-level hooks still run. Windows removes a hook that answers
// too slowly and says nothing; what a hook keeps from the desktop never
// reaches Raw Input, so Raw Input sees, of held keys and buttons, only what
// a hook passed on. The hook thread counts what it passes; a key or button
// event at Raw Input with nothing counted for it went by no hook.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zav::padmap::win32 {

// The key one witness count stands for: Raw Input names both Shift keys
// VK_SHIFT (both Ctrl VK_CONTROL, both Alt VK_MENU) where a hook tells left
// from right.
std::uint8_t WitnessKey(std::uint16_t virtualKey);

// Whether a key event tells anything about the hooks: not the second half of
// an escaped sequence (Pause, Print Screen's faked shifts), which no hook
// sees, nor typed text (VK_PACKET), which padmap leaves alone.
bool Witnessed(std::uint16_t virtualKey);

// The mouse buttons (as VK_LBUTTON and the like) a Raw Input report presses or releases.
std::vector<std::uint8_t> ButtonKeysOfRawMouse(std::uint16_t buttonFlags);

class HookWitness {
public:
    // The hook thread passed this key's or button's event on.
    void Passed(std::uint16_t virtualKey);
    // Raw Input reports it: true when a hook passed it first.
    bool Seen(std::uint16_t virtualKey);
    void Clear();

private:
    std::array<std::atomic<std::uint32_t>, 256> passed_{};
};

}  // namespace zav::padmap::win32
