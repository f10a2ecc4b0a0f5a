// Toggled and rapid-fire buttons through the mapper as the send loop drives
// it: rapid fire must keep its rate at a period that does not divide it, show
// every press and release in at least one frame, and not burst after a
// stall; a toggled button must not outlive a let-go.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input_names.h"
#include "mapper.h"

namespace zav::padmap {
namespace {

constexpr int kDigital = 7;

std::uint16_t Key(const char* name) {
    return *InputCode(InputType::Key, name);
}

Profile TurboProfile(int hz) {
    Profile profile;
    profile.buttons = {{Key("F"), kDigital, false, hz}, {Key("CAPSLOCK"), 3, true}};
    return profile;
}

// The button in each frame of a hold of F pressed at 0 and frames every
// periodUs until untilUs.
std::vector<bool> TurboFrames(Mapper& mapper, std::int64_t periodUs, std::int64_t untilUs) {
    mapper.Apply({0, InputType::Key, Key("F"), kPressed});
    std::vector<bool> frames{mapper.State().digital[kDigital] != 0};  // the change goes out at once
    for (std::int64_t at = periodUs; at <= untilUs; at += periodUs) {
        mapper.Advance(at);
        frames.push_back(mapper.State().digital[kDigital] != 0);
    }
    return frames;
}

// Lengths of the runs of equal frames, in frames, the last (cut short) left out.
std::vector<int> Runs(const std::vector<bool>& frames) {
    std::vector<int> runs{1};
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] == frames[i - 1]) {
            ++runs.back();
        } else {
            runs.push_back(1);
        }
    }
    runs.pop_back();
    return runs;
}

struct TurboCase {
    const char* name;
    int hz;
    std::int64_t periodUs;
};

class MapperTurbo : public ::testing::TestWithParam<TurboCase> {};

TEST_P(MapperTurbo, KeepsItsRateWithEveryPhaseInAFrame) {
    const TurboCase& c = GetParam();
    const Profile profile = TurboProfile(c.hz);
    Mapper mapper(profile);
    const std::vector<bool> frames = TurboFrames(mapper, c.periodUs, 3'000'000);
    ASSERT_TRUE(frames[0]);
    const std::vector<int> runs = Runs(frames);
    // The most a frame rate can show: one change a frame.
    const double phaseUs = 1e6 / (2.0 * c.hz);
    const double expectedPhases = 3e6 / std::max(phaseUs, static_cast<double>(c.periodUs));
    EXPECT_NEAR(static_cast<double>(runs.size()), expectedPhases, 2.0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const double us = static_cast<double>(runs[i] * c.periodUs);
        // Each phase as long as the rate asks, give or take a frame.
        EXPECT_GT(us, phaseUs - static_cast<double>(c.periodUs)) << "phase " << i;
        EXPECT_LT(us, std::max(phaseUs, static_cast<double>(c.periodUs)) + static_cast<double>(c.periodUs))
            << "phase " << i;
    }
}

const TurboCase kTurboCases[] = {
    {"FifteenAtFourMs", 15, 4000},       // 33.3 ms phases
    {"TwentyAtSevenMs", 20, 7000},       // 25 ms phases
    {"SevenAtThreeMs", 7, 3000},         // 71.4 ms phases
    {"ThirtyAtTwentyMs", 30, 20'000},    // phases shorter than a frame: one change a frame
    {"TenAtOneSecond", 10, 1'000'000},   // the longest period
};

INSTANTIATE_TEST_SUITE_P(Rates, MapperTurbo, ::testing::ValuesIn(kTurboCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapperTurbo, NoBurstAfterAStall) {
    const Profile profile = TurboProfile(10);  // 50 ms phases
    Mapper mapper(profile);
    mapper.Apply({0, InputType::Key, Key("F"), kPressed});
    mapper.Advance(4000);
    mapper.Advance(900'000);  // a stall of almost a second
    std::vector<bool> frames{mapper.State().digital[kDigital] != 0};
    for (std::int64_t at = 904'000; at <= 1'300'000; at += 4000) {
        mapper.Advance(at);
        frames.push_back(mapper.State().digital[kDigital] != 0);
    }
    for (const int run : Runs(frames)) EXPECT_GE(run * 4000, 46'000);
}

TEST(MapperTurbo, ReleasedAtOnceAndStartsPressedAgain) {
    const Profile profile = TurboProfile(10);
    Mapper mapper(profile);
    mapper.Apply({0, InputType::Key, Key("F"), kPressed});
    mapper.Advance(60'000);
    ASSERT_EQ(mapper.State().digital[kDigital], 0);  // in its pause
    EXPECT_FALSE(mapper.Apply({61'000, InputType::Key, Key("F"), kReleased}));
    mapper.Advance(120'000);
    EXPECT_EQ(mapper.State().digital[kDigital], 0) << "no press once let go";
    EXPECT_TRUE(mapper.Apply({121'000, InputType::Key, Key("F"), kPressed}));
    mapper.Advance(124'000);
    EXPECT_EQ(mapper.State().digital[kDigital], 1) << "a new hold starts with a press of its full length";
}

// A let-go of the devices resets the mapper: a toggled button goes out
// released, and the next press turns it on again rather than off.
TEST(MapperToggle, ReleasedByALetGoAndOnAgainAtTheNextPress) {
    const Profile profile = TurboProfile(10);
    Mapper mapper(profile);
    mapper.Apply({0, InputType::Key, Key("CAPSLOCK"), kPressed});
    mapper.Apply({0, InputType::Key, Key("CAPSLOCK"), kReleased});
    mapper.Apply({0, InputType::Key, Key("F"), kPressed});
    ASSERT_EQ(mapper.State().digital[3], 1);
    mapper.Reset();
    EXPECT_EQ(mapper.State().digital[3], 0);
    mapper.Advance(500'000);
    EXPECT_EQ(mapper.State().digital[kDigital], 0) << "rapid fire ended with the let-go";
    EXPECT_TRUE(mapper.Apply({0, InputType::Key, Key("CAPSLOCK"), kPressed}));
    EXPECT_EQ(mapper.State().digital[3], 1);
}

}  // namespace
}  // namespace zav::padmap
