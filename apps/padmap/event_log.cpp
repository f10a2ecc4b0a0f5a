/*
 * Turns input events into lines of text and back. LoadEventLog hands a file's text to
 * ParseEventLog, which passes it line by line to ParseLine; the log and the last time travel
 * along, so each line is checked against those before it. The first bad line ends the parse, and
 * the caller gets no partial log.
 */
#include "event_log.h"

#include <charconv>
#include <sstream>

#include "input_names.h"
#include "printable.h"
#include "text_file.h"

namespace zav::padmap {
namespace {

// The whole word must be the number: for "12x" from_chars stops at the x, so end differs from
// last. A value too large for Number sets error and is refused too.
template <typename Number>
bool ParseNumber(const std::string& word, Number& out) {
    const char* last = word.data() + word.size();
    const auto [end, error] = std::from_chars(word.data(), last, out);
    return !word.empty() && error == std::errc{} && end == last;
}

// One line: false with a reason when it is not a line of a recording.
bool ParseLine(const std::string& line, EventLog& log, std::int64_t& lastTime, std::string& reason) {
    std::istringstream words(line);
    std::string time;
    std::string type;
    // Reading a word skips leading blanks, so empty lines and indented '#' lines pass here as
    // well.
    if (!(words >> time) || time.front() == '#') return true;
    std::int64_t timeUs = 0;
    if (!ParseNumber(time, timeUs) || timeUs < 0) {
        reason = "'" + time + "' is not a time in microseconds";
        return false;
    }
    // Equal times are accepted, since several events can share one microsecond.
    if (timeUs < lastTime) {
        reason = "time " + time + " is earlier than the line before";
        return false;
    }
    // Comments and blank lines have returned by now and may follow the end; a second end line is
    // refused here.
    if (log.endUs) {
        reason = "events after the end";
        return false;
    }
    lastTime = timeUs;
    words >> type;
    std::string rest;
    if (type == "end") {
        if (words >> rest) {
            reason = "'end' takes nothing after it";
            return false;
        }
        log.endUs = timeUs;
        return true;
    }
    const std::optional<InputType> inputType = InputTypeFromName(type);
    if (!inputType) {
        reason = "'" + type + "' is none of key, rel, abs, end";
        return false;
    }
    std::string name;
    std::string value;
    // Missing words leave these empty, and the checks below refuse an empty name or value.
    words >> name >> value;
    const std::optional<std::uint16_t> code = InputCode(*inputType, name);
    if (!code) {
        reason = "'" + name + "' is not a " + type + " name";
        return false;
    }
    InputEvent event{timeUs, *inputType, *code, 0};
    if (!ParseNumber(value, event.value) || (words >> rest)) {
        reason = "expected one whole number after '" + name + "'";
        return false;
    }
    log.events.push_back(event);
    return true;
}

}  // namespace

// The device number is not written, so a parsed event has device 0.
std::string FormatEvent(const InputEvent& event) {
    return std::to_string(event.timeUs) + " " + InputTypeName(event.type) + " " + InputName(event.type, event.code) +
           " " + std::to_string(event.value);
}

std::string FormatEnd(std::int64_t timeUs) {
    return std::to_string(timeUs) + " end";
}

std::optional<EventLog> ParseEventLog(std::string_view text, const std::string& source, std::string& error) {
    EventLog log;
    std::istringstream lines{std::string(text)};
    std::string line;
    std::int64_t lastTime = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string reason;
        if (!ParseLine(line, log, lastTime, reason)) {
            error = source + ":" + std::to_string(number) + ": " + Printable(reason);
            return std::nullopt;
        }
    }
    return log;
}

std::optional<EventLog> LoadEventLog(const std::string& path, std::string& error) {
    const std::optional<std::string> text = ReadTextFile(path, error);
    if (!text) return std::nullopt;
    return ParseEventLog(*text, path, error);
}

}  // namespace zav::padmap
