/*
 * Checks how command-line arguments become camtrack's options, without starting the program or
 * opening a source. Parse builds an argc/argv pair from a list of strings and hands it to
 * ParseOptions, which returns the options or an empty optional with a message in the caller's
 * string. Two tests read fields back from accepted command lines. The table at the end feeds
 * refused ones through a single parameterized test, which compares the whole message, so any
 * rewording of an error must be made here too.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "apps/camtrack/camtrack_options.h"

namespace zav::camtrack {
namespace {

std::optional<CamtrackOptions> Parse(std::vector<std::string> arguments, std::string& error) {
    // The program name fills argv[0], so the listed arguments start at argv[1]. It must go in
    // before the pointers are taken, since inserting moves the strings and would leave the
    // pointers dangling.
    arguments.insert(arguments.begin(), "camtrack");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(CamtrackOptionsTest, AVideoRunWithEverySetting) {
    std::string error;
    const std::optional<CamtrackOptions> options =
        Parse({"--video", "v.avi", "--as-fast-as-possible", "--profile", "p.toml", "--track", "blob", "--auto-centre",
               "2.5", "--headless", "--echo", "--record", "r.avi"},
              error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->videoPath, "v.avi");
    EXPECT_TRUE(options->asFastAsPossible);
    EXPECT_EQ(options->profilePath, "p.toml");
    EXPECT_EQ(options->tracker, "blob");
    // 2.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(options->autoCentreSeconds, 2.5);
    EXPECT_TRUE(options->headless);
    EXPECT_TRUE(options->echo);
    EXPECT_EQ(options->recordPath, "r.avi");
}

TEST(CamtrackOptionsTest, CheckAndPrintMarkerNeedNoSource) {
    std::string error;
    EXPECT_EQ(Parse({"--check", "p.toml"}, error)->checkPath, "p.toml");
    EXPECT_EQ(Parse({"--print-marker", "m.png"}, error)->printMarkerPath, "m.png");
    EXPECT_EQ(Parse({"--camera", "/dev/video2"}, error)->camera, "/dev/video2");
    EXPECT_EQ(Parse({"--depth", "1", "--track", "hand"}, error)->depthCamera, 1);
}

struct BadCase {
    std::vector<std::string> arguments;
    const char* error;
};

// GoogleTest finds this by overload and uses it to show a failing case as its command line.
void PrintTo(const BadCase& c, std::ostream* os) {
    for (const std::string& argument : c.arguments) *os << argument << ' ';
}

class CamtrackBadOptionsTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(CamtrackBadOptionsTest, Refused) {
    std::string error;
    EXPECT_FALSE(Parse(GetParam().arguments, error));
    EXPECT_EQ(error, GetParam().error);
}

// The depth numbers sit just outside both ends of 0 to 15, and "0x" shows that a leading digit is
// not enough. A repeated --depth is reported as a repeat, not as a second source. The empty list
// leaves just the program name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CamtrackBadOptionsTest,
    ::testing::Values(BadCase{{}, "give one source: --camera N|DEVICE, --video FILE or --depth N"},
                      BadCase{{"--camera", "0", "--video", "v.avi"}, "give one source: --camera N|DEVICE, --video FILE or --depth N"},
                      BadCase{{"--depth", "0", "--video", "v.avi"}, "give one source: --camera N|DEVICE, --video FILE or --depth N"},
                      BadCase{{"--depth", "0", "--depth", "1"}, "bad, repeated or incomplete argument '--depth'"},
                      BadCase{{"--depth", "-1"}, "--depth needs a depth camera's number from 0 to 15"},
                      BadCase{{"--depth", "16"}, "--depth needs a depth camera's number from 0 to 15"},
                      BadCase{{"--depth", "0x"}, "--depth needs a depth camera's number from 0 to 15"},
                      BadCase{{"--depth", "0", "--record", "r.avi"},
                              "--record keeps colour frames as a video; it does not go with --depth"},
                      BadCase{{"--camera", "0", "--as-fast-as-possible"}, "--as-fast-as-possible goes with --video"},
                      BadCase{{"--video"}, "bad, repeated or incomplete argument '--video'"},
                      BadCase{{"--video", "a", "--video", "b"}, "bad, repeated or incomplete argument '--video'"},
                      BadCase{{"--video", "a", "--bogus"}, "bad, repeated or incomplete argument '--bogus'"},
                      BadCase{{"--video", "a", "--auto-centre", "0"},
                              "--auto-centre needs a number of seconds above 0 and at most 3600"},
                      BadCase{{"--video", "a", "--auto-centre", "x"},
                              "--auto-centre needs a number of seconds above 0 and at most 3600"}));

}  // namespace
}  // namespace zav::camtrack
