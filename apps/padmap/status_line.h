// The one status line (profile, frames per second, round trip, last status,
// both sticks) and the messages printed above it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zavcore.h"

namespace zav::padmap {

struct StatusFigures {
    std::string profile;
    bool active = true;
    bool tuning = false;
    double framesPerSecond = 0.0;
    std::chrono::microseconds roundTrip{0};
    std::int32_t status = STATUS_OK;
    Xbox360InputState state{};
    std::string heldBack;  // a device not yet held: a key of it reads as down
};

// "desk | active | 250 fps | rt 0.21 ms | STATUS_OK | L   +0 +127 | R  -12   +3",
// where active may read tuning, released while the devices are let go, or
// "keys down on NAME" while a device waits for its keys to be let up before
// it is held.
std::string FormatStatusLine(const StatusFigures& figures);

class StatusConsole {
public:
    // The status line is drawn only on a terminal, and not when quiet.
    StatusConsole(std::FILE* out, bool showStatus);
    ~StatusConsole();

    void Message(const std::string& text);
    void Status(const std::string& line);

private:
    void ClearStatus();

    std::FILE* out_;
    bool showStatus_;
    bool statusShown_ = false;
};

}  // namespace zav::padmap
