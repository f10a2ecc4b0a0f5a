// The Windows input backend driven through the system: its window made,
// Raw Input registered, messages pumped, the grab's hooks set and removed,
// and input injected with SendInput.
#include "win32/raw_input_source.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace zav::padmap::win32 {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kKeyW = 17;
constexpr std::uint16_t kButtonLeft = 0x110;

void SendKey(WORD scanCode, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = scanCode;
    input.ki.dwFlags = KEYEVENTF_SCANCODE | (up ? KEYEVENTF_KEYUP : 0);
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

void SendMouse(DWORD flags, LONG dx, LONG dy, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

// W pressed, the mouse moved, its left button pressed, the wheel turned one
// notch, W and the button released.
void SendSequence() {
    SendKey(0x11, false);
    SendMouse(MOUSEEVENTF_MOVE, 5, -3);
    SendMouse(MOUSEEVENTF_LEFTDOWN, 0, 0);
    SendMouse(MOUSEEVENTF_WHEEL, 0, 0, WHEEL_DELTA);
    SendKey(0x11, true);
    SendMouse(MOUSEEVENTF_LEFTUP, 0, 0);
}

struct Source {
    explicit Source(const DeviceChoice& choice = {})
        : source(choice, Clock::now(), [this](const std::string& text) { messages.push_back(text); }) {}

    // What arrives within the time.
    std::vector<InputEvent> Collect(std::chrono::milliseconds time) {
        std::vector<InputEvent> events;
        const Clock::time_point end = Clock::now() + time;
        while (Clock::now() < end) {
            EXPECT_TRUE(source.Wait(std::min(end, Clock::now() + 4ms), events));
        }
        return events;
    }

    std::vector<std::string> messages;
    RawInputSource source;
};

// "key W 1" and the like, sorted: Raw Input and the hooks are read one
// after the other, so their order between them is not kept.
std::vector<std::string> Described(const std::vector<InputEvent>& events) {
    std::vector<std::string> lines;
    for (const InputEvent& event : events) {
        lines.push_back(std::string(InputTypeName(event.type)) + " " + InputName(event.type, event.code) + " " +
                        std::to_string(event.value));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> Described(std::initializer_list<InputEvent> events) {
    return Described(std::vector<InputEvent>(events));
}

// A key's press comes before its release.
bool PressedBeforeReleased(const std::vector<InputEvent>& events, std::uint16_t code) {
    auto is = [&](std::int32_t value) {
        return [=](const InputEvent& event) { return event.type == InputType::Key && event.code == code && event.value == value; };
    };
    return std::find_if(events.begin(), events.end(), is(kPressed)) <
           std::find_if(events.begin(), events.end(), is(kReleased));
}

bool CursorHeld() {
    RECT clip{};
    return GetClipCursor(&clip) && clip.right - clip.left == 1 && clip.bottom - clip.top == 1;
}

TEST(RawInputSource, WaitsUntilTheDeadlineWithNothingToRead) {
    Source source;
    std::vector<InputEvent> events;
    const Clock::time_point deadline = Clock::now() + 50ms;
    EXPECT_TRUE(source.source.Wait(deadline, events));
    EXPECT_GE(Clock::now(), deadline);
    EXPECT_TRUE(events.empty());
    // The window, Raw Input and XInput all there.
    for (const std::string& message : source.messages) {
        EXPECT_EQ(message.find("cannot"), std::string::npos) << message;
        EXPECT_EQ(message.find("XInput is not"), std::string::npos) << message;
    }
}

// Injected input reaches Raw Input (devices not held) and the hooks (held),
// as the same events either way.
TEST(RawInputSource, InjectedKeysAndMouseArriveAsEvdevEvents) {
    const auto expected = Described({{0, InputType::Key, kKeyW, kPressed},
                                     {0, InputType::Key, kKeyW, kReleased},
                                     {0, InputType::Key, kButtonLeft, kPressed},
                                     {0, InputType::Key, kButtonLeft, kReleased},
                                     {0, InputType::Relative, kRelX, 5},
                                     {0, InputType::Relative, kRelY, -3},
                                     {0, InputType::Relative, kRelWheel, 1}});
    for (const bool grab : {false, true}) {
        SCOPED_TRACE(grab ? "held" : "not held");
        Source source;
        source.source.SetGrab(grab);
        // Held: the hooks run long enough that a report they missed is told.
        source.Collect(grab ? 400ms : 20ms);
        EXPECT_EQ(CursorHeld(), grab);
        SendSequence();
        const std::vector<InputEvent> events = source.Collect(300ms);
        EXPECT_EQ(Described(events), expected);
        EXPECT_TRUE(PressedBeforeReleased(events, kKeyW));
        EXPECT_TRUE(PressedBeforeReleased(events, kButtonLeft));
        // Raw Input's reports all matched the hooks' events (wine reports
        // kept buttons too): no removal seen where there was none.
        source.Collect(kHookMatchTime * 2);
        for (const std::string& message : source.messages) EXPECT_EQ(message.find("removed"), std::string::npos) << message;
        source.source.SetGrab(false);
        EXPECT_FALSE(CursorHeld());
    }
}

// What the desktop gets of the keyboard: a low-level hook set before the
// grab's, so that it is called after it, and only for what the grab passes on.
class DesktopWatch {
public:
    DesktopWatch() {
        std::promise<void> started;
        thread_ = std::thread([this, &started] {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, Hook, GetModuleHandleW(nullptr), 0);
            threadId_ = GetCurrentThreadId();
            started.set_value();
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            UnhookWindowsHookEx(hook);
        });
        started.get_future().wait();
    }
    ~DesktopWatch() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    static int Keys() { return downs + ups; }
    static int Downs() { return downs; }
    static int Ups() { return ups; }
    // Whether the last key the desktop got was a release: nothing left down.
    static bool LastUp() { return lastUp; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION) {
            const bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
            ++(up ? ups : downs);
            lastUp = up;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline std::atomic<int> downs{0};
    static inline std::atomic<int> ups{0};
    static inline std::atomic<bool> lastUp{true};
    std::thread thread_;
    DWORD threadId_ = 0;
};

// What the desktop got since it was made.
struct DesktopCount {
    int downs = DesktopWatch::Downs();
    int ups = DesktopWatch::Ups();
    int Downs() const { return DesktopWatch::Downs() - downs; }
    int Ups() const { return DesktopWatch::Ups() - ups; }
};

std::vector<InputEvent> KeyEvents(const std::vector<InputEvent>& events, std::uint16_t code) {
    std::vector<InputEvent> keys;
    for (const InputEvent& event : events) {
        if (event.type == InputType::Key && event.code == code) keys.push_back(event);
    }
    return keys;
}

// Held keys are kept from the desktop while the loop answers; once it has
// been away too long (hung), they pass to the desktop, and padmap still
// sees them.
TEST(RawInputSource, HeldKeysPassToTheDesktopWhileTheLoopDoesNotAnswer) {
    const DesktopWatch desktop;
    Source source;
    const auto tap = Described({{0, InputType::Key, kKeyW, kPressed}, {0, InputType::Key, kKeyW, kReleased}});
    source.source.SetGrab(true);
    source.Collect(20ms);
    int before = DesktopWatch::Keys();
    SendKey(0x11, false);
    SendKey(0x11, true);
    EXPECT_EQ(Described(source.Collect(100ms)), tap);
    EXPECT_EQ(DesktopWatch::Keys(), before);

    std::this_thread::sleep_for(kLoopAwayLimit + 100ms);
    before = DesktopWatch::Keys();
    SendKey(0x11, false);
    SendKey(0x11, true);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(DesktopWatch::Keys(), before + 2);
    EXPECT_EQ(Described(source.Collect(100ms)), tap);

    // Let go: everything reaches the desktop.
    source.source.SetGrab(false);
    before = DesktopWatch::Keys();
    SendKey(0x11, false);
    SendKey(0x11, true);
    source.Collect(100ms);
    EXPECT_EQ(DesktopWatch::Keys(), before + 2);
}

// A key's release goes where its press went, though the loop came back or
// went away between them: the desktop never keeps a key down, padmap never.
TEST(RawInputSource, AReleaseFollowsItsPressAcrossTheLoopsAbsence) {
    const DesktopWatch desktop;
    const auto tap = Described({{0, InputType::Key, kKeyW, kPressed}, {0, InputType::Key, kKeyW, kReleased}});
    const struct {
        const char* name;
        bool pressedWhileAway;
        int desktopGets;  // presses and releases each
    } cases[] = {{"pressed while away, released once back", true, 1},
                 {"pressed while answering, released while away", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source source;
        source.source.SetGrab(true);
        std::vector<InputEvent> events = source.Collect(20ms);
        const DesktopCount count;
        auto away = [] { std::this_thread::sleep_for(kLoopAwayLimit + 100ms); };
        if (c.pressedWhileAway) away();
        SendKey(0x11, false);
        std::this_thread::sleep_for(50ms);
        if (c.pressedWhileAway) {
            const std::vector<InputEvent> more = source.Collect(50ms);
            events.insert(events.end(), more.begin(), more.end());
        } else {
            away();
        }
        SendKey(0x11, true);
        const std::vector<InputEvent> more = source.Collect(100ms);
        events.insert(events.end(), more.begin(), more.end());
        EXPECT_EQ(count.Downs(), c.desktopGets);
        EXPECT_EQ(count.Ups(), c.desktopGets);
        // padmap sees both either way.
        EXPECT_EQ(Described(KeyEvents(events, kKeyW)), tap);
    }
}

// A hold asked for while a key is down starts when it is up: the desktop
// gets that key's release, and keys after it are held.
TEST(RawInputSource, AHoldStartsOnceTheKeyDownIsUp) {
    const DesktopWatch desktop;
    Source source;
    source.Collect(20ms);
    const DesktopCount count;
    SendKey(0x11, false);
    std::this_thread::sleep_for(50ms);
    source.source.SetGrab(true);
    source.Collect(50ms);
    SendKey(0x11, true);
    source.Collect(50ms);
    EXPECT_EQ(count.Downs(), 1);
    EXPECT_EQ(count.Ups(), 1);
    SendKey(0x11, false);
    SendKey(0x11, true);
    const std::vector<InputEvent> held = source.Collect(100ms);
    EXPECT_EQ(count.Downs(), 1);
    EXPECT_EQ(count.Ups(), 1);
    EXPECT_EQ(Described(KeyEvents(held, kKeyW)),
              Described({{0, InputType::Key, kKeyW, kPressed}, {0, InputType::Key, kKeyW, kReleased}}));
}

// Keys typed while the hold starts and ends, again and again: whichever way
// each press went, its release went too, so nothing stays down anywhere (a
// hold that ends while padmap has a key down gives the desktop a release it
// never saw pressed, which leaves nothing down).
TEST(RawInputSource, KeysTypedWhileAHoldStartsAndEnds) {
    const DesktopWatch desktop;
    Source source;
    const DesktopCount count;
    std::atomic<bool> typing{true};
    std::thread typist([&] {
        while (typing) {
            SendKey(0x11, false);
            SendKey(0x11, true);
        }
    });
    std::vector<InputEvent> events;
    for (int i = 0; i < 10; ++i) {
        source.source.SetGrab(i % 2 == 0);
        const std::vector<InputEvent> more = source.Collect(20ms);
        events.insert(events.end(), more.begin(), more.end());
    }
    typing = false;
    typist.join();
    source.source.SetGrab(false);
    const std::vector<InputEvent> more = source.Collect(100ms);
    events.insert(events.end(), more.begin(), more.end());
    EXPECT_GT(count.Downs(), 0);
    EXPECT_TRUE(DesktopWatch::LastUp());
    const std::vector<InputEvent> keys = KeyEvents(events, kKeyW);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back().value, kReleased);
}

// Typed text (an on-screen keyboard's, a remote tool's) is no key: the hook
// leaves it to the desktop. (Not held, Windows' Raw Input reports it as
// VK_PACKET, which the translation's table covers; wine's reports it with no
// virtual key, as it reports its injected scan codes.)
TEST(RawInputSource, TypedTextIsLeftToTheDesktop) {
    const DesktopWatch desktop;
    Source source;
    source.source.SetGrab(true);
    source.Collect(20ms);
    const DesktopCount count;
    for (const bool up : {false, true}) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = L'd';
        input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
        ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    }
    EXPECT_TRUE(source.Collect(100ms).empty());
    EXPECT_EQ(count.Downs(), 1);
    EXPECT_EQ(count.Ups(), 1);
}

// Another desktop takes the input (a locked session, Ctrl+Alt+Del, a UAC
// prompt): what padmap holds is released, the desktop gets everything, and
// the hold comes back with padmap's desktop.
TEST(RawInputSource, AnotherDesktopTakesTheInput) {
    const DesktopWatch desktop;
    Source source;
    source.source.SetGrab(true);
    source.Collect(20ms);
    SendKey(0x11, false);
    EXPECT_EQ(Described(source.Collect(100ms)), Described({{0, InputType::Key, kKeyW, kPressed}}));

    source.source.SessionAway(true);
    EXPECT_EQ(Described(source.Collect(50ms)), Described({{0, InputType::Key, kKeyW, kReleased}}));
    EXPECT_FALSE(CursorHeld());
    const DesktopCount count;
    SendKey(0x11, true);
    SendKey(0x1E, false);
    SendKey(0x1E, true);
    source.Collect(100ms);
    EXPECT_EQ(count.Downs(), 1);
    EXPECT_EQ(count.Ups(), 2);

    source.source.SessionAway(false);
    source.Collect(20ms);
    EXPECT_TRUE(CursorHeld());
    SendKey(0x11, false);
    SendKey(0x11, true);
    EXPECT_EQ(Described(source.Collect(100ms)),
              Described({{0, InputType::Key, kKeyW, kPressed}, {0, InputType::Key, kKeyW, kReleased}}));
    EXPECT_EQ(count.Downs(), 1);
    EXPECT_EQ(count.Ups(), 2);
    source.source.SetGrab(false);
}

TEST(RawInputSource, ADeviceChosenByNameAlone) {
    DeviceChoice byName;
    byName.keyboards = false;
    byName.mice = false;
    byName.controllers = false;
    byName.names = {"keyboard"};  // wine's is "Wine HID keyboard"
    Source source(byName);
    source.Collect(20ms);
    SendSequence();
    EXPECT_EQ(Described(source.Collect(300ms)),
              Described({{0, InputType::Key, kKeyW, kPressed}, {0, InputType::Key, kKeyW, kReleased}}));
    // Taken by a name the injected keys do not have: nothing.
    byName.names = {"no such device"};
    source.source.Choose(byName);
    SendSequence();
    EXPECT_TRUE(source.Collect(300ms).empty());
}

// What the page shows: "Wine HID keyboard 1" and the like, the number
// telling held.
std::vector<std::string> Shown(const std::vector<SourceDevice>& devices) {
    std::vector<std::string> lines;
    for (const SourceDevice& device : devices) lines.push_back(device.name + (device.held ? " 1" : " 0"));
    std::sort(lines.begin(), lines.end());
    return lines;
}

DeviceChoice Choice(bool keyboards, bool mice, std::vector<std::string> names = {}) {
    DeviceChoice choice;
    choice.keyboards = keyboards;
    choice.mice = mice;
    choice.controllers = false;
    choice.names = std::move(names);
    return choice;
}

// The keyboards and mice there from the start, before any of them sent
// input, named as the profile's names match them, held while the grab
// holds their kind. (Wine has one of each and no XInput controller.)
TEST(RawInputSource, NamesTheDevicesItReadsAndWhetherItHoldsThem) {
    using Lines = std::vector<std::string>;
    const struct {
        const char* name;
        DeviceChoice choice;
        Lines letGo;
        Lines held;
    } cases[] = {
        {"keyboards and mice", Choice(true, true), {"Wine HID keyboard 0", "Wine HID mouse 0"},
         {"Wine HID keyboard 1", "Wine HID mouse 1"}},
        {"keyboards", Choice(true, false), {"Wine HID keyboard 0"}, {"Wine HID keyboard 1"}},
        {"mice", Choice(false, true), {"Wine HID mouse 0"}, {"Wine HID mouse 1"}},
        // Windows holds all of a kind or none: read, never held.
        {"a mouse by its name", Choice(false, false, {"HID mouse"}), {"Wine HID mouse 0"}, {"Wine HID mouse 0"}},
        {"a mouse by its name, keyboards held", Choice(true, false, {"HID mouse"}),
         {"Wine HID keyboard 0", "Wine HID mouse 0"}, {"Wine HID keyboard 1", "Wine HID mouse 0"}},
        {"nothing", Choice(false, false, {"no such device"}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source source(c.choice);
        EXPECT_EQ(Shown(source.source.Devices()), c.letGo);
        source.source.SetGrab(true);
        source.Collect(20ms);
        EXPECT_EQ(Shown(source.source.Devices()), c.held);
        source.source.SetGrab(false);
        EXPECT_EQ(Shown(source.source.Devices()), c.letGo);
    }
}

// A held device is let go while another desktop has the input, and held
// again once padmap's is back.
TEST(RawInputSource, DevicesAreNotHeldWhileAnotherDesktopHasTheInput) {
    Source source(Choice(true, true));
    source.source.SetGrab(true);
    source.Collect(20ms);
    source.source.SessionAway(true);
    EXPECT_EQ(Shown(source.source.Devices()), (std::vector<std::string>{"Wine HID keyboard 0", "Wine HID mouse 0"}));
    source.source.SessionAway(false);
    source.Collect(20ms);
    EXPECT_EQ(Shown(source.source.Devices()), (std::vector<std::string>{"Wine HID keyboard 1", "Wine HID mouse 1"}));
    source.source.SetGrab(false);
}

// A shown name, put in a profile's names, takes that device; another
// profile's choice changes the list at once.
TEST(RawInputSource, AShownNameChoosesItsDevice) {
    Source source(Choice(true, true));
    const std::vector<SourceDevice> all = source.source.Devices();
    ASSERT_EQ(all.size(), 2u);
    for (const SourceDevice& device : all) {
        SCOPED_TRACE(device.name);
        source.source.Choose(Choice(false, false, {device.name}));
        EXPECT_EQ(Shown(source.source.Devices()), std::vector<std::string>{device.name + " 0"});
    }
    source.source.Choose(Choice(false, false));
    EXPECT_TRUE(source.source.Devices().empty());
}

}  // namespace
}  // namespace zav::padmap::win32
