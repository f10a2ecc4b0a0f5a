#include "win32/hook_witness.h"

#include <algorithm>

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

std::vector<ButtonChange> ButtonChangesOfRawMouse(std::uint16_t buttonFlags) {
    constexpr ButtonChange changes[] = {
        {kVirtualKeyLeftButton, kMouseLeftDown},      {kVirtualKeyLeftButton, kMouseLeftUp},
        {kVirtualKeyRightButton, kMouseRightDown},    {kVirtualKeyRightButton, kMouseRightUp},
        {kVirtualKeyMiddleButton, kMouseMiddleDown},  {kVirtualKeyMiddleButton, kMouseMiddleUp},
        {kVirtualKeyExtraButton1, kMouseButton4Down}, {kVirtualKeyExtraButton1, kMouseButton4Up},
        {kVirtualKeyExtraButton2, kMouseButton5Down}, {kVirtualKeyExtraButton2, kMouseButton5Up},
    };
    std::vector<ButtonChange> found;
    for (const ButtonChange& change : changes) {
        if ((buttonFlags & change.buttonFlags) != 0) found.push_back(change);
    }
    return found;
}

void HookWitness::Hooked(std::uint16_t virtualKey, Clock::time_point now) {
    const std::uint8_t key = WitnessKey(virtualKey);
    const auto report =
        std::find_if(reported_.begin(), reported_.end(), [key](const RawReport& entry) { return entry.key == key; });
    if (report != reported_.end()) {
        reported_.erase(report);
    } else {
        hooked_.push_back({key, now});
    }
}

void HookWitness::Reported(const RawReport& report) {
    RawReport entry = report;
    entry.key = WitnessKey(report.key);
    const auto hooked =
        std::find_if(hooked_.begin(), hooked_.end(), [&](const HookEvent& event) { return event.key == entry.key; });
    if (hooked != hooked_.end()) {
        hooked_.erase(hooked);
    } else {
        reported_.push_back(entry);
    }
}

std::vector<RawReport> HookWitness::Unseen(Clock::time_point now) {
    while (!hooked_.empty() && now - hooked_.front().at >= kHookMatchTime) hooked_.pop_front();
    std::vector<RawReport> unseen;
    while (!reported_.empty() && now - reported_.front().at >= kHookMatchTime) {
        unseen.push_back(reported_.front());
        reported_.pop_front();
    }
    return unseen;
}

void HookWitness::Clear() {
    hooked_.clear();
    reported_.clear();
}

}  // namespace zav::padmap::win32
