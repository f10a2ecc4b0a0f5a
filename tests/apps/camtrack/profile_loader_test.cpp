/*
 * Checks how TOML text becomes a Profile, and which words come back when it cannot. ParseProfile
 * takes the text itself, a file name for messages, the tracker names to accept and a string for
 * the error; LoadProfile takes a path and reads the file. The good cases compare fields of the
 * result. The parameterised cases feed in one mistake each and compare the whole message, so a
 * change of wording, range or line number in the loader shows here.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string_view>

#include "apps/camtrack/profile_loader.h"

namespace zav::camtrack {
namespace {

// The accepted names are handed in by the caller. Their order is also the order in the
// UnknownTracker message, "none of marker, blob".
constexpr std::array<std::string_view, 2> kTrackers = {"marker", "blob"};

TEST(ProfileLoaderTest, ReadsEverySetting) {
    std::string error;
    // Several settings, gain_y = -2 among them, are written as TOML integers though their fields
    // are compared as doubles: the loader must take a whole number where a fraction is allowed.
    const std::optional<Profile> profile = ParseProfile(R"(
name = "desk"
tracker = "blob"
[stick]
gain_x = 1.5
gain_y = -2
dead_zone = 0
invert_x = false
invert_y = false
[filter]
min_cutoff = 0.5
speed_coefficient = 0.2
speed_cutoff = 2
[centre]
steady_seconds = 2
steady_radius = 3
auto_centre_seconds = 30
lost_grace_seconds = 0.5
[camera]
width = 320
height = 240
fps = 60
[marker]
dictionary = "6x6_50"
id = 7
[blob]
colour = "#FF8000"
min_area = 30
[hand]
band = 100
min_area = 900
nearest = 500
farthest = 1800
)",
                                                        "desk.toml", kTrackers, error);
    // An ASSERT, because the lines below dereference the profile and that is undefined for an
    // empty optional.
    ASSERT_TRUE(profile) << error;
    EXPECT_EQ(profile->name, "desk");
    EXPECT_EQ(profile->tracker, "blob");
    const TrackingSettings& t = profile->tracking;
    EXPECT_EQ(t.shape.gainX, 1.5);
    EXPECT_EQ(t.shape.gainY, -2.0);
    EXPECT_EQ(t.shape.deadZone, 0.0);
    EXPECT_FALSE(t.shape.invertX);
    EXPECT_FALSE(t.shape.invertY);
    EXPECT_EQ(t.filter.minCutoffHz, 0.5);
    EXPECT_EQ(t.filter.speedCoefficient, 0.2);
    EXPECT_EQ(t.filter.speedCutoffHz, 2.0);
    EXPECT_EQ(t.centring.steadySeconds, 2.0);
    EXPECT_EQ(t.centring.steadyRadius, 3.0);
    EXPECT_EQ(t.centring.autoCentreSeconds, 30.0);
    EXPECT_EQ(t.lostGraceSeconds, 0.5);
    EXPECT_EQ(profile->camera.width, 320);
    EXPECT_EQ(profile->camera.height, 240);
    EXPECT_EQ(profile->camera.fps, 60);
    EXPECT_EQ(profile->marker.dictionary, "6x6_50");
    EXPECT_EQ(profile->marker.id, 7);
    // The colour is optional in itself, so it is checked before its parts are read. "#FF8000"
    // splits into FF = 255, 80 = 128 and 00 = 0, with capital digits accepted.
    ASSERT_TRUE(profile->blob.colour);
    EXPECT_EQ(profile->blob.colour->red, 255);
    EXPECT_EQ(profile->blob.colour->green, 128);
    EXPECT_EQ(profile->blob.colour->blue, 0);
    EXPECT_EQ(profile->blob.minArea, 30);
    EXPECT_EQ(profile->hand.bandMm, 100);
    EXPECT_EQ(profile->hand.minArea, 900);
    EXPECT_EQ(profile->hand.nearestMm, 500);
    EXPECT_EQ(profile->hand.farthestMm, 1800);
}

TEST(ProfileLoaderTest, AnEmptyProfileIsTheDefaults) {
    std::string error;
    // With no name in the text, the name comes from the path without its folder and extension:
    // "/some/where/plain.toml" gives "plain".
    const std::optional<Profile> profile = ParseProfile("", "/some/where/plain.toml", kTrackers, error);
    ASSERT_TRUE(profile) << error;
    EXPECT_EQ(profile->name, "plain");
    EXPECT_EQ(profile->tracker, "marker");
    EXPECT_FALSE(profile->blob.colour);
    // Compared with a default-made TrackingSettings, not a number, so the default can change
    // without touching this test.
    EXPECT_EQ(profile->tracking.lostGraceSeconds, TrackingSettings{}.lostGraceSeconds);
}

TEST(ProfileLoaderTest, TheExampleProfileIsValid) {
    std::string error;
    // The path comes from a macro. The example passes only while the tracker it ends up with is in
    // kTrackers.
    const std::optional<Profile> profile = LoadProfile(ZAV_CAMTRACK_EXAMPLE_PROFILE, kTrackers, error);
    EXPECT_TRUE(profile) << error;
}

TEST(ProfileLoaderTest, AMissingFileIsSaidInWords) {
    std::string error;
    EXPECT_FALSE(LoadProfile("/nonexistent/camtrack.toml", kTrackers, error));
    // No line number follows the path here, unlike the parse errors below, as there is no text to
    // point into.
    EXPECT_EQ(error, "/nonexistent/camtrack.toml: cannot read the file (no such file)");
}

struct ErrorCase {
    // Used as the test's name suffix, so it must be unique in the list and made of letters, digits
    // and underscores.
    const char* name;
    const char* text;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of its pointers.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ProfileErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ProfileErrorTest, SaysFileLineAndWhat) {
    std::string error;
    EXPECT_FALSE(ParseProfile(GetParam().text, "p.toml", kTrackers, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, ProfileErrorTest,
    ::testing::Values(
        ErrorCase{"Syntax", "name = \"a\"\n[stick\n", "p.toml:2: Error while parsing table header: expected ']', saw '\\n'"},
        ErrorCase{"UnknownTopLevel", "\n\ntracer = \"blob\"\n", "p.toml:3: unknown setting 'tracer' at the top level"},
        ErrorCase{"UnknownInSection", "[stick]\ngain = 1\n", "p.toml:2: unknown setting 'gain' in [stick]"},
        ErrorCase{"UnknownTracker", "tracker = \"face\"\n", "p.toml:1: tracker 'face' is none of marker, blob"},
        ErrorCase{"SectionNotATable", "stick = 1\n", "p.toml:1: 'stick' must be a table"},
        ErrorCase{"NumberIsText", "[stick]\ngain_x = \"1\"\n", "p.toml:2: 'gain_x' must be a number from -1000 to 1000"},
        ErrorCase{"NegativeDeadZone", "[stick]\ndead_zone = -1\n", "p.toml:2: 'dead_zone' must be a number from 0 to 1000"},
        ErrorCase{"ZeroCutoff", "[filter]\nmin_cutoff = 0\n", "p.toml:2: 'min_cutoff' must be a number from 0.001 to 1000"},
        ErrorCase{"BoolIsNumber", "[stick]\ninvert_x = 1\n", "p.toml:2: 'invert_x' must be true or false"},
        ErrorCase{"WidthIsFraction", "[camera]\nwidth = 640.5\n", "p.toml:2: 'width' must be a whole number from 16 to 8192"},
        ErrorCase{"UnknownDictionary", "[marker]\ndictionary = \"9x9\"\n",
                  "p.toml:2: dictionary '9x9' is none of 4x4_50, 5x5_50, 6x6_50, 7x7_50, original"},
        ErrorCase{"BadColour", "[blob]\ncolour = \"#12345g\"\n",
                  "p.toml:2: colour must be \"brightest\" or \"#rrggbb\", not '#12345g'"},
        ErrorCase{"HandBandTooThin", "[hand]\nband = 5\n", "p.toml:2: 'band' must be a whole number from 10 to 2000"},
        ErrorCase{"HandRangeBackwards", "\n[hand]\nnearest = 1500\nfarthest = 1000\n",
                  "p.toml:2: [hand] farthest must be beyond nearest"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zav::camtrack
