/*
 * Turns Raw Input reports, hook input and controller state into one queue, pending_, that Wait
 * hands to the loop. Window messages and desktop switches are handled inside Pump, on the thread
 * that built the source, so Wait has to run on that same thread; the key state and the queue have
 * no lock. While the hooks run, keys and buttons come from them, and Raw Input's copies only show
 * whether the hooks still work; mouse movement keeps coming from Raw Input. Losing a device,
 * choosing anew or losing the desktop releases everything held.
 */
#include "win32/raw_input_source.h"

// The mingw-w64 HID header declares C functions without C linkage of its own.
extern "C" {
#include <hidsdi.h>
}

#include <wtsapi32.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace zav::padmap::win32 {
namespace {

// The translation code has its own copies of these Windows values; a copy that differs from the
// headers stops the build here instead of misreading input.
static_assert(kRawKeyBreak == RI_KEY_BREAK && kRawKeyE0 == RI_KEY_E0 && kRawKeyE1 == RI_KEY_E1);
static_assert(kHookKeyExtended == LLKHF_EXTENDED && kHookKeyUp == LLKHF_UP);
static_assert(kVirtualKeyPause == VK_PAUSE && kVirtualKeyNumLock == VK_NUMLOCK);
static_assert(kMouseLeftDown == RI_MOUSE_LEFT_BUTTON_DOWN && kMouseRightUp == RI_MOUSE_RIGHT_BUTTON_UP &&
              kMouseMiddleDown == RI_MOUSE_MIDDLE_BUTTON_DOWN && kMouseButton4Down == RI_MOUSE_BUTTON_4_DOWN &&
              kMouseButton5Up == RI_MOUSE_BUTTON_5_UP && kMouseWheel == RI_MOUSE_WHEEL &&
              kMouseHorizontalWheel == RI_MOUSE_HWHEEL && kMouseMoveAbsolute == MOUSE_MOVE_ABSOLUTE);
static_assert(kWheelDelta == WHEEL_DELTA);
static_assert(kMessageLeftDown == WM_LBUTTONDOWN && kMessageMiddleUp == WM_MBUTTONUP &&
              kMessageWheel == WM_MOUSEWHEEL && kMessageExtraDown == WM_XBUTTONDOWN &&
              kMessageExtraUp == WM_XBUTTONUP && kMessageHorizontalWheel == WM_MOUSEHWHEEL && kExtraButton1 == XBUTTON1);
static_assert(kPadDpadUp == XINPUT_GAMEPAD_DPAD_UP && kPadStart == XINPUT_GAMEPAD_START &&
              kPadRightShoulder == XINPUT_GAMEPAD_RIGHT_SHOULDER && kPadA == XINPUT_GAMEPAD_A &&
              kPadY == XINPUT_GAMEPAD_Y);

constexpr wchar_t kWindowClass[] = L"padmap raw input";
constexpr USHORT kGenericDesktop = 0x01;
constexpr USHORT kUsageMouse = 0x02;
constexpr USHORT kUsageKeyboard = 0x06;

// Raw Input reports from before the hooks were set are no sign of their removal.
constexpr std::chrono::milliseconds kHookSettleTime{kHookMatchTime * 3};

// The source told of desktop switches; one at a time, since the
// notification takes no context.
std::atomic<RawInputSource*> desktopTarget{nullptr};

// Whether the desktop taking input is padmap's: the secure desktop does not
// even let padmap look at it.
bool InputDesktopIsOurs() {
    HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (input == nullptr) return false;
    wchar_t inputName[256] = {};
    wchar_t ownName[256] = {};
    // The sizes are in bytes, as the call expects. Only the input desktop's handle is closed
    // below: the one from GetThreadDesktop is not padmap's to close.
    const bool named = GetUserObjectInformationW(input, UOI_NAME, inputName, sizeof inputName, nullptr) &&
                       GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, ownName,
                                                 sizeof ownName, nullptr);
    CloseDesktop(input);
    // A name that cannot be read counts as padmap's own desktop, so a failed query does not
    // release everything.
    return !named || wcscmp(inputName, ownName) == 0;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures. The length is given, so no terminator is counted or written; a
    // failed conversion gives size 0 and an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring DevicePath(HANDLE device) {
    // With no buffer the call returns 0 and sets the length in characters. The path is cut at its
    // terminator afterwards, so it compares and converts without trailing nulls.
    UINT length = 0;
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, nullptr, &length) != 0 || length == 0) return {};
    std::wstring path(length, L'\0');
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, path.data(), &length) == static_cast<UINT>(-1)) return {};
    path.resize(wcsnlen(path.c_str(), path.size()));
    return path;
}

// The product string a HID keyboard or mouse gives; opening it for no
// access at all is allowed even while Windows holds it.
std::wstring ProductName(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    // The size goes in as bytes, and wcsnlen stops at the array's end should the string come back
    // without a terminator.
    wchar_t name[127] = {};
    const bool known = HidD_GetProductString(file, name, sizeof name);
    CloseHandle(file);
    return known ? std::wstring(name, wcsnlen(name, std::size(name))) : std::wstring{};
}

// A device that cannot be queried counts as a plain HID, which neither the keyboards nor the mice
// choice takes; only a name can.
DWORD DeviceType(HANDLE device) {
    RID_DEVICE_INFO info{};
    info.cbSize = sizeof info;
    UINT size = sizeof info;
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICEINFO, &info, &size) == static_cast<UINT>(-1)) return RIM_TYPEHID;
    return info.dwType;
}

// Injected keys may carry a virtual key alone.
void FillScanCode(RawKey& key) {
    // A scan code already there is kept, and a report without a usable virtual key has nothing to
    // look up.
    if (key.makeCode != 0 || key.virtualKey == 0 || key.virtualKey == kFakeVirtualKey) return;
    // The whole key is replaced here, so whether it went up or down is carried over through the
    // hook's flag.
    if (key.virtualKey == VK_PAUSE) {
        key = RawKeyOfHook(VK_PAUSE, 0, (key.flags & kRawKeyBreak) != 0 ? kHookKeyUp : 0);
        return;
    }
    // The extended mapping puts a prefix in the high byte: right Ctrl gives 0xE01D, so the make
    // code becomes 0x1D and the E0 flag is set, which tells it from left Ctrl. A key without a
    // mapping keeps make code 0.
    const UINT scan = MapVirtualKeyW(key.virtualKey, MAPVK_VK_TO_VSC_EX);
    key.makeCode = static_cast<std::uint16_t>(scan & 0xFF);
    if ((scan >> 8) == 0xE0) key.flags |= kRawKeyE0;
    if ((scan >> 8) == 0xE1) key.flags |= kRawKeyE1;
}

std::uint16_t KeyCodeOf(const RawKey& key) {
    return KeyCodeOfScanCode(key.makeCode, (key.flags & kRawKeyE0) != 0, (key.flags & kRawKeyE1) != 0);
}

// The code is read before any other call can overwrite it. The system text ends in a full stop and
// a line break, which are cut: code 5 reads "Access is denied (error 5)" on an English system.
// Without a text only the number is left.
std::string LastError() {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text != nullptr ? text : L"";
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return Utf8(message) + " (error " + std::to_string(code) + ")";
}

const char* KindName(DWORD type) {
    return type == RIM_TYPEKEYBOARD ? "keyboard" : type == RIM_TYPEMOUSE ? "mouse" : "device";
}

}  // namespace

// A kind chosen as a whole takes every device of it; otherwise a configured name must occur, case
// and all, somewhere in the device's name or path.
bool RawInputSource::Chosen(const Device& device) const {
    if (device.type == RIM_TYPEKEYBOARD && choice_.keyboards) return true;
    if (device.type == RIM_TYPEMOUSE && choice_.mice) return true;
    return std::any_of(choice_.names.begin(), choice_.names.end(), [&](const std::string& part) {
        return device.name.find(part) != std::string::npos || device.path.find(part) != std::string::npos;
    });
}

// grab_ and pads_ are built from the member notify_, since the parameter has been moved from by
// then. This relies on notify_ being declared before them in the class.
RawInputSource::RawInputSource(const DeviceChoice& choice, Clock::time_point start, Notify notify)
    : choice_(choice), start_(start), notify_(std::move(notify)), grab_(notify_), pads_(notify_) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // The class stays registered when a source goes, so for a later source this call fails and the
    // window is made from the class already there.
    RegisterClassExW(&windowClass);
    // Message-only: never shown, never focused, still sent Raw Input.
    window_.reset(CreateWindowExW(0, kWindowClass, L"padmap", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this));
    // Without a window there is no Raw Input and no word of the session, but the source still
    // lives on and goes on to choose and poll controllers.
    if (!window_) {
        notify_("cannot make the window that receives keyboard and mouse input: " + LastError());
    } else {
        // Registered before listing: a device that arrives in between is found by its message or
        // in the list, and Known keeps one entry per handle.
        Register();
        ListPresent();
        sessionNotified_ = WTSRegisterSessionNotification(window_.get(), NOTIFY_FOR_THIS_SESSION) != 0;
    }
    // Set before the hook, so the first switch finds its source. The out-of-context hook calls
    // back on this thread, while it fetches messages.
    desktopTarget = this;
    desktopSwitch_.reset(SetWinEventHook(EVENT_SYSTEM_DESKTOPSWITCH, EVENT_SYSTEM_DESKTOPSWITCH, nullptr,
                                         OnDesktopSwitch, 0, 0, WINEVENT_OUTOFCONTEXT));
    pads_.Choose(choice_, 0, pending_);
}

// The desktop hook goes first, so no callback can reach a source half taken down. The window
// itself is destroyed later, with the members, since both calls below still concern it.
RawInputSource::~RawInputSource() {
    desktopSwitch_.reset();
    desktopTarget = nullptr;
    if (!window_) return;
    if (sessionNotified_) WTSUnRegisterSessionNotification(window_.get());
    // Removal needs a null window: Windows refuses RIDEV_REMOVE with a target.
    RAWINPUTDEVICE devices[] = {{kGenericDesktop, kUsageKeyboard, RIDEV_REMOVE, nullptr},
                                {kGenericDesktop, kUsageMouse, RIDEV_REMOVE, nullptr}};
    RegisterRawInputDevices(devices, std::size(devices), sizeof(RAWINPUTDEVICE));
}

// Event times are whole microseconds after start_: 2.5 ms after it gives 2500. A time before
// start_ comes out negative.
std::int64_t RawInputSource::Since(Clock::time_point at) const {
    return std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count();
}

// Raw Input is asked for by kind; devices chosen by name are picked out as
// their input arrives.
void RawInputSource::Register() {
    // A name may belong to a keyboard or a mouse, so any name asks for both kinds.
    const bool byName = !choice_.names.empty();
    // The sink flag brings input while another window has focus and needs a target window; the
    // other flag brings WM_INPUT_DEVICE_CHANGE.
    const DWORD sink = RIDEV_INPUTSINK | RIDEV_DEVNOTIFY;
    RAWINPUTDEVICE devices[2] = {};
    UINT count = 0;
    // A kind no longer wanted is removed explicitly, because Choose calls this again over an
    // earlier registration.
    for (const auto& [usage, wanted] : {std::pair{kUsageKeyboard, choice_.keyboards || byName},
                                        std::pair{kUsageMouse, choice_.mice || byName}}) {
        devices[count++] = {kGenericDesktop, usage, wanted ? sink : RIDEV_REMOVE, wanted ? window_.get() : nullptr};
    }
    // Registered one at a time, so one kind failing does not cost the other. A failed removal is
    // not reported, as the kind may never have been registered.
    for (UINT i = 0; i < count; ++i) {
        if (!RegisterRawInputDevices(&devices[i], 1, sizeof(RAWINPUTDEVICE)) && devices[i].dwFlags != RIDEV_REMOVE) {
            notify_(std::string("cannot read ") + (devices[i].usUsage == kUsageKeyboard ? "keyboards" : "mice") +
                    " through Raw Input: " + LastError());
        }
    }
}

// Finds the device or adds it at first sight. The type given and the choice made count from then
// on; only Choose decides again. The reference stays valid while other devices come and go, until
// this one is erased.
RawInputSource::Device& RawInputSource::Known(HANDLE handle, DWORD type) {
    auto found = devices_.find(handle);
    if (found != devices_.end()) return found->second;
    Device device;
    device.type = type;
    // Injected input has no device handle; it all shares this one entry, chosen by kind or by this
    // name like a real device.
    if (handle == nullptr) {
        device.name = "input injected by a program";
    } else {
        const std::wstring path = DevicePath(handle);
        device.path = Utf8(path);
        device.name = Utf8(ProductName(path));
        // Without a product string the path serves as the name, so messages and Devices still have
        // something to show.
        if (device.name.empty()) device.name = device.path;
    }
    device.chosen = Chosen(device);
    if (device.chosen) notify_("taking " + device.name + " (" + KindName(type) + ")");
    return devices_.emplace(handle, std::move(device)).first->second;
}

// Raw Input tells of a device as it arrives or sends input; those there
// already, and those gone while padmap did not ask, are found here.
void RawInputSource::ListPresent() {
    std::vector<RAWINPUTDEVICELIST> list;
    UINT count = 0;
    UINT listed = static_cast<UINT>(-1);
    // Again while devices arrive between the count and the list.
    for (int attempt = 0; attempt < 3 && listed == static_cast<UINT>(-1); ++attempt) {
        if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) return;
        list.resize(count);
        listed = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
    }
    // After three failed tries the known devices stay as they are, rather than all being taken for
    // gone.
    if (listed == static_cast<UINT>(-1)) return;
    // Fewer devices may be listed than were counted; the surplus entries are cut so they are not
    // read as devices.
    list.resize(listed);
    // Collected first, because OnDeviceChange erases from devices_, which must not happen while
    // the loop walks it.
    std::vector<HANDLE> gone;
    for (const auto& [handle, device] : devices_) {
        const bool present = std::any_of(list.begin(), list.end(), [&](const RAWINPUTDEVICELIST& entry) {
            return entry.hDevice == handle;
        });
        // The null handle stands for injected input and is not a device Windows lists, so its
        // absence means nothing.
        if (handle != nullptr && !present) gone.push_back(handle);
    }
    for (const HANDLE handle : gone) OnDeviceChange(GIDC_REMOVAL, handle);
    for (const RAWINPUTDEVICELIST& entry : list) {
        if (entry.dwType == RIM_TYPEKEYBOARD || entry.dwType == RIM_TYPEMOUSE) Known(entry.hDevice, entry.dwType);
    }
}

// Handles one WM_INPUT: reads the report, drops it if its device is not chosen, then either
// translates it into pending_ or, for what the hooks deliver, only notes it with the witness.
void RawInputSource::OnInput(HRAWINPUT input) {
    UINT size = 0;
    if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0) return;
    // Never smaller than RAWINPUT, since the bytes are read through that type even when a report
    // is shorter. The buffer is kept between reports.
    buffer_.resize(std::max<std::size_t>(size, sizeof(RAWINPUT)));
    if (GetRawInputData(input, RID_INPUT, buffer_.data(), &size, sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1)) return;
    const auto* raw = reinterpret_cast<const RAWINPUT*>(buffer_.data());
    if (!Known(raw->header.hDevice, raw->header.dwType).chosen) return;
    const Clock::time_point now = Clock::now();
    const std::int64_t timeUs = Since(now);
    if (raw->header.dwType == RIM_TYPEKEYBOARD) {
        // Kept as reported, because FillScanCode may replace the whole key.
        const USHORT virtualKey = raw->data.keyboard.VKey;
        RawKey key{raw->data.keyboard.MakeCode, raw->data.keyboard.Flags, virtualKey};
        FillScanCode(key);
        // While the hook runs, keys come from it; Raw Input's only witness it.
        if (grab_.HooksKeyboards()) {
            if (Witnessed(virtualKey)) witness_.Reported({KeyCodeOf(key), now, true, key, {}});
            return;
        }
        TranslateKey(key, timeUs, keys_, pending_);
    } else if (raw->header.dwType == RIM_TYPEMOUSE) {
        const RAWMOUSE& mouse = raw->data.mouse;
        // The wheel's turn is signed but arrives in an unsigned field: 0xFF88 becomes -120, one
        // notch back, instead of 65416.
        const RawMouse report{mouse.usFlags, mouse.usButtonFlags, static_cast<std::int16_t>(mouse.usButtonData),
                              mouse.lLastX, mouse.lLastY};
        // Buttons and wheels likewise.
        const bool hooked = grab_.HooksMice();
        // Movement is taken from here even while the hooks run; the flag leaves out only what they
        // deliver.
        TranslateMouse(report, timeUs, !hooked, keys_, pending_);
        if (!hooked) return;
        // Each change is reported alone, with its own flag and no movement, so TakeUnseen can
        // replay one lost button without repeating the others or moving the mouse twice.
        for (const ButtonChange& change : ButtonChangesOfRawMouse(report.buttonFlags)) {
            witness_.Reported({change.code, now, false, {}, RawMouse{0, change.buttonFlags, 0, 0, 0}});
        }
    }
}

// Keys and buttons that reached Raw Input past the hooks: Windows removed
// them (it does so, without a word, with a hook that answered too slowly).
// The input was padmap's, and the hooks are set again.
void RawInputSource::TakeUnseen() {
    // These are translated with the time they arrived, not the time they were found missing, and
    // even when the hooks are too new to be judged.
    const std::vector<RawReport> unseen = witness_.Unseen(Clock::now());
    if (unseen.empty()) return;
    for (const RawReport& report : unseen) {
        if (report.isKey) {
            TranslateKey(report.rawKey, Since(report.at), keys_, pending_);
        } else {
            TranslateMouse(report.mouse, Since(report.at), true, keys_, pending_);
        }
    }
    // Reports from before the hooks were set are no sign of their removal.
    if (grab_.HooksRunFor() < kHookSettleTime) return;
    notify_("Windows removed padmap's keyboard and mouse hooks (an answer came too late): setting them again");
    // Forgotten before the new hooks start, so that old reports are not held against them.
    witness_.Clear();
    grab_.Rehook();
}

// Locking and disconnecting, at the console or remotely, count alike. Other session changes leave
// the state alone.
void RawInputSource::OnSessionChange(WPARAM change) {
    if (change == WTS_SESSION_LOCK || change == WTS_CONSOLE_DISCONNECT || change == WTS_REMOTE_DISCONNECT) {
        locked_ = true;
    } else if (change == WTS_SESSION_UNLOCK || change == WTS_CONSOLE_CONNECT || change == WTS_REMOTE_CONNECT) {
        locked_ = false;
    } else {
        return;
    }
    // Either reason keeps the input away: an unlock while the secure desktop still shows clears
    // locked_ but not otherDesktop_, so nothing is held yet.
    SessionAway(locked_ || otherDesktop_);
}

void CALLBACK RawInputSource::OnDesktopSwitch(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    RawInputSource* source = desktopTarget;
    if (source == nullptr) return;
    source->otherDesktop_ = !InputDesktopIsOurs();
    source->SessionAway(source->locked_ || source->otherDesktop_);
}

// One lock can be told both as a session change and as a desktop switch; only a real change acts,
// so the releases and the message come once. The releases go to pending_, and Wait does not poll
// controllers again until away_ is cleared.
void RawInputSource::SessionAway(bool away) {
    if (away == away_) return;
    away_ = away;
    if (away) {
        const std::int64_t timeUs = Since(Clock::now());
        ReleaseAll(timeUs, keys_, pending_);
        pads_.LetGo(timeUs, pending_);
        notify_("another desktop has the input: everything released until padmap's is back");
    } else {
        notify_("the desktop is back: held again once no key is down");
    }
    grab_.Suspend(away);
}

// Called for Windows' own messages and by ListPresent for devices it finds gone. Removing an
// unknown device does nothing.
void RawInputSource::OnDeviceChange(WPARAM change, HANDLE handle) {
    if (change == GIDC_ARRIVAL) {
        Known(handle, DeviceType(handle));
        return;
    }
    const auto found = devices_.find(handle);
    if (found == devices_.end()) return;
    if (found->second.chosen) {
        // Keys are not kept per device: all are let go, so none stays pressed.
        ReleaseAll(Since(Clock::now()), keys_, pending_);
        notify_("lost " + found->second.name);
    }
    // Erased last, as the name is still needed above; a device that returns is named and matched
    // anew.
    devices_.erase(found);
}

LRESULT CALLBACK RawInputSource::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The source's pointer comes with the creation message and is stored for the later ones. Any
    // message before that finds null and gets the default handling only.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* source = reinterpret_cast<RawInputSource*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (source != nullptr && message == WM_INPUT) source->OnInput(reinterpret_cast<HRAWINPUT>(lParam));
    if (source != nullptr && message == WM_INPUT_DEVICE_CHANGE) source->OnDeviceChange(wParam, reinterpret_cast<HANDLE>(lParam));
    if (source != nullptr && message == WM_WTSSESSION_CHANGE) source->OnSessionChange(wParam);
    // Every message goes on to Windows' default: WM_NCCREATE must succeed for the window to be
    // made, and WM_INPUT needs its clean-up there.
    return DefWindowProcW(window, message, wParam, lParam);
}

// Empties the thread's whole queue, not just this window's messages, and so also lets the
// desktop-switch callback run.
void RawInputSource::Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// Both this and OnInput fill in a missing scan code, so a key gets the same code from the hook and
// from Raw Input and the witness can pair them. The event carries the time the hook saw it, the
// witness the time it is taken here.
void RawInputSource::TakeHooked() {
    std::vector<HookedInput> hooked;
    grab_.Take(hooked);
    const Clock::time_point now = Clock::now();
    for (HookedInput& input : hooked) {
        if (input.isKey) {
            FillScanCode(input.key);
            if (Witnessed(input.key.virtualKey)) witness_.Hooked(KeyCodeOf(input.key), now);
            TranslateKey(input.key, Since(input.at), keys_, pending_);
        } else {
            for (const ButtonChange& change : ButtonChangesOfRawMouse(input.mouse.buttonFlags)) {
                witness_.Hooked(change.code, now);
            }
            TranslateMouse(input.mouse, Since(input.at), true, keys_, pending_);
        }
    }
}

bool RawInputSource::Wait(Clock::time_point deadline, std::vector<InputEvent>& events) {
    // Controllers and the grab once per period: the loop waits for each
    // period's deadline, and a wait cut short by a key (at 8 kHz, a mouse
    // report) comes back with the same deadline.
    if (deadline != polledFor_) {
        polledFor_ = deadline;
        const Clock::time_point now = Clock::now();
        // Controllers let go by SessionAway must not be pressed again while another desktop has
        // the input.
        if (!away_) pads_.Poll(now, Since(now), pending_);
        grab_.Renew();
    }
    for (;;) {
        // The order matters: Raw Input's reports and the hooks' input are both noted before
        // TakeUnseen compares them, or a key still waiting in the hooks' queue could pass for a
        // lost one.
        Pump();
        TakeHooked();
        TakeUnseen();
        if (!pending_.empty()) {
            // Appended, so whatever the caller already has in events stays. The first input ends
            // the wait early.
            events.insert(events.end(), pending_.begin(), pending_.end());
            pending_.clear();
            break;
        }
        // Rounded up: with 0.4 ms left it waits 1 ms, where rounding down would give 0 and return
        // before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        // Waiting only here: the messages' work (a device's name read as it
        // arrives) may stall, and the hooks must then pass input on.
        const HANDLE ready = grab_.Ready();
        grab_.Waiting(true);
        // MWMO_INPUTAVAILABLE also wakes for messages already queued but seen by an earlier peek;
        // without it they could lie there until the timeout. The result is not needed, as the loop
        // checks every source again.
        MsgWaitForMultipleObjectsEx(1, &ready, static_cast<DWORD>(left), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        grab_.Waiting(false);
    }
    return true;
}

void RawInputSource::UpdateGrab() {
    const bool keyboards = grabWanted_ && choice_.keyboards;
    const bool mice = grabWanted_ && choice_.mice;
    // Told once per choice, since Choose resets the flag, and only if some kind is not held as a
    // whole anyway.
    if (grabWanted_ && !nameHoldExplained_ && !choice_.names.empty() && !(choice_.keyboards && choice_.mice)) {
        nameHoldExplained_ = true;
        notify_("keyboards and mice chosen by name are read but not held: Windows lets padmap hold all "
                "keyboards or all mice, not one of them");
    }
    grab_.Hold(keyboards, mice);
}

// The wish is remembered apart from the choice, so Choose can apply it to the kinds newly chosen.
void RawInputSource::SetGrab(bool grab) {
    grabWanted_ = grab;
    UpdateGrab();
}

void RawInputSource::Choose(const DeviceChoice& choice) {
    // Stored first: Chosen, Register and UpdateGrab all read choice_ below.
    choice_ = choice;
    nameHoldExplained_ = false;
    // Keys are not kept per device: all are let go, and pressed again as they come.
    ReleaseAll(Since(Clock::now()), keys_, pending_);
    // Known decides only at first sight, so the devices already met are matched again here, with a
    // message just for those that change.
    for (auto& [handle, device] : devices_) {
        const bool chosen = Chosen(device);
        if (chosen && !device.chosen) notify_("taking " + device.name + " (" + KindName(device.type) + ")");
        if (!chosen && device.chosen) notify_("letting go of " + device.name);
        device.chosen = chosen;
    }
    if (window_) {
        Register();
        // Devices may have come or gone while their kind was not registered, with no message to
        // tell of it.
        ListPresent();
    }
    pads_.Choose(choice_, Since(Clock::now()), pending_);
    UpdateGrab();
}

std::vector<SourceDevice> RawInputSource::Devices() const {
    std::vector<SourceDevice> devices;
    for (const auto& [handle, device] : devices_) {
        if (!device.chosen) continue;
        // Holding works by kind, so a device counts as held when its whole kind is.
        const bool held = (device.type == RIM_TYPEKEYBOARD && grab_.HoldsKeyboards()) ||
                          (device.type == RIM_TYPEMOUSE && grab_.HoldsMice());
        devices.push_back({device.name, held});
    }
    const std::vector<SourceDevice> pads = pads_.Devices();
    devices.insert(devices.end(), pads.begin(), pads.end());
    return devices;
}

}  // namespace zav::padmap::win32

namespace zav::padmap {

// The result is not null even if the window could not be made: that failure goes to notify, and
// the source then serves without Raw Input.
std::unique_ptr<InputSource> OpenDeviceSource(const DeviceChoice& choice, Clock::time_point start, Notify notify) {
    return std::make_unique<win32::RawInputSource>(choice, start, std::move(notify));
}

}  // namespace zav::padmap
