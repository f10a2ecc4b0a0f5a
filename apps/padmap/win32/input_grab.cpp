#include "win32/input_grab.h"

#include <future>
#include <string>
#include <utility>

namespace zav::padmap::win32 {
namespace {

static_assert(kVirtualKeyLeftButton == VK_LBUTTON && kVirtualKeyMiddleButton == VK_MBUTTON &&
              kVirtualKeyExtraButton2 == VK_XBUTTON2 && kVirtualKeyPacket == VK_PACKET);

// The grab whose hooks run; one at a time, since hook procedures take no context.
std::atomic<InputGrab*> hookTarget{nullptr};

// Asks the hook thread to look at the keys again.
constexpr UINT kLookAtKeys = WM_APP;

// The button a hook's mouse message presses or releases, 0 for none.
std::uint8_t ButtonKey(WPARAM message, DWORD mouseData) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return VK_MBUTTON;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP: return HIWORD(mouseData) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2;
    default: return 0;
    }
}

bool ButtonDown(WPARAM message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_XBUTTONDOWN;
}

bool Down(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

}  // namespace

InputGrab::InputGrab(Notify notify) : notify_(std::move(notify)), ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    // Room enough that the hook thread seldom allocates while it answers.
    queue_.reserve(1024);
}

InputGrab::~InputGrab() {
    Hold(false, false);
}

void InputGrab::Hold(bool keyboards, bool mice) {
    wantKeyboards_ = keyboards;
    wantMice_ = mice;
    Apply();
}

void InputGrab::Suspend(bool suspended) {
    suspended_ = suspended;
    Apply();
}

void InputGrab::Rehook() {
    StopHooks();
    Apply();
}

// Only the hooks a hold needs: each one costs every key or mouse event on
// the desktop a trip through padmap.
void InputGrab::Apply() {
    // Asked by the loop, which answers now.
    Waiting(false);
    const bool keyboards = wantKeyboards_ && !suspended_;
    const bool mice = wantMice_ && !suspended_;
    if (thread_.joinable() && (keyboards != hookKeyboards_ || mice != hookMice_)) StopHooks();
    if ((keyboards || mice) && !thread_.joinable() && !StartHooks(keyboards, mice)) {
        // Not held, but still read: through Raw Input.
        const DWORD error = GetLastError();
        notify_("cannot hold keyboards and mice for padmap (error " + std::to_string(error) +
                "): the desktop sees them too");
        wantKeyboards_ = wantMice_ = false;
    }
    Renew();
}

void InputGrab::Renew() {
    if (!thread_.joinable()) return;
    if ((hookKeyboards_ && !holdingKeyboards_) || (hookMice_ && !holdingMice_)) {
        PostThreadMessageW(threadId_, kLookAtKeys, 0, 0);
    }
    if (!holdingMice_) return;
    // Held where the cursor is, and where it is now after the loop was away
    // and the desktop had it.
    if (!clipped_ || cursorFreed_.exchange(false)) GetCursorPos(&cursor_);
    clipped_ = true;
    const RECT spot{cursor_.x, cursor_.y, cursor_.x + 1, cursor_.y + 1};
    ClipCursor(&spot);
}

void InputGrab::LetGoOfCursor() {
    if (clipped_) ClipCursor(nullptr);
    clipped_ = false;
}

Clock::duration InputGrab::HooksRunFor() const {
    return thread_.joinable() ? Clock::now() - hooksStarted_ : Clock::duration::zero();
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

// The hooks run on a thread of their own that does nothing but answer them,
// at the highest priority, so that they answer in time however long a send
// takes and however busy the machine is: Windows removes a hook that is late.
bool InputGrab::StartHooks(bool keyboards, bool mice) {
    hookKeyboards_ = keyboards;
    hookMice_ = mice;
    holdingKeyboards_ = holdingMice_ = cursorFreed_ = false;
    routing_ = PressRouting{};
    hookTarget = this;
    std::promise<DWORD> started;  // the error, or ERROR_SUCCESS with the hooks set
    std::future<DWORD> hooked = started.get_future();
    thread_ = std::thread([this, &started] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        MSG message;
        // The thread's message queue, for the quit message.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        HHOOK keyboard = hookKeyboards_ ? SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, instance, 0) : nullptr;
        HHOOK mouse = hookMice_ ? SetWindowsHookExW(WH_MOUSE_LL, MouseHook, instance, 0) : nullptr;
        const bool set = (keyboard != nullptr) == hookKeyboards_ && (mouse != nullptr) == hookMice_;
        const DWORD error = set ? ERROR_SUCCESS : GetLastError();
        if (set) LookAtKeys();
        threadId_ = GetCurrentThreadId();
        started.set_value(error);
        if (set) {
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (message.message == kLookAtKeys) LookAtKeys();
                DispatchMessageW(&message);
            }
        }
        if (keyboard != nullptr) UnhookWindowsHookEx(keyboard);
        if (mouse != nullptr) UnhookWindowsHookEx(mouse);
    });
    const DWORD error = hooked.get();
    hooksStarted_ = Clock::now();
    if (error == ERROR_SUCCESS) return true;
    thread_.join();
    hookTarget = nullptr;
    hookKeyboards_ = hookMice_ = false;
    SetLastError(error);
    return false;
}

void InputGrab::StopHooks() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
    hookTarget = nullptr;
    hookKeyboards_ = hookMice_ = false;
    holdingKeyboards_ = holdingMice_ = false;
    LetGoOfCursor();
}

// On the hook thread, between hook calls, so no key changes meanwhile: keys
// that went down before the hook saw them belong to the desktop, and a hold
// starts once none is down.
void InputGrab::LookAtKeys() {
    for (int virtualKey = 1; virtualKey <= 0xFE; ++virtualKey) {
        const auto key = static_cast<std::uint8_t>(virtualKey);
        if (IsMouseButtonKey(key) ? !hookMice_ : !hookKeyboards_) continue;
        if (Down(virtualKey)) {
            routing_.AlreadyDown(key);
        } else {
            routing_.NotDown(key);
        }
    }
    StartHoldWhenFree();
}

void InputGrab::StartHoldWhenFree() {
    if (hookKeyboards_ && !holdingKeyboards_ && !routing_.AnyKeyDown()) holdingKeyboards_ = true;
    if (hookMice_ && !holdingMice_ && !routing_.AnyButtonDown()) holdingMice_ = true;
}

bool InputGrab::Answering(Clock::time_point now) const {
    return waiting_ || now - Clock::time_point(Clock::duration(leftWait_)) < kLoopAwayLimit;
}

void InputGrab::Push(const HookedInput& input) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(input);
    }
    SetEvent(ready_.get());
}

bool InputGrab::OnKey(const KBDLLHOOKSTRUCT& info) {
    const Clock::time_point now = Clock::now();
    const auto key = static_cast<std::uint8_t>(info.vkCode);
    const bool down = (info.flags & LLKHF_UP) == 0;
    const bool kept = routing_.Keep(key, down, holdingKeyboards_ && Answering(now));
    Push({now, true, RawKeyOfHook(info.vkCode, info.scanCode, info.flags), {}});
    if (!down) StartHoldWhenFree();
    return kept;
}

// Movement passes (the cursor is held in place, and Raw Input reports it),
// unless padmap's loop is away: then the cursor is let go too, so that what
// passes on lands where the user points.
bool InputGrab::OnMouse(WPARAM message, const MSLLHOOKSTRUCT& info) {
    const Clock::time_point now = Clock::now();
    const bool answering = Answering(now);
    if (holdingMice_ && !answering && !cursorFreed_.exchange(true)) ClipCursor(nullptr);
    if (message == WM_MOUSEMOVE) return false;
    bool kept = holdingMice_ && answering;  // a wheel's notch
    const std::uint8_t button = ButtonKey(message, info.mouseData);
    if (button != 0) {
        const bool down = ButtonDown(message);
        kept = routing_.Keep(button, down, kept);
        if (!down) StartHoldWhenFree();
    }
    Push({now, false, {}, RawMouseOfHook(static_cast<std::uint32_t>(message), info.mouseData)});
    return kept;
}

LRESULT CALLBACK InputGrab::KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    InputGrab* grab = hookTarget;
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // Typed text is no key: it goes on as it came.
    if (code == HC_ACTION && grab != nullptr && info->vkCode != VK_PACKET && grab->OnKey(*info)) return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK InputGrab::MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    InputGrab* grab = hookTarget;
    if (code == HC_ACTION && grab != nullptr && grab->OnMouse(wParam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam))) {
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace zav::padmap::win32
