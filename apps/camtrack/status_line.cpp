/*
 * Words a track step for people, as a full status line or a short note of the state. Both take the
 * state's word from StateWord and format into fixed buffers, where snprintf cuts off text that is
 * too long.
 */
#include "apps/camtrack/status_line.h"

#include <cstdio>

namespace zav::camtrack {
namespace {

const char* StateWord(TrackState state) {
    switch (state) {
        case TrackState::Settling:
            return "hold still";
        case TrackState::Tracking:
            return "tracking";
        case TrackState::Holding:
            return "searching";
        case TrackState::Lost:
            return "lost";
    }
    // With no default above, compilers can warn about a state that lacks a word.
    return "";
}

}  // namespace

std::string FormatStatus(const TrackStep& step, double framesPerSecond, double processingMs) {
    char text[160];
    std::snprintf(text, sizeof text, "%-10s x %4d y %4d  dx %5d dy %5d  %5.1f frames/s  %5.1f ms/frame",
                  StateWord(step.state), step.line.x, step.line.y, step.line.dx, step.line.dy, framesPerSecond,
                  processingMs);
    return text;
}

std::string FormatStateChange(const TrackStep& step) {
    char text[80];
    std::snprintf(text, sizeof text, "%s at x %d y %d", StateWord(step.state), step.line.x, step.line.y);
    return text;
}

}  // namespace zav::camtrack
