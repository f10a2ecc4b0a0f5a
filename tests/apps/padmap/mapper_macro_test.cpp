// Macros through the mapper as the send loop drives it: steps in time at any
// period, every change seen in a frame, a second press cancelling, and
// nothing left held at the end, on a let-go or a cancel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input_names.h"
#include "mapper.h"

namespace zav::padmap {
namespace {

std::uint16_t Key(const char* name) {
    return *InputCode(InputType::Key, name);
}

MacroStep Press(int digital) {
    return {MacroAction::Press, digital};
}

MacroStep Release(int digital) {
    return {MacroAction::Release, digital};
}

MacroStep LeftStick(int x, int y) {
    return {MacroAction::StickTo, 0, Stick::Left, x, y};
}

MacroStep Wait(int ms) {
    return {MacroAction::Wait, 0, Stick::Left, 0, 0, ms};
}

// G: a tap of 3, then the left stick up for 100 ms. H: 5 pressed and
// released with no wait. J: 6 pressed, and the end. W pushes the left stick right.
Profile MacroProfile() {
    Profile profile;
    profile.keyPushes = {{Key("W"), Stick::Left, 127, 0}};
    profile.macros = {{Key("G"), {Press(3), Wait(40), Release(3), LeftStick(0, 127), Wait(100)}},
                      {Key("H"), {Press(5), Release(5)}},
                      {Key("J"), {Press(6)}}};
    return profile;
}

struct Seen {
    std::int64_t atUs;  // the first frame at or after this
    std::vector<int> pressed;
    int x = 0;
    int y = 0;
};

struct MacroCase {
    const char* name;
    std::int64_t periodUs;
    std::vector<std::pair<std::int64_t, const char*>> presses;  // each a press and release of the key
    std::vector<Seen> seen;
};

class MapperMacro : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MapperMacro, PlaysInTime) {
    const MacroCase& c = GetParam();
    const Profile profile = MacroProfile();
    Mapper mapper(profile);
    std::size_t nextPress = 0;
    std::size_t nextSeen = 0;
    for (std::int64_t at = 0; at <= 400'000; at += c.periodUs) {
        for (; nextPress < c.presses.size() && c.presses[nextPress].first <= at; ++nextPress) {
            const auto& [time, name] = c.presses[nextPress];
            EXPECT_TRUE(mapper.Apply({time, InputType::Key, Key(name), kPressed}) || std::string(name) == "W")
                << "a start or a cancel goes out at once";
            mapper.Apply({time, InputType::Key, Key(name), kReleased});
        }
        mapper.Advance(at);
        for (; nextSeen < c.seen.size() && c.seen[nextSeen].atUs <= at; ++nextSeen) {
            const Seen& expected = c.seen[nextSeen];
            const Xbox360InputState state = mapper.State();
            std::vector<int> pressed;
            for (int d = 0; d < kDigitalCount; ++d) {
                if (state.digital[d] != 0) pressed.push_back(d);
            }
            EXPECT_EQ(pressed, expected.pressed) << "frame at " << at;
            EXPECT_EQ(state.axis[0], expected.x) << "frame at " << at;
            EXPECT_EQ(state.axis[1], expected.y) << "frame at " << at;
        }
    }
    EXPECT_EQ(nextSeen, c.seen.size());
}

const MacroCase kMacroCases[] = {
    {"StepsInTime", 4000, {{0, "G"}}, {{0, {3}}, {36'000, {3}}, {40'000, {}, 0, 127}, {136'000, {}, 0, 127},
                                       {140'000, {}, 0, 0}}},
    // Frames at 7 ms: each step at the first frame after its time; the
    // waits still count from the schedule, not from the late frame.
    {"StepsInTimeAtSevenMs", 7000, {{0, "G"}}, {{35'000, {3}}, {42'000, {}, 0, 127}, {133'000, {}, 0, 127},
                                                {140'000, {}, 0, 0}}},
    {"SecondPressCancelsHalfway", 4000, {{0, "G"}, {60'000, "G"}},
     {{56'000, {}, 0, 127}, {60'000, {}, 0, 0}, {200'000, {}, 0, 0}}},
    {"ThirdPressStartsAgain", 4000, {{0, "G"}, {60'000, "G"}, {200'000, "G"}},
     {{200'000, {3}}, {240'000, {}, 0, 127}}},
    // The press goes out at once (Apply says so), the release with the next frame.
    {"PressAndReleaseWithoutWaitEachSeenInAFrame", 4000, {{2000, "H"}}, {{4000, {}}, {8000, {}}}},
    {"HeldAtTheEndReleasedAFrameLater", 4000, {{2000, "J"}}, {{4000, {}}}},
    {"StickStepHoldsTheStickOverKeys", 4000, {{0, "W"}, {0, "G"}},
     {{0, {3}}, {40'000, {}, 0, 127}, {140'000, {}, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Macros, MapperMacro, ::testing::ValuesIn(kMacroCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A let-go of the devices ends every macro with its outputs released.
TEST(MapperMacro, EndedByALetGo) {
    const Profile profile = MacroProfile();
    Mapper mapper(profile);
    mapper.Apply({0, InputType::Key, Key("G"), kPressed});
    mapper.Advance(50'000);
    ASSERT_EQ(mapper.State().axis[1], 127);
    mapper.Reset();
    EXPECT_EQ(mapper.State().axis[1], 0);
    mapper.Advance(60'000);
    EXPECT_EQ(mapper.State().axis[1], 0) << "nothing plays on";
    EXPECT_TRUE(mapper.Apply({70'000, InputType::Key, Key("G"), kPressed})) << "the next press starts it anew";
    EXPECT_EQ(mapper.State().digital[3], 1);
}

}  // namespace
}  // namespace zav::padmap
