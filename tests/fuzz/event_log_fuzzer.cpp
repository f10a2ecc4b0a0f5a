// Any bytes as a recording: events in time order that read back the same
// once written out, or one mistake "r.txt:LINE: what" with a line of the text.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "event_log.h"
#include "input_names.h"

namespace {

using zav::padmap::EventLog;
using zav::padmap::InputEvent;

// Takes "r.txt:3: bad" apart as path, number and ": bad". The number must lie in 1..lines and be
// followed by ": " and at least one more character. from_chars takes no sign or blank for an
// unsigned type, and the cast keeps UTF-8 bytes from counting as control characters where char is
// signed.
bool NamesALine(std::string_view message, std::size_t lines) {
    constexpr std::string_view kPath = "r.txt:";
    if (message.substr(0, kPath.size()) != kPath) return false;
    message.remove_prefix(kPath.size());
    std::size_t line = 0;
    const auto [end, error] = std::from_chars(message.data(), message.data() + message.size(), line);
    const std::string_view what(end, static_cast<std::size_t>(message.data() + message.size() - end));
    return error == std::errc{} && line >= 1 && line <= lines && what.size() > 2 && what.substr(0, 2) == ": " &&
           std::none_of(what.begin(), what.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool Same(const InputEvent& a, const InputEvent& b) {
    return a.timeUs == b.timeUs && a.type == b.type && a.code == b.code && a.value == b.value;
}

// Times may repeat but not go back: 5, 5, 9 passes with an end at 9 and fails with one at 8. As
// last starts at 0, a negative first time fails too, and so does a negative end of an empty log.
bool InOrder(const EventLog& log) {
    std::int64_t last = 0;
    for (const InputEvent& event : log.events) {
        if (event.timeUs < last || event.code > zav::padmap::MaxCode(event.type)) return false;
        last = event.timeUs;
    }
    return !log.endUs || *log.endUs >= last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Text without a newline is one line and "a\n" counts as two, so a mistake may name the empty
    // line after the last newline.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::string error;
    const std::optional<EventLog> log = zav::padmap::ParseEventLog(text, "r.txt", error);
    if (!log) {
        if (error.find('\n') != std::string::npos || !NamesALine(error, lines)) __builtin_trap();
        return 0;
    }
    if (!InOrder(*log)) __builtin_trap();
    // What --record would write of it reads back as it is.
    std::string written;
    for (const InputEvent& event : log->events) written += zav::padmap::FormatEvent(event) + "\n";
    if (log->endUs) written += zav::padmap::FormatEnd(*log->endUs) + "\n";
    const std::optional<EventLog> again = zav::padmap::ParseEventLog(written, "again", error);
    // The sizes are compared first because std::equal with three iterators would read past the end
    // of a shorter second list.
    if (!again || again->endUs != log->endUs || again->events.size() != log->events.size() ||
        !std::equal(log->events.begin(), log->events.end(), again->events.begin(), Same)) {
        __builtin_trap();
    }
    return 0;
}
