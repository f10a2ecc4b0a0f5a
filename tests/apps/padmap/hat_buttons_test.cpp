/*
 * Checks how a change of a hat axis becomes D-pad button presses and releases. Each table row
 * gives an axis code with its old and new value; the test formats the resulting events as text and
 * compares the whole list, so their order and number count too.
 */
#include "hat_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_log.h"

namespace zav::padmap {
namespace {

struct HatCase {
    const char* what;
    std::uint16_t code;
    std::int32_t before;
    // Only the side of zero matters, not the distance: 0 to 1 presses right just as 0 to kAxisFull
    // does.
    std::int32_t now;
    // Left straight to right expects the release before the press; an empty list means no event at
    // all.
    std::vector<std::string> events;
};

class HatAsButtonsTable : public ::testing::TestWithParam<HatCase> {};

TEST_P(HatAsButtonsTable, PressesAndReleasesTheDpadButtons) {
    const HatCase& c = GetParam();
    std::vector<InputEvent> events;
    HatAsButtons(c.code, c.before, c.now, 5, events);
    std::vector<std::string> texts;
    for (const InputEvent& event : events) texts.push_back(FormatEvent(event));
    // The row's description is printed on failure, since the generated test names carry only an
    // index.
    EXPECT_EQ(texts, c.events) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Hats, HatAsButtonsTable,
    ::testing::Values(
        HatCase{"left", kAbsHat0X, 0, -kAxisFull, {"5 key PAD_DPAD_LEFT 1"}},
        HatCase{"right", kAbsHat0X, 0, kAxisFull, {"5 key PAD_DPAD_RIGHT 1"}},
        HatCase{"up is negative, as evdev reports it", kAbsHat0Y, 0, -kAxisFull, {"5 key PAD_DPAD_UP 1"}},
        HatCase{"down", kAbsHat0Y, 0, kAxisFull, {"5 key PAD_DPAD_DOWN 1"}},
        HatCase{"back to the middle", kAbsHat0Y, -kAxisFull, 0, {"5 key PAD_DPAD_UP 0"}},
        HatCase{"left straight to right", kAbsHat0X, -kAxisFull, kAxisFull,
                {"5 key PAD_DPAD_LEFT 0", "5 key PAD_DPAD_RIGHT 1"}},
        HatCase{"any push off the middle counts", kAbsHat0X, 0, 1, {"5 key PAD_DPAD_RIGHT 1"}},
        HatCase{"no change, no event", kAbsHat0X, kAxisFull, kAxisFull, {}},
        HatCase{"a stick is no hat", 0x00, 0, -kAxisFull, {}},
        HatCase{"nor is a second hat", 0x12, 0, -kAxisFull, {}}),
    [](const ::testing::TestParamInfo<HatCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace zav::padmap
