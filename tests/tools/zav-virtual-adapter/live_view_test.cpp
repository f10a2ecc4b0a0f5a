#include "live_view.h"

#include <gtest/gtest.h>

namespace zav::virtual_adapter {
namespace {

using Clock = ButtonGlow::Clock;

TEST(ButtonGlow, ATapStaysLitForAMomentThenGoesOut) {
    ButtonGlow glow;
    const Clock::time_point tap = Clock::now();
    EXPECT_EQ(glow.Lit(tap), 0);
    glow.See(0x0840, tap);
    glow.See(0, tap);  // the release, microseconds later
    EXPECT_EQ(glow.Lit(tap + ButtonGlow::kGlow / 2), 0x0840);
    EXPECT_EQ(glow.Lit(tap + ButtonGlow::kGlow), 0);
}

TEST(RenderView, ShowsRecentButtonsSticksAndConnection) {
    adapter::AdapterModel model;
    ViewStatus status{&model, "/run/user/1/zav-virtual-adapter.sock", true, 60.0, 0};
    const std::string idle = RenderView(status, false);
    EXPECT_NE(idle.find("program: connected"), std::string::npos);
    EXPECT_NE(idle.find("rate: 60.0/s"), std::string::npos);
    EXPECT_EQ(idle.find('<'), idle.find("< 12"));  // nothing marked pressed

    // padbridge's w: digital[10], bit 4 of frame byte 0 (the high byte).
    status.recentButtons = 0x1000;
    const std::string pressed = RenderView(status, false);
    EXPECT_NE(pressed.find("< ^ 10>"), std::string::npos) << pressed;
}

}  // namespace
}  // namespace zav::virtual_adapter
