#include "win32/input_grab.h"

#include <future>
#include <string>
#include <utility>

namespace zav::padmap::win32 {
namespace {

// The grab whose hooks run; one at a time, since hook procedures take no context.
std::atomic<InputGrab*> hookTarget{nullptr};

bool Down(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

bool IsMouseButton(int virtualKey) {
    return virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || virtualKey == VK_MBUTTON ||
           virtualKey == VK_XBUTTON1 || virtualKey == VK_XBUTTON2;
}

bool AnyKeyDown() {
    for (int virtualKey = VK_BACK; virtualKey <= 0xFE; ++virtualKey) {
        if (!IsMouseButton(virtualKey) && Down(virtualKey)) return true;
    }
    return false;
}

bool AnyButtonDown() {
    for (const int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2}) {
        if (Down(button)) return true;
    }
    return false;
}

}  // namespace

InputGrab::InputGrab(Notify notify) : notify_(std::move(notify)), ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

InputGrab::~InputGrab() {
    Hold(false, false);
}

void InputGrab::Hold(bool keyboards, bool mice) {
    wantKeyboards_ = keyboards;
    wantMice_ = mice;
    if (!keyboards) holdingKeyboards_ = false;
    if (!mice && holdingMice_) {
        holdingMice_ = false;
        ClipCursor(nullptr);
    }
    Renew();
}

void InputGrab::Renew() {
    if (wantKeyboards_ && !holdingKeyboards_ && !AnyKeyDown()) holdingKeyboards_ = true;
    if (wantMice_ && !holdingMice_ && !AnyButtonDown()) {
        holdingMice_ = true;
        GetCursorPos(&cursor_);
    }
    const bool hooks = holdingKeyboards_ || holdingMice_;
    if (hooks && !thread_.joinable() && !StartHooks()) {
        // Not held, but still read: through Raw Input.
        const DWORD error = GetLastError();
        notify_("cannot hold keyboards and mice for padmap (error " + std::to_string(error) +
                "): the desktop sees them too");
        wantKeyboards_ = wantMice_ = holdingKeyboards_ = holdingMice_ = false;
    }
    swallowKeys_ = holdingKeyboards_;
    swallowMouse_ = holdingMice_;
    if (!holdingKeyboards_ && !holdingMice_ && thread_.joinable()) StopHooks();
    if (holdingMice_) {
        const RECT spot{cursor_.x, cursor_.y, cursor_.x + 1, cursor_.y + 1};
        ClipCursor(&spot);
    }
}

void InputGrab::Take(std::vector<HookedInput>& taken) {
    const std::lock_guard lock(mutex_);
    taken.insert(taken.end(), queue_.begin(), queue_.end());
    queue_.clear();
}

void InputGrab::Waiting(bool waiting) {
    if (!waiting) leftWait_ = Clock::now().time_since_epoch().count();
    waiting_ = waiting;
}

// Taken either way, so that padmap sees every press and release; kept from
// the desktop only while padmap's loop answers.
bool InputGrab::Push(const HookedInput& input) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(input);
    }
    SetEvent(ready_.get());
    return waiting_ || input.at - Clock::time_point(Clock::duration(leftWait_)) < kLoopAwayLimit;
}

// The hooks run on a thread of their own that does nothing but answer them,
// so that they answer in time however long a send takes.
bool InputGrab::StartHooks() {
    hookTarget = this;
    std::promise<DWORD> started;  // the error, or ERROR_SUCCESS with both hooks set
    std::future<DWORD> hooked = started.get_future();
    thread_ = std::thread([this, &started] {
        MSG message;
        // The thread's message queue, for the quit message.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, instance, 0);
        HHOOK mouse = keyboard != nullptr ? SetWindowsHookExW(WH_MOUSE_LL, MouseHook, instance, 0) : nullptr;
        threadId_ = GetCurrentThreadId();
        started.set_value(mouse != nullptr ? ERROR_SUCCESS : GetLastError());
        if (mouse != nullptr) {
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                DispatchMessageW(&message);
            }
        }
        if (keyboard != nullptr) UnhookWindowsHookEx(keyboard);
        if (mouse != nullptr) UnhookWindowsHookEx(mouse);
    });
    const DWORD error = hooked.get();
    if (error == ERROR_SUCCESS) return true;
    thread_.join();
    hookTarget = nullptr;
    SetLastError(error);
    return false;
}

void InputGrab::StopHooks() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
    hookTarget = nullptr;
}

LRESULT CALLBACK InputGrab::KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    InputGrab* grab = hookTarget;
    if (code == HC_ACTION && grab != nullptr && grab->swallowKeys_) {
        const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (grab->Push({Clock::now(), true, RawKeyOfHook(info->vkCode, info->scanCode, info->flags), {}})) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Movement passes (the cursor is held in place, and Raw Input reports it);
// buttons and wheels are swallowed and handed over.
LRESULT CALLBACK InputGrab::MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    InputGrab* grab = hookTarget;
    if (code == HC_ACTION && grab != nullptr && grab->swallowMouse_ && wParam != WM_MOUSEMOVE) {
        const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        if (grab->Push({Clock::now(), false, {}, RawMouseOfHook(static_cast<std::uint32_t>(wParam), info->mouseData)})) {
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace zav::padmap::win32
