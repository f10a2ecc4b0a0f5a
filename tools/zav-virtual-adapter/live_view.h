// The terminal picture of what reaches the console side: the pad with its
// buttons lit while pressed, both sticks, the frame rate and the connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "adapter/adapter_model.h"

namespace zav::virtual_adapter {

struct ViewStatus {
    const adapter::AdapterModel* model = nullptr;
    std::string socketPath;
    bool clientConnected = false;
    double framesPerSecond = 0;
    // Buttons pressed in any frame of the last moments, lit besides those of
    // the newest frame.
    std::uint16_t recentButtons = 0;
};

// A key tap presses a button for two frames, microseconds apart: far too
// short for the eye at the view's redraw rate. Each button seen pressed
// stays lit for a moment.
class ButtonGlow {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kGlow{250};

    void See(std::uint16_t buttons, Clock::time_point now);
    std::uint16_t Lit(Clock::time_point now) const;

private:
    Clock::time_point lastPressed_[16]{};
};

// Pure: the picture as text, one line per row, ANSI colour for lit buttons.
std::string RenderView(const ViewStatus& status, bool colour);

// Pure: the same in few rows (the buttons, both sticks and the connection on
// one line), for a pane of an ordinary 80x24 terminal.
std::string RenderCompactView(const ViewStatus& status, bool colour);

struct TerminalSize {
    int rows = 0;
    int columns = 0;
};

// Pure: the full picture when the terminal holds it, else the compact one,
// else a line saying how large the terminal must be.
std::string RenderViewToFit(const ViewStatus& status, bool colour, TerminalSize terminal);

// Owns the terminal while the view is up: hides the cursor, and shows it
// again and clears the colours when it goes.
class LiveView {
public:
    LiveView();
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Redraws in place, at most kMaxRedrawHz times a second, in the form the
    // terminal's present size holds.
    void Update(const ViewStatus& status);

    static constexpr int kMaxRedrawHz = 30;

private:
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace zav::virtual_adapter
