// Hold sets through the mapper as the send loop drives it: the set of the
// input held last is in use, and a mouse moving at a steady speed moves the
// stick on without a jump when the set changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "input_names.h"
#include "mapper.h"
#include "zavcore.h"

namespace zav::padmap {
namespace {

constexpr std::uint16_t kDevice = 3;

std::uint16_t Key(const char* name) {
    return *InputCode(InputType::Key, name);
}

InputEvent KeyAt(std::int64_t timeUs, const char* name, std::int32_t value) {
    return {timeUs, InputType::Key, Key(name), value, kDevice};
}

// The stick's own set, which each case's held set starts from, so a case differs from it only in
// the fields it changes. The stick itself stays at its default, which puts the movement on axes 2
// and 3.
MouseStick Base() {
    MouseStick mouse;
    mouse.sensitivity = 2.0f;
    mouse.offset = 8.0f;
    mouse.smoothness = 0.1f;
    return mouse;
}

Profile HoldProfile(const MouseStick& held) {
    Profile profile;
    profile.mouse = Base();
    profile.buttons = {{Key("MOUSE_RIGHT"), 8}};
    profile.holds = {{Key("MOUSE_RIGHT"), held}};
    return profile;
}

struct HoldCase {
    const char* name;
    MouseStick held;
    std::int64_t periodUs;
    double countsPerMs;
    bool vertical;
};

MouseStick With(void (*change)(MouseStick&)) {
    MouseStick mouse = Base();
    change(mouse);
    return mouse;
}

// The stick's axis in each frame while a 1000 Hz mouse moves steadily; the
// hold input is pressed at 0.4 s and let go at 0.8 s.
std::vector<int> Frames(const HoldCase& c) {
    const Profile profile = HoldProfile(c.held);
    Mapper mapper(profile);
    std::vector<int> frames;
    std::int64_t reportUs = 1000;
    bool pressed = false;
    bool released = false;
    for (std::int64_t at = c.periodUs; at <= 1'200'000; at += c.periodUs) {
        for (; reportUs <= at; reportUs += 1000) {
            // Each report carries the difference of two whole positions rather than a rounded
            // speed, so no fraction of a count is lost over time. At 6 counts per ms, the report
            // at 2000 us gives 12 - 6 = 6.
            const auto before = static_cast<std::int64_t>(std::floor(c.countsPerMs * static_cast<double>(reportUs - 1000) / 1000.0));
            const auto now = static_cast<std::int64_t>(std::floor(c.countsPerMs * static_cast<double>(reportUs) / 1000.0));
            if (now == before) continue;
            mapper.Apply({reportUs, InputType::Relative, c.vertical ? kRelY : kRelX,
                          static_cast<std::int32_t>(now - before), kDevice});
        }
        // The first frame at or after 0.4 s sends the press, once; with a 7 ms period that is the
        // frame at 406 ms. It goes in after the reports up to this frame and before Advance, so
        // this frame is computed with the input already held.
        if (!pressed && at >= 400'000) {
            mapper.Apply(KeyAt(at, "MOUSE_RIGHT", kPressed));
            pressed = true;
        }
        if (!released && at >= 800'000) {
            mapper.Apply(KeyAt(at, "MOUSE_RIGHT", kReleased));
            released = true;
        }
        mapper.Advance(at);
        // The args point at the history and output the mapper reads, so State shows this frame's
        // stick only once the computation has run.
        StickComputeArgs args{};
        EXPECT_TRUE(mapper.TakeMouseArgs(args));
        EXPECT_EQ(ZAVComputeStickValues(args), STATUS_OK);
        frames.push_back(mapper.State().axis[c.vertical ? 3 : 2]);
    }
    return frames;
}

class MapperHoldSet : public ::testing::TestWithParam<HoldCase> {};

TEST_P(MapperHoldSet, SwitchedAtSteadySpeedWithoutAJump) {
    const HoldCase& c = GetParam();
    const std::vector<int> frames = Frames(c);
    // frames[0] lies one period after zero, hence the minus one; the division picks the last frame
    // at or before the time. At 4 ms, 396'000 gives index 98, the last frame before the press; at
    // 7 ms it gives index 55, the frame at 392 ms.
    const auto frameAt = [&](std::int64_t us) { return frames[static_cast<std::size_t>(us / c.periodUs) - 1]; };
    const int base = frameAt(396'000);
    const int held = frameAt(796'000);
    const int change = std::abs(held - base);
    // Without a clear difference the bound below would prove nothing: a change of 3 allows a step
    // of 3, while one of 20 allows only 8.
    ASSERT_GE(change, 20) << "the sets should give clearly different sticks (" << base << ", " << held << ")";
    EXPECT_EQ(frameAt(1'196'000), base) << "back to the stick's own set";
    // Spread over the blend's frames, a third of the change at most (plus
    // rounding); at once it would be all of it.
    const int bound = change / 3 + 2;
    // Starting at 0.3 s leaves out the climb from rest, which is no switch of sets. Both switches,
    // at the press and at the let-go, fall in the range.
    for (std::size_t i = static_cast<std::size_t>(300'000 / c.periodUs); i + 1 < frames.size(); ++i) {
        EXPECT_LE(std::abs(frames[i + 1] - frames[i]), bound) << "frame " << i + 1 << " at " << (i + 2) * c.periodUs;
    }
}

const HoldCase kHoldCases[] = {
    {"LowerSensitivity", With([](MouseStick& m) { m.sensitivity = 0.7f; }), 4000, 6.0, false},
    {"LowerSensitivityAtSevenMs", With([](MouseStick& m) { m.sensitivity = 0.7f; }), 7000, 6.0, false},
    {"LowerSensitivityAtTwentyMs", With([](MouseStick& m) { m.sensitivity = 0.7f; }), 20'000, 6.0, false},
    {"SteeperCurveNoSmoothing", With([](MouseStick& m) {
         // With smoothing off in the held set, only the blend between the sets can spread the
         // change at the press.
         m.exponent = 2.0f;
         m.sensitivity = 0.4f;
         m.smoothness = 0.0f;
     }), 4000, 8.0, false},
    {"InvertedY", With([](MouseStick& m) { m.invertY = true; }), 4000, 6.0, true},
    {"PerAxisOffsetAndDeadZone", With([](MouseStick& m) {
         m.offsetType = DEADZONE_PER_AXIS;
         m.offset = 45.0f;
         m.deadZone = 2.0f;
     }), 4000, 12.0, false},
};

INSTANTIATE_TEST_SUITE_P(Sets, MapperHoldSet, ::testing::ValuesIn(kHoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MapperHoldSet, TheInputHeldLastIsInUseAndItsBindingStillActs) {
    Profile profile = HoldProfile(Base());
    profile.holds.push_back({Key("LEFTSHIFT"), Base()});
    Mapper mapper(profile);
    EXPECT_EQ(mapper.ActiveHold(), std::nullopt);
    EXPECT_TRUE(mapper.Apply(KeyAt(0, "MOUSE_RIGHT", kPressed)));
    EXPECT_EQ(mapper.State().digital[8], 1);
    EXPECT_EQ(mapper.ActiveHold(), std::optional<std::size_t>{0});
    mapper.Apply(KeyAt(0, "LEFTSHIFT", kPressed));
    EXPECT_EQ(mapper.ActiveHold(), std::optional<std::size_t>{1});
    mapper.Apply(KeyAt(0, "LEFTSHIFT", kReleased));
    EXPECT_EQ(mapper.ActiveHold(), std::optional<std::size_t>{0}) << "back to the set still held";
    mapper.Apply(KeyAt(0, "LEFTSHIFT", kPressed));
    // Both inputs are still down here, yet Reset forgets them, so no hold stays in use.
    mapper.Reset();
    EXPECT_EQ(mapper.ActiveHold(), std::nullopt);
}

TEST(MapperHoldSet, HeldAtTheOffsetOfTheSetInUse) {
    MouseStick held = Base();
    held.offset = 20.0f;
    const Profile profile = HoldProfile(held);
    Mapper mapper(profile);
    mapper.HoldAtOffset(true);
    EXPECT_EQ(mapper.State().axis[2], 8);
    // No Advance comes between, so the offset shown goes from 8 to 20 at once, without the blend a
    // moving stick gets.
    mapper.Apply(KeyAt(0, "MOUSE_RIGHT", kPressed));
    EXPECT_EQ(mapper.State().axis[2], 20);
}

}  // namespace
}  // namespace zav::padmap
