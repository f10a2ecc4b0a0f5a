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
        source.Collect(20ms);
        EXPECT_EQ(CursorHeld(), grab);
        SendSequence();
        const std::vector<InputEvent> events = source.Collect(300ms);
        EXPECT_EQ(Described(events), expected);
        EXPECT_TRUE(PressedBeforeReleased(events, kKeyW));
        EXPECT_TRUE(PressedBeforeReleased(events, kButtonLeft));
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
    static int Keys() { return keys; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION) ++keys;
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline std::atomic<int> keys{0};
    std::thread thread_;
    DWORD threadId_ = 0;
};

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

}  // namespace
}  // namespace zav::padmap::win32
