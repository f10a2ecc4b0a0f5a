// Controllers on Windows through XInput: four slots, read once per period
// while a controller is in them and once a second while empty (reading an
// empty slot is slow, so at most one empty slot is looked at per period). A controller coming or going is told like a device
// plugged in or out. XInput is loaded when padmap first reads controllers,
// so padmap runs where it is missing, with keyboard and mouse only, and stays
// loaded until the process ends.
#pragma once

#include <windows.h>
#include <xinput.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "input_source.h"
#include "win32/input_translation.h"

namespace zav::padmap::win32 {

class XInputPads {
public:
    using GetStateFunction = DWORD(WINAPI*)(DWORD slot, XINPUT_STATE* state);

    explicit XInputPads(Notify notify);
    // Reads through getState in place of XInput's (tests).
    XInputPads(Notify notify, GetStateFunction getState);
    XInputPads(const XInputPads&) = delete;
    XInputPads& operator=(const XInputPads&) = delete;

    // Which slots padmap reads: all with controllers chosen, else those
    // whose name ("XInput controller 1" to 4) contains one of names. A slot
    // no longer chosen has all it held released.
    void Choose(const DeviceChoice& choice, std::int64_t timeUs, std::vector<InputEvent>& events);

    // Reads the slots that are due; the changes since the last read.
    void Poll(Clock::time_point now, std::int64_t timeUs, std::vector<InputEvent>& events);

    // Releases all the controllers hold, as if let go; the next read
    // presses again what is still down.
    void LetGo(std::int64_t timeUs, std::vector<InputEvent>& events);

    // The chosen slots with a controller in them, never held (other
    // programs read them too).
    std::vector<SourceDevice> Devices() const;

private:
    struct Slot {
        bool chosen = false;
        bool connected = false;
        DWORD packet = 0;
        bool fresh = true;  // read in full, whatever its packet number
        PadState state;
        Clock::time_point nextProbe{};
    };

    void Lose(std::size_t index, std::int64_t timeUs, std::vector<InputEvent>& events);

    Notify notify_;
    GetStateFunction getState_ = nullptr;
    std::array<Slot, XUSER_MAX_COUNT> slots_{};
};

// "XInput controller N", N from 1.
std::string PadName(std::size_t index);

}  // namespace zav::padmap::win32
