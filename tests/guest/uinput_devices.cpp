// A keyboard and a mouse made with uinput, for padmap in the guest: waits
// until another program holds both (EVIOCGRAB), presses and moves, quits it
// with F10, and checks that both are let go afterwards.
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/linux/unique_fd.h"

namespace {

using zav::platform::UniqueFd;
using namespace std::chrono_literals;

struct Code {
    unsigned type;
    unsigned code;
};

UniqueFd MakeDevice(const char* name, std::initializer_list<Code> codes) {
    UniqueFd fd(::open("/dev/uinput", O_WRONLY | O_CLOEXEC));
    if (!fd.Valid()) return fd;
    for (const Code& c : codes) {
        ioctl(fd.Get(), UI_SET_EVBIT, c.type);
        ioctl(fd.Get(), c.type == EV_KEY ? UI_SET_KEYBIT : UI_SET_RELBIT, c.code);
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1234;
    setup.id.product = 0x5678;
    std::snprintf(setup.name, sizeof setup.name, "%s", name);
    if (ioctl(fd.Get(), UI_DEV_SETUP, &setup) < 0 || ioctl(fd.Get(), UI_DEV_CREATE) < 0) return UniqueFd();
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

bool WaitUntil(bool held, const std::string& keyboard, const std::string& mouse, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (HeldByAnother(keyboard) == held && HeldByAnother(mouse) == held) return true;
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

input_event Event(unsigned type, unsigned code, int value) {
    return input_event{{}, static_cast<__u16>(type), static_cast<__u16>(code), value};
}

}  // namespace

int main(int argc, char** argv) {
    const bool pressQuit = argc == 1;
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--no-quit") != 0)) {
        std::printf("Usage: zav-uinput-devices [--no-quit]\n\nMakes \"zav test keyboard\" and \"zav test mouse\", waits until a\n"
                    "program holds both, presses W, moves the mouse (20, -30), swaps W for the\n"
                    "left button, presses F10 (unless --no-quit: prints \"uinput: done\"), and\n"
                    "checks that both are let go. Exit status 0 when they were held and let go.\n");
        return std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    const UniqueFd keyboard = MakeDevice("zav test keyboard", {{EV_KEY, KEY_W}, {EV_KEY, KEY_A}, {EV_KEY, KEY_Z},
                                                               {EV_KEY, KEY_SPACE}, {EV_KEY, KEY_F10}});
    const UniqueFd mouse = MakeDevice("zav test mouse", {{EV_KEY, BTN_LEFT}, {EV_REL, REL_X}, {EV_REL, REL_Y}});
    if (!keyboard.Valid() || !mouse.Valid()) {
        std::perror("uinput");
        return 1;
    }
    const std::string keyboardNode = EventNode(keyboard);
    const std::string mouseNode = EventNode(mouse);
    std::printf("uinput: keyboard %s, mouse %s\n", keyboardNode.c_str(), mouseNode.c_str());
    std::fflush(stdout);
    if (keyboardNode.empty() || mouseNode.empty()) return 1;
    if (!WaitUntil(true, keyboardNode, mouseNode, std::chrono::seconds(60))) {
        std::printf("uinput: nobody took the devices\n");
        return 1;
    }
    std::printf("uinput: both held\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(500ms);
    Emit(keyboard, {Event(EV_KEY, KEY_W, 1)});
    Emit(mouse, {Event(EV_REL, REL_X, 20), Event(EV_REL, REL_Y, 30)});
    Emit(keyboard, {Event(EV_KEY, KEY_W, 0)});
    Emit(mouse, {Event(EV_KEY, BTN_LEFT, 1)});
    Emit(mouse, {Event(EV_KEY, BTN_LEFT, 0)});
    if (pressQuit) {
        Emit(keyboard, {Event(EV_KEY, KEY_F10, 1)});
        Emit(keyboard, {Event(EV_KEY, KEY_F10, 0)});
    } else {
        std::printf("uinput: done\n");
        std::fflush(stdout);
    }
    if (!WaitUntil(false, keyboardNode, mouseNode, std::chrono::seconds(20))) {
        std::printf("uinput: still held\n");
        return 1;
    }
    std::printf("uinput: both let go\n");
    return 0;
}
