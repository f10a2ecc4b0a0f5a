/*
 * Checks the text form of recorded input events in both directions. Events are written one per
 * line with FormatEvent, closed by FormatEnd, and ParseEventLog must give back the same times,
 * types, codes and values. A log without an end line still parses, but one bad line rejects the
 * whole text with a message naming the source and the line.
 */
#include "event_log.h"

#include <gtest/gtest.h>

#include <string>

namespace zav::padmap {
namespace {

TEST(EventLog, FormatThenParseGivesTheSameEvents) {
    const InputEvent events[] = {
        {0, InputType::Key, 17, kPressed},          // W
        {4000, InputType::Relative, kRelX, -12},
        {4000, InputType::Relative, kRelY, 7},
        {6000, InputType::Relative, kRelWheel, -2},
        {6000, InputType::Relative, 11, -240},      // the wheel's high-resolution twin
        {7000, InputType::Relative, kRelHWheel, 1},
        {8000, InputType::Absolute, 0x05, 32767},   // PAD_RZ
        {9000, InputType::Key, 0x2FF, kReleased},   // no name
    };
    // The parser must skip the comment and the blank line: the event count below leaves no room
    // for them.
    std::string text = "# recorded\n\n";
    for (const InputEvent& event : events) text += FormatEvent(event) + "\n";
    text += FormatEnd(12000) + "\n";
    EXPECT_EQ(FormatEvent(events[0]), "0 key W 1");
    EXPECT_EQ(FormatEvent(events[1]), "4000 rel X -12");
    EXPECT_EQ(FormatEvent(events[3]), "6000 rel WHEEL -2");
    EXPECT_EQ(FormatEvent(events[4]), "6000 rel WHEEL_HI_RES -240");
    EXPECT_EQ(FormatEvent(events[5]), "7000 rel HWHEEL 1");
    EXPECT_EQ(FormatEvent(events[6]), "8000 abs PAD_RZ 32767");
    // A code without a name is written as # and its decimal value, 0x2FF being 767, and must parse
    // back to the same code.
    EXPECT_EQ(FormatEvent(events[7]), "9000 key #767 0");

    std::string error;
    const std::optional<EventLog> log = ParseEventLog(text, "r.txt", error);
    ASSERT_TRUE(log) << error;
    ASSERT_EQ(log->events.size(), std::size(events));
    for (std::size_t i = 0; i < std::size(events); ++i) {
        EXPECT_EQ(log->events[i].timeUs, events[i].timeUs);
        EXPECT_EQ(log->events[i].type, events[i].type);
        EXPECT_EQ(log->events[i].code, events[i].code);
        EXPECT_EQ(log->events[i].value, events[i].value);
    }
    // The end time is kept apart from the events and adds none to their count.
    EXPECT_EQ(log->endUs, 12000);
}

TEST(EventLog, CutShortHasNoEnd) {
    std::string error;
    const std::optional<EventLog> log = ParseEventLog("5 key A 1\n", "r.txt", error);
    ASSERT_TRUE(log) << error;
    EXPECT_FALSE(log->endUs);
}

struct BadLine {
    const char* text;
    const char* error;
};

TEST(EventLog, BadLinesNamedWithTheirLine) {
    // Line numbers start at 1. Times may repeat, as the two events at 4000 above do, but not go
    // back. The escape byte is spelled out as \x1B in the message, so printing it cannot control a
    // terminal. A value too large for 32 bits gets the same message as a missing one.
    const BadLine cases[] = {
        {"x key A 1\n", "r.txt:1: 'x' is not a time in microseconds"},
        {"-5 key A 1\n", "r.txt:1: '-5' is not a time in microseconds"},
        {"10 key A 1\n5 key A 0\n", "r.txt:2: time 5 is earlier than the line before"},
        {"10 button A 1\n", "r.txt:1: 'button' is none of key, rel, abs, end"},
        {"10 key PAD_X 1\n", "r.txt:1: 'PAD_X' is not a key name"},
        {"10 key \x1b[2J 1\n", "r.txt:1: '\\x1B[2J' is not a key name"},
        {"10 rel #16 1\n", "r.txt:1: '#16' is not a rel name"},
        {"10 key A\n", "r.txt:1: expected one whole number after 'A'"},
        {"10 key A 1 2\n", "r.txt:1: expected one whole number after 'A'"},
        {"10 key A 99999999999\n", "r.txt:1: expected one whole number after 'A'"},
        {"10 end now\n", "r.txt:1: 'end' takes nothing after it"},
        {"10 end\n20 key A 1\n", "r.txt:2: events after the end"},
    };
    for (const BadLine& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseEventLog(c.text, "r.txt", error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
}  // namespace zav::padmap
