#include "win32/xinput_pads.h"

#include <algorithm>
#include <utility>

namespace zav::padmap::win32 {
namespace {

constexpr std::chrono::seconds kEmptySlotInterval{1};

// xinput1_4 comes with Windows 8 and later, xinput9_1_0 with Windows 7;
// from the system folder only, never from beside padmap or the current folder.
constexpr const wchar_t* kLibraries[] = {L"xinput1_4.dll", L"xinput9_1_0.dll", L"xinput1_3.dll"};

// By its full path in the system folder: LOAD_LIBRARY_SEARCH_SYSTEM32 fails
// outright on a Windows 7 without its loader update.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryW((std::wstring(folder, length) + L"\\" + name).c_str());
}

PadState StateOf(const XINPUT_GAMEPAD& pad) {
    return {pad.wButtons, pad.bLeftTrigger, pad.bRightTrigger, pad.sThumbLX, pad.sThumbLY, pad.sThumbRX, pad.sThumbRY};
}

// XInput's XInputGetState, nullptr where XInput is missing. Loaded once and
// never unloaded: wine's XInput stops its reading thread on unload and may
// unmap its code while that thread is still returning from it.
XInputPads::GetStateFunction SystemGetState() {
    static const XInputPads::GetStateFunction getState = [] {
        for (const wchar_t* name : kLibraries) {
            if (const HMODULE module = LoadSystemLibrary(name)) {
                return reinterpret_cast<XInputPads::GetStateFunction>(
                    reinterpret_cast<void (*)()>(GetProcAddress(module, "XInputGetState")));
            }
        }
        return XInputPads::GetStateFunction{nullptr};
    }();
    return getState;
}

}  // namespace

std::string PadName(std::size_t index) {
    return "XInput controller " + std::to_string(index + 1);
}

XInputPads::XInputPads(Notify notify) : XInputPads(std::move(notify), SystemGetState()) {}

XInputPads::XInputPads(Notify notify, GetStateFunction getState) : notify_(std::move(notify)), getState_(getState) {}

void XInputPads::Choose(const DeviceChoice& choice, std::int64_t timeUs, std::vector<InputEvent>& events) {
    bool any = false;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const std::string name = PadName(i);
        const bool chosen = choice.controllers ||
                            std::any_of(choice.names.begin(), choice.names.end(),
                                        [&](const std::string& part) { return name.find(part) != std::string::npos; });
        if (!chosen && slots_[i].connected) Lose(i, timeUs, events);
        slots_[i].chosen = chosen;
        slots_[i].nextProbe = {};
        any = any || chosen;
    }
    if (any && getState_ == nullptr) {
        notify_("XInput is not on this system (no xinput1_4.dll or xinput9_1_0.dll): no controllers");
    }
}

void XInputPads::Lose(std::size_t index, std::int64_t timeUs, std::vector<InputEvent>& events) {
    Slot& slot = slots_[index];
    // Whatever it held is let go, so nothing stays pressed on the console.
    TranslatePad(slot.state, PadState{}, timeUs, events);
    if (slot.connected) notify_("lost " + PadName(index));
    const bool chosen = slot.chosen;
    slot = Slot{};
    slot.chosen = chosen;
}

void XInputPads::Poll(Clock::time_point now, std::int64_t timeUs, std::vector<InputEvent>& events) {
    if (getState_ == nullptr) return;
    bool probed = false;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        if (!slot.chosen || (!slot.connected && (now < slot.nextProbe || probed))) continue;
        probed = probed || !slot.connected;
        XINPUT_STATE state{};
        if (getState_(static_cast<DWORD>(i), &state) != ERROR_SUCCESS) {
            if (slot.connected) Lose(i, timeUs, events);
            slot.nextProbe = now + kEmptySlotInterval;
            continue;
        }
        if (!slot.connected) {
            slot.connected = true;
            notify_("taking " + PadName(i) + " (controller)");
        } else if (state.dwPacketNumber == slot.packet && !slot.fresh) {
            continue;
        }
        slot.packet = state.dwPacketNumber;
        slot.fresh = false;
        const PadState next = StateOf(state.Gamepad);
        TranslatePad(slot.state, next, timeUs, events);
        slot.state = next;
    }
}

void XInputPads::LetGo(std::int64_t timeUs, std::vector<InputEvent>& events) {
    for (Slot& slot : slots_) {
        TranslatePad(slot.state, PadState{}, timeUs, events);
        slot.state = PadState{};
        slot.fresh = true;
    }
}

std::vector<SourceDevice> XInputPads::Devices() const {
    std::vector<SourceDevice> devices;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].chosen && slots_[i].connected) devices.push_back({PadName(i), false});
    }
    return devices;
}

}  // namespace zav::padmap::win32
