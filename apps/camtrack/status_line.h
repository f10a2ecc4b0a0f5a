// The one-line status shown in place of a preview.
#pragma once

#include <string>

#include "apps/camtrack/point_to_line.h"

namespace zav::camtrack {

// For a terminal, rewritten in place a few times a second.
std::string FormatStatus(const TrackStep& step, double framesPerSecond, double processingMs);
// For a log: one line when the state changes.
std::string FormatStateChange(const TrackStep& step);

}  // namespace zav::camtrack
