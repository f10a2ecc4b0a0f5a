/*
 * Builds the status text and keeps it as the terminal's last line while messages scroll above it.
 * The line is drawn without a line end, so statusShown_ remembers that the cursor still stands on
 * it and that it must be erased or ended before other output.
 */
#include "status_line.h"

#include "zavcore_status.h"

namespace zav::padmap {

std::string FormatStatusLine(const StatusFigures& figures) {
    const Xbox360InputState& s = figures.state;
    // The first match wins: a device waiting for its keys hides "tuning", and being released hides
    // both.
    const std::string mode = !figures.active             ? "released"
                             : !figures.heldBack.empty() ? "keys down on " + figures.heldBack
                             : figures.tuning            ? "tuning"
                                                         : "active";
    // A longer line, from a long profile or device name, is cut at 511 characters.
    char text[512];
    std::snprintf(text, sizeof text, "%s | %s | %.0f fps | rt %.2f ms | %s | L %+4d %+4d | R %+4d %+4d",
                  figures.profile.c_str(), mode.c_str(), figures.framesPerSecond,
                  static_cast<double>(figures.roundTrip.count()) / 1000.0, ZAVStatusName(figures.status),
                  s.axis[0], s.axis[1], s.axis[2], s.axis[3]);
    return text;
}

StatusConsole::StatusConsole(std::FILE* out, bool showStatus) : out_(out), showStatus_(showStatus) {}

StatusConsole::~StatusConsole() {
    if (statusShown_) std::fputc('\n', out_);
    std::fflush(out_);
}

void StatusConsole::ClearStatus() {
    if (statusShown_) std::fputs("\r\x1b[K", out_);
    statusShown_ = false;
}

void StatusConsole::Message(const std::string& text) {
    ClearStatus();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void StatusConsole::Status(const std::string& line) {
    if (!showStatus_) return;
    std::fprintf(out_, "\r%s\x1b[K", line.c_str());
    std::fflush(out_);
    statusShown_ = true;
}

}  // namespace zav::padmap
