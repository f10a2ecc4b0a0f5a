// XInput's four slots read through a stand-in for XInputGetState: what is
// read when, controllers coming and going, and the slots a profile chooses;
// and the system's XInput kept loaded.
#include "win32/xinput_pads.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zav::padmap::win32 {
namespace {

using namespace std::chrono_literals;

struct FakeSlot {
    bool connected = false;
    XINPUT_STATE state{};
    int reads = 0;
};

std::array<FakeSlot, XUSER_MAX_COUNT> fakeSlots;

DWORD WINAPI FakeGetState(DWORD slot, XINPUT_STATE* state) {
    ++fakeSlots[slot].reads;
    if (!fakeSlots[slot].connected) return ERROR_DEVICE_NOT_CONNECTED;
    *state = fakeSlots[slot].state;
    return ERROR_SUCCESS;
}

void Set(std::size_t slot, DWORD packet, WORD buttons, SHORT thumbLX = 0) {
    fakeSlots[slot].connected = true;
    fakeSlots[slot].state.dwPacketNumber = packet;
    fakeSlots[slot].state.Gamepad.wButtons = buttons;
    fakeSlots[slot].state.Gamepad.sThumbLX = thumbLX;
}

class XInputPadsTest : public ::testing::Test {
protected:
    XInputPadsTest() { fakeSlots = {}; }

    // "key PAD_SOUTH 1" and the like, of the events of a poll at start + at.
    std::vector<std::string> Poll(Clock::duration at) {
        std::vector<InputEvent> events;
        pads.Poll(start + at, 0, events);
        return Lines(events);
    }

    static std::vector<std::string> Lines(const std::vector<InputEvent>& events) {
        std::vector<std::string> lines;
        for (const InputEvent& event : events) {
            lines.push_back(std::string(InputTypeName(event.type)) + " " + InputName(event.type, event.code) + " " +
                            std::to_string(event.value));
        }
        return lines;
    }

    std::vector<std::string> Choose(const DeviceChoice& choice) {
        std::vector<InputEvent> events;
        pads.Choose(choice, 0, events);
        return Lines(events);
    }

    std::vector<std::string> messages;
    XInputPads pads{[this](const std::string& text) { messages.push_back(text); }, FakeGetState};
    Clock::time_point start = Clock::now();
};

using Texts = std::vector<std::string>;

TEST_F(XInputPadsTest, AControllerComesChangesAndGoes) {
    EXPECT_EQ(Choose(DeviceChoice{}), Texts{});
    // Empty slots one per period (each read is slow), each again a second
    // later, not at every period.
    for (int period = 0; period < 4; ++period) EXPECT_EQ(Poll(period * 4ms), Texts{});
    for (const FakeSlot& slot : fakeSlots) EXPECT_EQ(slot.reads, 1);
    Set(1, 1, XINPUT_GAMEPAD_A);
    EXPECT_EQ(Poll(999ms), Texts{});
    EXPECT_EQ(Poll(1000ms), Texts{});
    EXPECT_EQ(fakeSlots[1].reads, 1);
    EXPECT_EQ(Poll(1004ms), (Texts{"key PAD_SOUTH 1"}));
    EXPECT_EQ(messages, (Texts{"taking XInput controller 2 (controller)"}));

    // A slot with a controller is read at every poll; an unchanged packet
    // number is no change.
    EXPECT_EQ(Poll(1006ms), Texts{});
    EXPECT_EQ(fakeSlots[1].reads, 3);
    Set(1, 2, XINPUT_GAMEPAD_A, 32767);
    EXPECT_EQ(Poll(1008ms), (Texts{"abs PAD_X 32767"}));

    // Let go (another desktop took the input): released, and pressed again
    // at the next read though its packet number is the same.
    std::vector<InputEvent> released;
    pads.LetGo(0, released);
    EXPECT_EQ(Lines(released), (Texts{"key PAD_SOUTH 0", "abs PAD_X 0"}));
    EXPECT_EQ(Poll(1010ms), (Texts{"key PAD_SOUTH 1", "abs PAD_X 32767"}));

    // Gone: what it held is let go.
    fakeSlots[1].connected = false;
    EXPECT_EQ(Poll(1012ms), (Texts{"key PAD_SOUTH 0", "abs PAD_X 0"}));
    EXPECT_EQ(messages.back(), "lost XInput controller 2");
    EXPECT_EQ(Poll(1016ms), Texts{});
    EXPECT_EQ(fakeSlots[0].reads, 2);  // at 0 and at 1000 ms
}

TEST_F(XInputPadsTest, OnlyTheSlotsAProfileChooses) {
    DeviceChoice third;
    third.controllers = false;
    third.names = {"XInput controller 3"};
    Choose(third);
    Set(0, 1, XINPUT_GAMEPAD_B);
    Set(2, 1, XINPUT_GAMEPAD_B);
    EXPECT_EQ(Poll(0ms), (Texts{"key PAD_EAST 1"}));
    EXPECT_EQ(fakeSlots[0].reads, 0);
    EXPECT_EQ(fakeSlots[3].reads, 0);

    // No longer chosen: let go at once.
    DeviceChoice none;
    none.controllers = false;
    EXPECT_EQ(Choose(none), (Texts{"key PAD_EAST 0"}));
    EXPECT_EQ(Poll(4ms), Texts{});
    EXPECT_EQ(fakeSlots[2].reads, 1);
}

// The controllers read, for the page: chosen slots with a controller in
// them, never held.
TEST_F(XInputPadsTest, NamesTheControllersItReads) {
    auto shown = [&] {
        Texts names;
        for (const SourceDevice& device : pads.Devices()) {
            EXPECT_FALSE(device.held) << device.name;
            names.push_back(device.name);
        }
        return names;
    };
    Choose(DeviceChoice{});
    Set(0, 1, 0);
    Set(2, 1, 0);
    EXPECT_EQ(shown(), Texts{});  // not read yet
    for (int period = 0; period < 4; ++period) Poll(period * 4ms);
    EXPECT_EQ(shown(), (Texts{"XInput controller 1", "XInput controller 3"}));

    DeviceChoice third;
    third.controllers = false;
    third.names = {"controller 3"};
    Choose(third);
    EXPECT_EQ(shown(), Texts{"XInput controller 3"});

    fakeSlots[2].connected = false;
    Poll(20ms);
    EXPECT_EQ(shown(), Texts{});
}

// Once read, wine's XInput runs a thread of its own, and unloading it may
// unmap its code before that thread has left it (the process crashed as a
// source was closed): XInput stays loaded once the pads that read it are gone.
TEST(SystemXInput, StaysLoadedOnceThePadsAreGone) {
    auto loaded = [] {
        for (const wchar_t* name : {L"xinput1_4.dll", L"xinput9_1_0.dll", L"xinput1_3.dll"}) {
            if (GetModuleHandleW(name) != nullptr) return std::wstring(name);
        }
        return std::wstring();
    };
    std::wstring name;
    {
        XInputPads pads{[](const std::string&) {}};
        std::vector<InputEvent> events;
        pads.Choose(DeviceChoice{}, 0, events);
        pads.Poll(Clock::now(), 0, events);
        name = loaded();
    }
    if (name.empty()) GTEST_SKIP() << "no XInput on this system";
    EXPECT_NE(GetModuleHandleW(name.c_str()), nullptr);
}

}  // namespace
}  // namespace zav::padmap::win32
