// camtrack as a process of its own on a region of the test's: what reaches
// the region, the signals, the exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <thread>

#include "tests/apps/camtrack/synthetic_video.h"
#include "tests/apps/camtrack/tracking_line_reader.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/peer_process.h"

namespace SharedTextChannel {
namespace {

using zav::camtrack::LineValues;
using zav::camtrack::Point;
using zav::camtrack::testing::Target;
using zav::camtrack::testing::ReadTrackingLine;
using zav::camtrack::testing::TempFolder;
using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(30);

constexpr Point kA{320, 240};
constexpr Point kB{400, 200};

class CamtrackProgramTest : public ChannelFixture {
protected:
    // A blob still at A for 1.5 s, then at B for the rest of `seconds`.
    std::string Video(double seconds) {
        const std::filesystem::path file = folder_ / "still.avi";
        const auto path = [](int frame) -> std::optional<Point> { return frame < 45 ? kA : kB; };
        EXPECT_TRUE(zav::camtrack::testing::WriteSceneVideo({Target::Blob, static_cast<int>(seconds * 30), 30.0, path, -1}, file));
        return file.string();
    }

    PeerProcess Start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), name_);
        return PeerProcess(SiblingProgram("camtrack_harness"), arguments);
    }

    // Reads the region until its text passes `accept`, or the deadline passes.
    static bool AwaitText(const std::function<bool(const std::string&)>& accept) {
        const auto deadline = Clock::now() + kDeadline;
        while (Clock::now() < deadline) {
            if (accept(Read())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // After camtrack ended: no writer, and the text left is a centred line.
    // Read through a raw view: a writer attaching would show an empty text.
    void ExpectCentredAndReleased() const {
        EXPECT_EQ(IsWriterReady(), -1);
        const auto raw = RawView();
        ASSERT_TRUE(raw.IsOpen());
        const std::optional<LineValues> last =
            ReadTrackingLine(std::string(reinterpret_cast<const char*>(raw.Data() + SharedTextChannel::kTextOffset)));
        ASSERT_TRUE(last);
        EXPECT_EQ(last->dx, 0);
        EXPECT_EQ(last->dy, 0);
    }

    TempFolder folder_;
};

TEST_F(CamtrackProgramTest, AVideoRunWritesALinePerFrameThenACentredOne) {
    ASSERT_EQ(OpenReader(), -1);
    PeerProcess camtrack = Start({"--video", Video(2.5), "--as-fast-as-possible", "--headless", "--echo", "--track", "blob"});
    std::vector<LineValues> lines;
    for (std::string text = camtrack.ReadLine(); !text.empty(); text = camtrack.ReadLine()) {
        const std::optional<LineValues> line = ReadTrackingLine(text);
        ASSERT_TRUE(line) << text;
        lines.push_back(*line);
    }
    EXPECT_EQ(camtrack.Wait(), 0);
    ASSERT_EQ(lines.size(), 76u);
    // At B, 80 px right and 40 up of the centre at A, mirrored and scaled by
    // the default profile: steering left and up.
    EXPECT_LT(lines[74].dx, -50);
    EXPECT_GT(lines[74].dy, 15);
    EXPECT_EQ(lines.back().dx, 0);
    EXPECT_EQ(lines.back().dy, 0);
    ExpectCentredAndReleased();
}

struct StopCase {
    const char* name;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class CamtrackStopTest : public CamtrackProgramTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CamtrackStopTest, AStopSignalCentresAndClearsReady) {
    ASSERT_EQ(OpenReader(), -1);
    PeerProcess camtrack = Start({"--video", Video(8.0), "--headless", "--track", "blob"});
    // Steering, so that the centred line at the end is the stop's doing.
    ASSERT_TRUE(AwaitText([](const std::string& text) {
        const std::optional<LineValues> line = ReadTrackingLine(text);
        return line && line->dx != 0;
    }));
    camtrack.Signal(GetParam().signal);
    EXPECT_EQ(camtrack.Wait(), 0);
    ExpectCentredAndReleased();
}

INSTANTIATE_TEST_SUITE_P(Signals, CamtrackStopTest,
                         ::testing::Values(StopCase{"Interrupt", SIGINT}, StopCase{"Terminate", SIGTERM},
                                           StopCase{"HangUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CamtrackProgramTest, SigusrOneRecentres) {
    PeerProcess camtrack = Start({"--video", Video(8.0), "--headless", "--echo", "--track", "blob"});
    std::optional<LineValues> line;
    for (std::string text = camtrack.ReadLine(); !text.empty(); text = camtrack.ReadLine()) {
        line = ReadTrackingLine(text);
        if (line && line->dx != 0) break;
    }
    ASSERT_TRUE(line && line->dx != 0);
    camtrack.Signal(SIGUSR1);
    // The signal is taken at the next frame; a line or two may be on the way.
    int steering = 0;
    for (int i = 0; i < 10; ++i) {
        line = ReadTrackingLine(camtrack.ReadLine());
        ASSERT_TRUE(line);
        if (line->dx != 0 || line->dy != 0) ++steering;
    }
    EXPECT_LE(steering, 2);
    EXPECT_EQ(line->dx, 0);
    EXPECT_EQ(line->dy, 0);
    camtrack.Signal(SIGINT);
    EXPECT_EQ(camtrack.Wait(), 0);
}

struct BadRunCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

void PrintTo(const BadRunCase& c, std::ostream* os) { *os << c.name; }

class CamtrackBadRunTest : public CamtrackProgramTest, public ::testing::WithParamInterface<BadRunCase> {};

// Nothing that fails before tracking starts ever marks the region as written.
TEST_P(CamtrackBadRunTest, FailsWithoutTakingTheRegion) {
    ASSERT_EQ(OpenReader(), -1);
    std::ofstream(folder_ / "bad.toml") << "[stick]\ngain = 2\n";
    std::vector<std::string> arguments;
    for (std::string argument : GetParam().arguments) {
        if (argument.front() == '@') argument = (folder_ / argument.substr(1)).string();
        arguments.push_back(argument);
    }
    PeerProcess camtrack = Start(arguments);
    EXPECT_EQ(camtrack.Wait(), GetParam().status);
    EXPECT_EQ(IsWriterReady(), -1);
    EXPECT_EQ(Read(), "<-1>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CamtrackBadRunTest,
    ::testing::Values(BadRunCase{"MissingVideo", {"--video", "@gone.avi"}, 1},
                      BadRunCase{"NotAVideo", {"--video", "@bad.toml"}, 1},
                      BadRunCase{"MissingCamera", {"--camera", "@video7"}, 1},
                      BadRunCase{"ProfileWithErrors", {"--profile", "@bad.toml", "--video", "@gone.avi"}, 1},
                      BadRunCase{"UnknownTracker", {"--track", "nose", "--video", "@gone.avi"}, 1},
                      BadRunCase{"BadArgument", {"--video"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A region that another user made is never written, and camtrack ends
// instead of tracking into nothing.
TEST_F(CamtrackProgramTest, RegionOfAnotherUserIsRefusedAndLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "making another user's region needs root";
    const std::string video = Video(2.5);
    const int descriptor = shm_open(("/" + name_).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, SharedTextChannel::kRegionSize), 0);
    ASSERT_EQ(fchown(descriptor, 65534, 65534), 0);

    PeerProcess camtrack = Start({"--video", video, "--as-fast-as-possible", "--headless", "--track", "blob"});
    EXPECT_EQ(camtrack.Wait(), 1);

    struct stat status {};
    ASSERT_EQ(fstat(descriptor, &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    char bytes[SharedTextChannel::kRegionSize] = {};
    ASSERT_EQ(pread(descriptor, bytes, sizeof bytes, 0), static_cast<ssize_t>(sizeof bytes));
    EXPECT_EQ(std::count(bytes, bytes + sizeof bytes, 0), static_cast<long>(sizeof bytes));
    close(descriptor);
}

}  // namespace
}  // namespace SharedTextChannel
