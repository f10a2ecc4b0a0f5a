#include "win32/hook_witness.h"

#include "win32/input_translation.h"
#include "win32/press_routing.h"

namespace zav::padmap::win32 {
namespace {

constexpr std::uint16_t kVirtualKeyShift = 0x10;
constexpr std::uint16_t kVirtualKeyControl = 0x11;
constexpr std::uint16_t kVirtualKeyMenu = 0x12;
constexpr std::uint16_t kVirtualKeyLeftShift = 0xA0;
constexpr std::uint16_t kVirtualKeyRightMenu = 0xA5;

}  // namespace

std::uint8_t WitnessKey(std::uint16_t virtualKey) {
    if (virtualKey >= kVirtualKeyLeftShift && virtualKey <= kVirtualKeyRightMenu) {
        constexpr std::uint16_t generic[] = {kVirtualKeyShift, kVirtualKeyControl, kVirtualKeyMenu};
        return static_cast<std::uint8_t>(generic[(virtualKey - kVirtualKeyLeftShift) / 2]);
    }
    return static_cast<std::uint8_t>(virtualKey);
}

bool Witnessed(std::uint16_t virtualKey) {
    return virtualKey != 0 && virtualKey < kFakeVirtualKey && virtualKey != kVirtualKeyPacket;
}

std::vector<std::uint8_t> ButtonKeysOfRawMouse(std::uint16_t buttonFlags) {
    constexpr struct {
        std::uint16_t flags;
        std::uint8_t key;
    } buttons[] = {
        {kMouseLeftDown | kMouseLeftUp, kVirtualKeyLeftButton},
        {kMouseRightDown | kMouseRightUp, kVirtualKeyRightButton},
        {kMouseMiddleDown | kMouseMiddleUp, kVirtualKeyMiddleButton},
        {kMouseButton4Down | kMouseButton4Up, kVirtualKeyExtraButton1},
        {kMouseButton5Down | kMouseButton5Up, kVirtualKeyExtraButton2},
    };
    std::vector<std::uint8_t> keys;
    for (const auto& button : buttons) {
        // A report may carry a quick press and release of one button.
        if ((buttonFlags & button.flags) == button.flags) keys.push_back(button.key);
        if ((buttonFlags & button.flags) != 0) keys.push_back(button.key);
    }
    return keys;
}

void HookWitness::Passed(std::uint16_t virtualKey) {
    passed_[WitnessKey(virtualKey)].fetch_add(1, std::memory_order_release);
}

bool HookWitness::Seen(std::uint16_t virtualKey) {
    std::atomic<std::uint32_t>& count = passed_[WitnessKey(virtualKey)];
    std::uint32_t now = count.load(std::memory_order_acquire);
    while (now > 0) {
        if (count.compare_exchange_weak(now, now - 1, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void HookWitness::Clear() {
    for (auto& count : passed_) count.store(0, std::memory_order_relaxed);
}

}  // namespace zav::padmap::win32
