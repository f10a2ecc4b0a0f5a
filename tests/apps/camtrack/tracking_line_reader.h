// The camtrack tests read back the lines camtrack wrote.
#pragma once

#include <optional>
#include <string>

#include "apps/camtrack/tracking_line.h"

namespace zav::camtrack::testing {

// Nothing when text is not a tracking line 1000,x,y,dx,dy.
std::optional<LineValues> ReadTrackingLine(const std::string& text);

}  // namespace zav::camtrack::testing
