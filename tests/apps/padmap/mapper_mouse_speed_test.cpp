// The mouse stick through the mapper as the send loop drives it, fed by
// synthetic mice: the same hand speed must give the same stick whatever the
// mouse's report rate, its jitter and clock drift, and the period; a late
// period or a stall must not make the stick jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mapper.h"
#include "profile_loader.h"
#include "zavcore.h"

namespace zav::padmap {
namespace {

constexpr std::uint16_t kDevice = 7;
constexpr std::int64_t kMoveUs = 1'000'000;
// From here on a steady move has settled, smoothing's creep included.
constexpr std::int64_t kSettledUs = 400'000;

Profile ExampleProfile() {
    std::string error;
    std::optional<Profile> profile = LoadProfile(ZAV_PADMAP_EXAMPLE_PROFILE, error);
    EXPECT_TRUE(profile) << error;
    return profile ? *profile : Profile{};
}

struct SyntheticMouse {
    int rateHz;
    double drift;     // its clock against padmap's: 0.002 reports 0.2% slower
    double jitterUs;  // time stamps off by up to this either way
};

struct Report {
    std::int64_t timeUs;
    std::int32_t x;
};

// A hand moving sideways at countsPerMs for durationUs: the mouse samples on
// its own clock, reports whole counts only when it has any (as mice do), and
// its reports are stamped a little early or late.
std::vector<Report> Move(const SyntheticMouse& mouse, double countsPerMs, std::int64_t durationUs,
                         std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-mouse.jitterUs, mouse.jitterUs);
    const double intervalUs = 1e6 / mouse.rateHz * (1.0 + mouse.drift);
    std::vector<Report> reports;
    std::int64_t sent = 0;
    for (int k = 1; k * intervalUs <= static_cast<double>(durationUs); ++k) {
        const double sampledUs = k * intervalUs;
        const auto position = static_cast<std::int64_t>(std::floor(countsPerMs * sampledUs / 1000.0));
        if (position == sent) continue;
        const auto stamp = static_cast<std::int64_t>(std::lround(sampledUs + jitter(random)));
        reports.push_back({std::max(stamp, reports.empty() ? 0 : reports.back().timeUs + 1),
                           static_cast<std::int32_t>(position - sent)});
        sent = position;
    }
    return reports;
}

struct Frame {
    std::int64_t atUs;
    int stick;
};

// The send loop's frames at the given times: the reports stamped up to each
// frame first, then the mouse stick computed.
std::vector<Frame> Play(const Profile& profile, const std::vector<Report>& reports,
                        const std::vector<std::int64_t>& frameTimes) {
    Mapper mapper(profile);
    std::vector<Frame> frames;
    std::size_t next = 0;
    for (const std::int64_t at : frameTimes) {
        for (; next < reports.size() && reports[next].timeUs <= at; ++next) {
            mapper.Apply({reports[next].timeUs, InputType::Relative, kRelX, reports[next].x, kDevice});
        }
        mapper.Advance(at);
        StickComputeArgs args{};
        EXPECT_TRUE(mapper.TakeMouseArgs(args));
        EXPECT_EQ(ZAVComputeStickValues(args), STATUS_OK);
        frames.push_back({at, mapper.State().axis[XAxisOf(profile.mouse->stick)]});
    }
    return frames;
}

// Every period, each woken up to 100 us late.
std::vector<std::int64_t> FrameTimes(std::int64_t periodUs, std::int64_t untilUs, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> late(0, 100);
    std::vector<std::int64_t> times;
    for (std::int64_t at = periodUs; at <= untilUs; at += periodUs) times.push_back(at + late(random));
    return times;
}

struct Steady {
    int median;
    int ripple;  // the largest change from one frame to the next
};

Steady SteadyPart(const std::vector<Frame>& frames, std::int64_t fromUs, std::int64_t untilUs) {
    std::vector<int> values;
    int ripple = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i - 1].atUs < fromUs || frames[i].atUs > untilUs) continue;
        values.push_back(frames[i].stick);
        ripple = std::max(ripple, std::abs(frames[i].stick - frames[i - 1].stick));
    }
    if (values.empty()) return {};
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return {values[values.size() / 2], ripple};
}

const SyntheticMouse kMice[] = {
    {1000, 0.002, 200.0},
    {500, -0.003, 200.0},
    {250, 0.005, 300.0},
    {125, -0.002, 400.0},
};
const std::int64_t kPeriodsUs[] = {1000, 2000, 4000, 8000};

std::string Describe(const SyntheticMouse& mouse, std::int64_t periodUs) {
    return std::to_string(mouse.rateHz) + " Hz mouse, period " + std::to_string(periodUs) + " us";
}

class SameHandSpeed : public ::testing::TestWithParam<double> {};

TEST_P(SameHandSpeed, SameStickAtEveryRateAndPeriod) {
    const Profile profile = ExampleProfile();
    ASSERT_TRUE(profile.mouse);
    int lowest = kStickLimit;
    int highest = 0;
    std::uint32_t seed = 1;
    for (const SyntheticMouse& mouse : kMice) {
        const std::vector<Report> reports = Move(mouse, GetParam(), kMoveUs, ++seed);
        for (const std::int64_t periodUs : kPeriodsUs) {
            const Steady steady =
                SteadyPart(Play(profile, reports, FrameTimes(periodUs, kMoveUs, ++seed)), kSettledUs, kMoveUs);
            EXPECT_LE(steady.ripple, 1) << Describe(mouse, periodUs);
            EXPECT_GT(steady.median, 0) << Describe(mouse, periodUs);
            lowest = std::min(lowest, steady.median);
            highest = std::max(highest, steady.median);
        }
    }
    EXPECT_LE(highest - lowest, 1) << "settled between " << lowest << " and " << highest;
}

// Counts per millisecond: below one count per 4 ms, at about one, a brisk
// turn, a quick one.
INSTANTIATE_TEST_SUITE_P(Aim, SameHandSpeed, ::testing::Values(0.2, 1.0, 2.5, 5.0),
                         [](const auto& info) { return "Milli" + std::to_string(std::lround(info.param * 1000)); });

// Frames that come late, then close together to catch up, or not at all for
// a while (the adapter reconnecting): the stick stays where a steady move
// holds it, and never goes beyond.
struct Hiccup {
    const char* name;
    std::vector<std::int64_t> frameTimes;
};

std::vector<std::int64_t> WithGap(std::int64_t fromUs, std::int64_t toUs) {
    std::vector<std::int64_t> times = FrameTimes(4000, kMoveUs, 3);
    std::erase_if(times, [&](std::int64_t at) { return at > fromUs && at < toUs; });
    return times;
}

std::vector<std::int64_t> LatePeriodCaughtUp() {
    std::vector<std::int64_t> times = FrameTimes(4000, kMoveUs, 4);
    // Woken 3.5 ms late, then the next period at once, and on.
    for (std::int64_t& at : times) {
        if (at > 600'000 && at < 604'500) at += 3500;
    }
    return times;
}

class AfterAHiccup : public ::testing::TestWithParam<Hiccup> {};

TEST_P(AfterAHiccup, NoFrameBeyondTheSteadyStick) {
    const Profile profile = ExampleProfile();
    ASSERT_TRUE(profile.mouse);
    for (const SyntheticMouse& mouse : {kMice[0], kMice[3]}) {
        SCOPED_TRACE(std::to_string(mouse.rateHz) + " Hz mouse");
        const std::vector<Report> reports = Move(mouse, 2.5, kMoveUs, 9);
        const std::vector<Frame> smooth = Play(profile, reports, FrameTimes(4000, kMoveUs, 3));
        int low = kStickLimit;
        int high = 0;
        for (const Frame& frame : smooth) {
            if (frame.atUs < kSettledUs) continue;
            low = std::min(low, frame.stick);
            high = std::max(high, frame.stick);
        }
        for (const Frame& frame : Play(profile, reports, GetParam().frameTimes)) {
            if (frame.atUs < kSettledUs) continue;
            EXPECT_LE(frame.stick, high) << "at " << frame.atUs << " us";
            EXPECT_GE(frame.stick, low - 1) << "at " << frame.atUs << " us";
        }
    }
}

const Hiccup kHiccups[] = {
    {"LatePeriodCaughtUp", LatePeriodCaughtUp()},
    {"FailedEcho", WithGap(500'000, 700'000)},  // a send waiting 200 ms for its echo
    {"Reconnect", WithGap(500'000, 600'000)},
    {"LongStall", WithGap(450'000, 900'000)},
};

INSTANTIATE_TEST_SUITE_P(Aim, AfterAHiccup, ::testing::ValuesIn(kHiccups),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zav::padmap
