/*
 * Draws the adapter's state as text and repaints it in place on the terminal. The Render functions
 * only build strings from a ViewStatus, whose model pointer must be set. RenderViewToFit measures
 * their result and picks the form that fits; LiveView::Update limits the rate, asks for the
 * terminal size and adds the cursor codes. ButtonGlow works beside them: the caller feeds it the
 * buttons of received frames and puts what it returns into the status, where ShownConsole merges
 * it with the newest frame.
 */
#include "live_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace zav::virtual_adapter {
namespace {

// Both sizes are odd, so the box has a middle cell for the cross: column 5 of 0 to 10, row 2 of 0
// to 4.
constexpr int kBoxWidth = 11;
constexpr int kBoxHeight = 5;
constexpr std::string_view kLit = "\x1b[30;42m";
constexpr std::string_view kPlain = "\x1b[0m";

// A button is equally wide pressed or not, so nothing beside it shifts: colour codes take no room,
// and without colour the brackets are swapped for < and >. The buffer holds labels of up to 13
// characters; a longer one would lose its closing bracket.
std::string Button(const adapter::ConsoleState& console, int index, std::string_view label, bool colour) {
    const bool pressed = adapter::IsDigitalPressed(console, index);
    char text[16];
    std::snprintf(text, sizeof text, "[%.*s]", static_cast<int>(label.size()), label.data());
    if (!pressed) return text;
    if (colour) {
        std::string lit(kLit);
        lit.append(text).append(kPlain);
        return lit;
    }
    std::string marked = text;
    marked.front() = '<';
    marked.back() = '>';
    return marked;
}

std::string Label(int index) {
    char text[8];
    std::snprintf(text, sizeof text, "%3d", index);
    return text;
}

// Column and row of a stick position inside its box; up is positive.
void Append(std::string& out, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) out.append(piece);
}

// -127 gives column 0, 0 gives 1270 / 254 = 5 and 127 gives 10. The division truncates, so the
// halves differ: -1 already falls in column 4, while column 6 starts at 26.
int Column(int value) { return (value + 127) * (kBoxWidth - 1) / 254; }
// Turned round because row 0 is the top line: 127 gives 0, 0 gives 508 / 254 = 2 and -127 gives 4.
int Row(int value) { return (127 - value) * (kBoxHeight - 1) / 254; }

std::string BoxRow(int row, int x, int y) {
    std::string line(kBoxWidth + 2, ' ');
    line.front() = line.back() = '|';
    if (row == kBoxHeight / 2) line[1 + kBoxWidth / 2] = '+';
    // Drawn after the cross, so a centred stick covers it. The added 1 steps over the left border.
    if (row == Row(y)) line[1 + Column(x)] = 'o';
    return line;
}

// The direction pad is what padbridge's w/s/a/d press; every other input by number.
void AppendButtonRows(std::string& out, const adapter::ConsoleState& console, bool colour) {
    const auto row = [&](std::initializer_list<int> inputs) {
        std::string buttons;
        for (int input : inputs) buttons += Button(console, input, Label(input), colour);
        return buttons;
    };
    // The pieces are views into strings that live only until the end of this statement. Keeping
    // the list in a variable first would leave the views dangling.
    Append(out, {"        ", Button(console, 10, " ^ 10", colour), "            ", row({0, 1, 2, 3, 4}), "\n"});
    Append(out, {"  ", Button(console, 12, "< 12", colour), "  ", Button(console, 13, "13 >", colour), "      ",
                 row({5, 6, 7, 8, 9}), "\n"});
    Append(out, {"        ", Button(console, 11, " v 11", colour), "            ", row({14, 15, 16}), "\n"});
}

// Puts the right box at column 13 + 15 = 28, just below the start of "right stick" in the full
// view's heading.
constexpr int kStickGap = 15;

void AppendStickBoxes(std::string& out, const adapter::ConsoleState& console) {
    std::string border(kBoxWidth + 2, '-');
    border.front() = border.back() = '+';
    const std::string gap(kStickGap, ' ');
    Append(out, {border, gap, border, "\n"});
    for (int y = 0; y < kBoxHeight; ++y) {
        Append(out, {BoxRow(y, console.axis[0], console.axis[1]), gap, BoxRow(y, console.axis[2], console.axis[3]),
                     "\n"});
    }
    Append(out, {border, gap, border, "\n"});
}

// Lines and widest line as the terminal shows the text: colour codes take no room.
TerminalSize Measure(std::string_view text) {
    // Rows are counted by newlines, so text after the last one adds to the width but not to the
    // height.
    TerminalSize size;
    int column = 0;
    bool inEscape = false;
    for (char c : text) {
        if (inEscape) {
            // Only colour codes end in 'm'. Cursor and erase codes would swallow the text after
            // them, so the picture has to be measured before Update adds those.
            inEscape = c != 'm';
        } else if (c == '\x1b') {
            inEscape = true;
        } else if (c == '\n') {
            ++size.rows;
            column = 0;
        } else {
            // Counts bytes, so a socket path with multi-byte characters measures wider than it
            // looks.
            size.columns = std::max(size.columns, ++column);
        }
    }
    return size;
}

// The newest frame's console state, with the buttons still glowing lit too.
adapter::ConsoleState ShownConsole(const ViewStatus& status) {
    adapter::ConsoleState console = status.model->Console();
    // The glow only adds buttons; the axes remain those of the newest frame.
    console.buttons = static_cast<std::uint16_t>(console.buttons | status.recentButtons);
    return console;
}

bool Fits(TerminalSize needed, TerminalSize terminal) {
    return needed.rows <= terminal.rows && needed.columns <= terminal.columns;
}

}  // namespace

void ButtonGlow::See(std::uint16_t buttons, Clock::time_point now) {
    for (int bit = 0; bit < 16; ++bit) {
        if (buttons >> bit & 1) lastPressed_[bit] = now;
    }
}

std::uint16_t ButtonGlow::Lit(Clock::time_point now) const {
    std::uint16_t lit = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // A default time point marks a button not yet seen pressed. Without that test it would
        // seem lit while the clock is still within 250 ms of its epoch. A press at time t is lit
        // up to, but not at, t + 250 ms.
        if (lastPressed_[bit] != Clock::time_point{} && now - lastPressed_[bit] < kGlow) {
            lit = static_cast<std::uint16_t>(lit | 1u << bit);
        }
    }
    return lit;
}

std::string RenderView(const ViewStatus& status, bool colour) {
    const adapter::AdapterModel& model = *status.model;
    const adapter::ConsoleState console = ShownConsole(status);
    const adapter::LineSettings& line = model.Line();
    std::string out;
    char text[256];

    // A path from a listening server has at most 107 bytes, so this line fits the buffer with room
    // to spare.
    std::snprintf(text, sizeof text, "zav-virtual-adapter  %s\n", status.socketPath.c_str());
    out += text;
    std::snprintf(text, sizeof text, "program: %-13s handshake state %u, link %s, serial %s\n",
                  status.clientConnected ? "connected" : "waiting", model.State(),
                  model.LinkOpen() ? "open" : "closed", model.Enabled() ? "enabled" : "off");
    out += text;
    std::snprintf(text, sizeof text, "line: %u baud, settings %02X %02X %02X %02X\n", line.baudRate,
                  line.lineSettings[0], line.lineSettings[1], line.lineSettings[2], line.lineSettings[3]);
    out += text;
    std::snprintf(text, sizeof text, "frames: %llu   rate: %.1f/s   echo faults injected: %llu\n\n",
                  static_cast<unsigned long long>(model.Counters().framesReceived), status.framesPerSecond,
                  static_cast<unsigned long long>(model.Counters().echoFailuresInjected));
    out += text;

    AppendButtonRows(out, console, colour);
    out += "\n";

    out += "left stick (axis 0, 1)      right stick (axis 2, 3)\n";
    AppendStickBoxes(out, console);
    std::snprintf(text, sizeof text, " x %4d y %4d                 x %4d y %4d\n", console.axis[0], console.axis[1],
                  console.axis[2], console.axis[3]);
    out += text;
    out += "\nCtrl+C ends the virtual adapter.\n";
    return out;
}

// Takes 12 rows against the 20 of the full view: one for the status, three for buttons, one for
// the figures and seven for the boxes.
std::string RenderCompactView(const ViewStatus& status, bool colour) {
    const adapter::AdapterModel& model = *status.model;
    const adapter::ConsoleState console = ShownConsole(status);
    std::string out;
    char text[160];
    std::snprintf(text, sizeof text, "program %s  link %s  serial %s  %.1f/s\n",
                  status.clientConnected ? "connected" : "waiting", model.LinkOpen() ? "open" : "closed",
                  model.Enabled() ? "enabled" : "off", status.framesPerSecond);
    out += text;
    AppendButtonRows(out, console, colour);
    // Each stick's figures above its box: "left  x -127 y -127" is 19 wide.
    constexpr int kFiguresWidth = 19;
    // The empty string padded to 13 + 15 - 19 = 9 blanks makes the right figures start at column
    // 28, above their box.
    std::snprintf(text, sizeof text, "left  x %4d y %4d%*sright x %4d y %4d\n", console.axis[0], console.axis[1],
                  kBoxWidth + 2 + kStickGap - kFiguresWidth, "", console.axis[2], console.axis[3]);
    out += text;
    AppendStickBoxes(out, console);
    return out;
}

std::string RenderViewToFit(const ViewStatus& status, bool colour, TerminalSize terminal) {
    // An unknown size, as when output is no terminal, gets the full picture.
    if (terminal.rows <= 0 || terminal.columns <= 0) return RenderView(status, colour);
    std::string full = RenderView(status, colour);
    if (Fits(Measure(full), terminal)) return full;
    std::string compact = RenderCompactView(status, colour);
    // The compact form is the smallest there is, so its size is the one the message asks for. In
    // 15 rows the full view's 20 do not fit but these 12 do, given enough columns.
    const TerminalSize needed = Measure(compact);
    if (Fits(needed, terminal)) return compact;
    char text[160];
    std::snprintf(text, sizeof text,
                  "zav-virtual-adapter: the terminal is too small for the live view (%dx%d, it needs %dx%d)\n",
                  terminal.columns, terminal.rows, needed.columns, needed.rows);
    return text;
}

// Not flushed here; the codes go out at the latest with the first frame Update flushes.
LiveView::LiveView() { std::fputs("\x1b[?25l\x1b[2J", stdout); }

LiveView::~LiveView() {
    std::fputs("\x1b[0m\x1b[?25h\n", stdout);
    std::fflush(stdout);
}

void LiveView::Update(const ViewStatus& status) {
    const auto now = std::chrono::steady_clock::now();
    // 1000 / 30 gives 33 ms. A status that comes too early is dropped, not kept; a short press
    // still shows, as its glow outlasts several redraws.
    if (now - lastDraw_ < std::chrono::milliseconds(1000 / kMaxRedrawHz)) return;
    lastDraw_ = now;
    // Stays 0 by 0 if the size cannot be read, which RenderViewToFit takes as unknown.
    TerminalSize terminal;
    if (winsize size{}; ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) terminal = {size.ws_row, size.ws_col};
    std::string picture = RenderViewToFit(status, true, terminal);
    // No newline after the last line: it would scroll a picture that fills the terminal.
    if (!picture.empty() && picture.back() == '\n') picture.pop_back();
    // Home, then each line cleared to its end, so the picture never flickers;
    // below it is cleared of what a larger form left.
    std::string frame = "\x1b[H";
    // The erase code goes before the newline, while the cursor is still on the line whose old
    // remainder it must clear.
    for (char c : picture) {
        if (c == '\n') frame += "\x1b[K";
        frame += c;
    }
    // The last line has no newline, so it gets its erase code here.
    frame += "\x1b[K\x1b[J";
    std::fputs(frame.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace zav::virtual_adapter
