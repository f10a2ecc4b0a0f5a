// Recordings of input events, one a line:
//   TIME_US TYPE NAME VALUE     e.g. "120000 key W 1", "124000 rel X -3"
//   TIME_US end                 the moment the recording stopped
// Times count microseconds from the start and never go back; '#' starts a
// comment line. A recording cut short has no end line (endUs is empty).
// docs/padmap.md describes the format with examples/padmap-recording.txt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_event.h"

namespace zav::padmap {

struct EventLog {
    std::vector<InputEvent> events;
    std::optional<std::int64_t> endUs;
};

std::string FormatEvent(const InputEvent& event);
std::string FormatEnd(std::int64_t timeUs);

// Parses a whole recording; errors read "SOURCE:LINE: what".
std::optional<EventLog> ParseEventLog(std::string_view text, const std::string& source, std::string& error);

std::optional<EventLog> LoadEventLog(const std::string& path, std::string& error);

}  // namespace zav::padmap
