// Input devices made with uinput, for padmap in the guest: a keyboard and a
// mouse, or a game controller. Waits until another program holds them all
// (EVIOCGRAB), presses and moves, quits it with its quit key, and checks that
// they are let go afterwards. On the way it checks what holding means to
// another reader of the keyboard, unplugs it and plugs it in again, or holds
// a key down from before the holder starts.
#include <fcntl.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace {

using zav::platform::UniqueFd;
using namespace std::chrono_literals;

// An input the device has; absolute axes with their range.
struct Code {
    unsigned type;
    unsigned code;
    int minimum = 0;
    int maximum = 0;
};

unsigned long SetBitRequest(unsigned type) {
    switch (type) {
    case EV_REL: return UI_SET_RELBIT;
    case EV_ABS: return UI_SET_ABSBIT;
    default: return UI_SET_KEYBIT;
    }
}

UniqueFd MakeDevice(const char* name, std::initializer_list<Code> codes) {
    UniqueFd fd(::open("/dev/uinput", O_WRONLY | O_CLOEXEC));
    if (!fd.Valid()) return fd;
    for (const Code& c : codes) {
        ioctl(fd.Get(), UI_SET_EVBIT, c.type);
        ioctl(fd.Get(), SetBitRequest(c.type), c.code);
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1234;
    setup.id.product = 0x5678;
    std::snprintf(setup.name, sizeof setup.name, "%s", name);
    if (ioctl(fd.Get(), UI_DEV_SETUP, &setup) < 0) return UniqueFd();
    for (const Code& c : codes) {
        if (c.type != EV_ABS) continue;
        uinput_abs_setup axis{};
        axis.code = static_cast<__u16>(c.code);
        axis.absinfo.minimum = c.minimum;
        axis.absinfo.maximum = c.maximum;
        if (ioctl(fd.Get(), UI_ABS_SETUP, &axis) < 0) return UniqueFd();
    }
    if (ioctl(fd.Get(), UI_DEV_CREATE) < 0) return UniqueFd();
    return fd;
}

// /dev/input/eventN of a uinput device, once the kernel has made it.
std::string EventNode(const UniqueFd& device) {
    char sysname[64] = {};
    if (ioctl(device.Get(), UI_GET_SYSNAME(sizeof sysname), sysname) < 0) return "";
    for (int i = 0; i < 50; ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(std::string("/sys/devices/virtual/input/") + sysname, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("event", 0) == 0 && std::filesystem::exists("/dev/input/" + name)) return "/dev/input/" + name;
        }
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

// Whether another program holds the device: our own grab is refused.
bool HeldByAnother(const std::string& node) {
    UniqueFd fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC));
    if (ioctl(fd.Get(), EVIOCGRAB, 1) == 0) {
        ioctl(fd.Get(), EVIOCGRAB, 0);
        return false;
    }
    return errno == EBUSY;
}

bool WaitUntil(bool held, const std::vector<std::string>& nodes, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::all_of(nodes.begin(), nodes.end(), [&](const std::string& node) { return HeldByAnother(node) == held; })) {
            return true;
        }
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

void Emit(const UniqueFd& device, std::initializer_list<input_event> events) {
    for (input_event event : events) {
        if (::write(device.Get(), &event, sizeof event) != sizeof event) std::perror("uinput write");
    }
    const input_event report{{}, EV_SYN, SYN_REPORT, 0};
    if (::write(device.Get(), &report, sizeof report) != sizeof report) std::perror("uinput write");
    std::this_thread::sleep_for(300ms);
}

// Whether a reader of its own (not holding it) gets the device's key events:
// drains what it got until it has been quiet a while.
bool ReaderSeesKeys(const UniqueFd& reader) {
    bool seen = false;
    pollfd fd{reader.Get(), POLLIN, 0};
    while (::poll(&fd, 1, 300) > 0) {
        input_event event{};
        while (::read(reader.Get(), &event, sizeof event) == sizeof event) seen = seen || event.type == EV_KEY;
    }
    return seen;
}

input_event Event(unsigned type, unsigned code, int value) {
    return input_event{{}, static_cast<__u16>(type), static_cast<__u16>(code), value};
}

// A 1000 Hz mouse moving by (x, y) each millisecond for 40 ms, on a grid so
// that a late wake-up does not slow it down.
void MoveMouse(const UniqueFd& mouse, int x, int y) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 1; k <= 40; ++k) {
        std::this_thread::sleep_until(start + k * 1ms);
        const input_event events[] = {Event(EV_REL, REL_X, x), Event(EV_REL, REL_Y, y), {{}, EV_SYN, SYN_REPORT, 0}};
        if (::write(mouse.Get(), events, sizeof events) != sizeof events) std::perror("uinput write");
    }
    std::this_thread::sleep_for(300ms);
}

void Say(const char* text) {
    std::printf("uinput: %s\n", text);
    std::fflush(stdout);
}

// The devices' nodes, once they are held.
bool WaitUntilHeld(const std::vector<std::string>& nodes) {
    for (const std::string& node : nodes) Say(node.empty() ? "a device without node" : node.c_str());
    if (std::find(nodes.begin(), nodes.end(), "") != nodes.end()) return false;
    if (!WaitUntil(true, nodes, std::chrono::seconds(60))) {
        Say("nobody took the devices");
        return false;
    }
    Say("all held");
    std::this_thread::sleep_for(500ms);
    return true;
}

bool WaitUntilLetGo(const std::vector<std::string>& nodes) {
    if (!WaitUntil(false, nodes, std::chrono::seconds(20))) {
        Say("still held");
        return false;
    }
    Say("all let go");
    return true;
}

UniqueFd MakeKeyboard() {
    return MakeDevice("zav test keyboard", {{EV_KEY, KEY_W}, {EV_KEY, KEY_A}, {EV_KEY, KEY_Z}, {EV_KEY, KEY_SPACE},
                                            {EV_KEY, KEY_F10}, {EV_KEY, KEY_F12}});
}

void Tap(const UniqueFd& device, unsigned key) {
    Emit(device, {Event(EV_KEY, key, 1)});
    Emit(device, {Event(EV_KEY, key, 0)});
}

// Held, another reader of the keyboard gets nothing; let go with F12, it
// gets the keys; F12 again takes it back.
bool GrabKeyLetsGo(const UniqueFd& keyboard, const std::vector<std::string>& nodes) {
    const UniqueFd reader(::open(nodes[0].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ReaderSeesKeys(reader);
    Tap(keyboard, KEY_A);
    if (ReaderSeesKeys(reader)) {
        Say("held, yet another reader saw the keys");
        return false;
    }
    Tap(keyboard, KEY_F12);
    if (!WaitUntil(false, nodes, std::chrono::seconds(20))) {
        Say("still held after F12");
        return false;
    }
    ReaderSeesKeys(reader);
    Tap(keyboard, KEY_A);
    if (!ReaderSeesKeys(reader)) {
        Say("let go, yet another reader saw no keys");
        return false;
    }
    Say("let go with F12: another reader sees the keys");
    Tap(keyboard, KEY_F12);
    if (!WaitUntil(true, nodes, std::chrono::seconds(20))) {
        Say("not held again after F12");
        return false;
    }
    Say("held again after F12");
    std::this_thread::sleep_for(300ms);
    return true;
}

int KeyboardAndMouse(bool pressQuit) {
    UniqueFd keyboard = MakeKeyboard();
    const UniqueFd mouse = MakeDevice("zav test mouse", {{EV_KEY, BTN_LEFT}, {EV_REL, REL_X}, {EV_REL, REL_Y},
                                                         {EV_REL, REL_WHEEL}});
    if (!keyboard.Valid() || !mouse.Valid()) {
        std::perror("uinput");
        return 1;
    }
    std::vector<std::string> nodes = {EventNode(keyboard), EventNode(mouse)};
    if (!WaitUntilHeld(nodes)) return 1;
    if (pressQuit && !GrabKeyLetsGo(keyboard, nodes)) return 1;
    Emit(keyboard, {Event(EV_KEY, KEY_W, 1)});
    MoveMouse(mouse, 5, 8);  // 20 and 32 counts per 4 ms
    Emit(keyboard, {Event(EV_KEY, KEY_W, 0)});
    Emit(mouse, {Event(EV_KEY, BTN_LEFT, 1)});
    Emit(mouse, {Event(EV_KEY, BTN_LEFT, 0)});
    Emit(mouse, {Event(EV_REL, REL_WHEEL, 1)});
    if (!pressQuit) {
        Say("done");
        return WaitUntilLetGo(nodes) ? 0 : 1;
    }
    // Unplugged with W down, plugged in again: then SPACE.
    Emit(keyboard, {Event(EV_KEY, KEY_W, 1)});
    keyboard = UniqueFd();
    Say("keyboard unplugged with W down");
    std::this_thread::sleep_for(500ms);
    keyboard = MakeKeyboard();
    if (!keyboard.Valid()) {
        std::perror("uinput");
        return 1;
    }
    nodes[0] = EventNode(keyboard);
    if (!WaitUntilHeld(nodes)) return 1;
    Tap(keyboard, KEY_SPACE);
    Tap(keyboard, KEY_F10);
    return WaitUntilLetGo(nodes) ? 0 : 1;
}

// W is down before anybody holds the keyboard: it must not be held while W
// is down (the desktop would never see W go up), and must be once it is up.
int KeyDown() {
    const UniqueFd keyboard = MakeKeyboard();
    if (!keyboard.Valid()) {
        std::perror("uinput");
        return 1;
    }
    const std::vector<std::string> nodes = {EventNode(keyboard)};
    if (nodes[0].empty()) return 1;
    Emit(keyboard, {Event(EV_KEY, KEY_W, 1)});
    Say("W down");
    // The holder starts meanwhile.
    std::this_thread::sleep_for(3s);
    if (HeldByAnother(nodes[0])) {
        Say("held with W down");
        return 1;
    }
    Say("not held while W is down");
    Emit(keyboard, {Event(EV_KEY, KEY_W, 0)});
    if (!WaitUntil(true, nodes, std::chrono::seconds(20))) {
        Say("not held once W was up");
        return 1;
    }
    Say("held once W was up");
    std::this_thread::sleep_for(300ms);
    Tap(keyboard, KEY_F10);
    return WaitUntilLetGo(nodes) ? 0 : 1;
}

// Sticks with the range a USB pad reports, triggers of 0 to 255, the d-pad
// as a hat.
int Controller() {
    const UniqueFd pad = MakeDevice("zav test pad", {
        {EV_KEY, BTN_SOUTH}, {EV_KEY, BTN_EAST}, {EV_KEY, BTN_NORTH}, {EV_KEY, BTN_WEST},
        {EV_KEY, BTN_TL}, {EV_KEY, BTN_TR}, {EV_KEY, BTN_SELECT}, {EV_KEY, BTN_START}, {EV_KEY, BTN_MODE},
        {EV_ABS, ABS_X, -32768, 32767}, {EV_ABS, ABS_Y, -32768, 32767},
        {EV_ABS, ABS_RX, -32768, 32767}, {EV_ABS, ABS_RY, -32768, 32767},
        {EV_ABS, ABS_Z, 0, 255}, {EV_ABS, ABS_RZ, 0, 255},
        {EV_ABS, ABS_HAT0X, -1, 1}, {EV_ABS, ABS_HAT0Y, -1, 1},
    });
    if (!pad.Valid()) {
        std::perror("uinput");
        return 1;
    }
    const std::vector<std::string> nodes = {EventNode(pad)};
    if (!WaitUntilHeld(nodes)) return 1;
    Emit(pad, {Event(EV_ABS, ABS_X, 32767), Event(EV_ABS, ABS_Y, -32768), Event(EV_ABS, ABS_RX, -16384)});
    Emit(pad, {Event(EV_KEY, BTN_SOUTH, 1)});
    Emit(pad, {Event(EV_KEY, BTN_SOUTH, 0), Event(EV_ABS, ABS_Z, 100), Event(EV_ABS, ABS_RZ, 200)});
    Emit(pad, {Event(EV_ABS, ABS_X, 0), Event(EV_ABS, ABS_Y, 0), Event(EV_ABS, ABS_RX, 0),
               Event(EV_ABS, ABS_Z, 0), Event(EV_ABS, ABS_RZ, 0)});
    Emit(pad, {Event(EV_ABS, ABS_HAT0Y, -1)});
    Emit(pad, {Event(EV_ABS, ABS_HAT0Y, 0)});
    Emit(pad, {Event(EV_KEY, BTN_MODE, 1)});
    Emit(pad, {Event(EV_KEY, BTN_MODE, 0)});
    return WaitUntilLetGo(nodes) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (argc == 1 || mode == "--no-quit") return KeyboardAndMouse(argc == 1);
    if (mode == "--pad") return Controller();
    if (mode == "--key-down") return KeyDown();
    std::printf("Usage: zav-uinput-devices [--no-quit | --pad | --key-down]\n\n"
                "Makes \"zav test keyboard\" and \"zav test mouse\", waits until a program\n"
                "holds both, taps A (another reader must not see it), F12 (the program must\n"
                "let go: another reader sees A tapped then), F12 again (held again), presses\n"
                "W, moves the mouse 5 right and 8 down each ms for 40 ms, swaps W for the\n"
                "left button, turns the wheel a notch up, presses W, unplugs the keyboard and\n"
                "plugs it in again, taps SPACE once it is held, presses F10, and checks that\n"
                "both are let go. With --no-quit: no F12 taps, and after the wheel prints\n"
                "\"uinput: done\" and waits to be let go.\n"
                "--key-down: makes the keyboard alone, presses W, checks 3 s later that it\n"
                "is not held, lets W up, waits until it is held, presses F10.\n"
                "--pad: makes \"zav test pad\" instead, waits until it is held, pushes X\n"
                "full right, Y full up and RX half left, presses SOUTH, swaps it for the\n"
                "triggers Z at 100 and RZ at 200 of 255, centres everything, taps the\n"
                "d-pad's hat up, presses MODE, and checks that it is let go.\n"
                "Exit status 0 when the devices were held and let go.\n");
    return mode == "--help" || mode == "-h" ? 0 : 2;
}
