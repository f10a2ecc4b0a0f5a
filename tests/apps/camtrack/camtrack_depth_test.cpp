// camtrack as a process of its own on a depth camera: libfreenect's
// recorded-data replay plays a recording the test writes, of a hand moving
// on a known path before a body, and the lines must follow it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/apps/camtrack/synthetic_depth.h"
#include "tests/apps/camtrack/synthetic_video.h"
#include "tests/apps/camtrack/tracking_line_reader.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/peer_process.h"

namespace SharedTextChannel {
namespace {

using zav::camtrack::LineValues;
using zav::camtrack::Point;
using zav::camtrack::testing::DepthBox;
using zav::camtrack::testing::DepthFrame;
using zav::camtrack::testing::DepthHand;
using zav::camtrack::testing::ReadTrackingLine;
using zav::camtrack::testing::TempFolder;

constexpr Point kA{320, 240};
constexpr Point kB{400, 200};
// Still at A long enough to take the centre, a move to B, then B for as long
// as the replay lasts (half a minute, far more than the test takes).
constexpr int kMoveFrom = 45;
constexpr int kMoveTo = 60;
constexpr int kHoldFrames = 900;
// Lines at B steering, enough to see it is no passing frame.
constexpr int kStillAtB = 10;

Point HandAt(int frame) {
    if (frame < kMoveFrom) return kA;
    if (frame >= kMoveTo) return kB;
    const double along = static_cast<double>(frame - kMoveFrom) / (kMoveTo - kMoveFrom);
    return {kA.x + (kB.x - kA.x) * along, kA.y + (kB.y - kA.y) * along};
}

// Set for the test's child processes, as it was after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class CamtrackDepthTest : public ChannelFixture {
protected:
    TempFolder folder_;
};

TEST_F(CamtrackDepthTest, AReplayedHandOnAPathIsFollowed) {
    const DepthBox body{cv::Rect(220, 120, 220, 360), 1150};
    ASSERT_TRUE(zav::camtrack::testing::WriteDepthRecording(
        folder_ / "", kMoveTo + 1,
        [&](int frame) { return DepthFrame({2000, body, {DepthHand{HandAt(frame), 800, 30}}, {}, 6.0, 0.02}); },
        kHoldFrames));
    // Found first, in the real library's place; whatever else the path holds stays.
    const char* path = std::getenv("LD_LIBRARY_PATH");
    const ScopedVariable replay("LD_LIBRARY_PATH", std::string(ZAV_FAKENECT_DIR) + (path ? std::string(":") + path : ""));
    const ScopedVariable recording("FAKENECT_PATH", (folder_ / "").string());

    PeerProcess camtrack(SiblingProgram("camtrack_harness"),
                         {name_, "--depth", "0", "--track", "hand", "--headless", "--echo"});
    std::vector<LineValues> lines;
    int steeringAtB = 0;
    for (std::string text = camtrack.ReadLine(); !text.empty() && steeringAtB < kStillAtB; text = camtrack.ReadLine()) {
        const std::optional<LineValues> line = ReadTrackingLine(text);
        ASSERT_TRUE(line) << text;
        lines.push_back(*line);
        if (std::hypot(line->x - kB.x, line->y - kB.y) <= 1.5 && line->dx != 0) ++steeringAtB;
    }
    camtrack.Signal(SIGINT);
    EXPECT_EQ(camtrack.Wait(), 0);
    ASSERT_EQ(steeringAtB, kStillAtB);

    // Every point on the way from A to B, never back.
    ASSERT_LE(std::hypot(lines.front().x - kA.x, lines.front().y - kA.y), 1.5);
    const double length = std::hypot(kB.x - kA.x, kB.y - kA.y);
    double reached = 0.0;
    for (const LineValues& line : lines) {
        const double along = ((line.x - kA.x) * (kB.x - kA.x) + (line.y - kA.y) * (kB.y - kA.y)) / length;
        const double aside = std::abs((line.x - kA.x) * (kB.y - kA.y) - (line.y - kA.y) * (kB.x - kA.x)) / length;
        EXPECT_LE(aside, 1.5) << line.x << "," << line.y;
        EXPECT_GE(along, reached - 1.5) << line.x << "," << line.y;
        reached = std::max(reached, along);
    }
    // At B, 80 px right and 40 up of the centre at A, mirrored and scaled by
    // the default profile: steering left and up.
    EXPECT_LT(lines.back().dx, -50);
    EXPECT_GT(lines.back().dy, 15);
    EXPECT_EQ(IsWriterReady(), -1);
}

}  // namespace
}  // namespace SharedTextChannel
