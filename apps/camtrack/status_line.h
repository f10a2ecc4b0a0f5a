// The one-line status shown in place of a preview.
#pragma once

#include <string>

#include "apps/camtrack/point_to_line.h"

namespace zav::camtrack {

std::string FormatStatus(const TrackStep& step, double framesPerSecond, double processingMs);

}  // namespace zav::camtrack
