/*
 * Checks the live terminal view: how long a tapped button stays visible, what the full and compact
 * pictures show, and which of them is chosen for a given terminal size. ButtonGlow is tested with
 * time points passed in by hand, so no test has to sleep. The rendering tests take a ViewStatus
 * that points at a local model and search the returned text for fixed pieces, while
 * RenderViewToFit is compared with the output of the two plain renderers.
 */
#include "live_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace zav::virtual_adapter {
namespace {

using Clock = ButtonGlow::Clock;

TEST(ButtonGlow, ATapStaysLitForAMomentThenGoesOut) {
    ButtonGlow glow;
    const Clock::time_point tap = Clock::now();
    EXPECT_EQ(glow.Lit(tap), 0);
    glow.See(0x0840, tap);
    // A release must not clear the glow, or a tap shorter than one redraw would never be seen.
    glow.See(0, tap);  // the release, microseconds later
    EXPECT_EQ(glow.Lit(tap + ButtonGlow::kGlow / 2), 0x0840);
    // The end is exclusive: at exactly kGlow after the tap the buttons are already out.
    EXPECT_EQ(glow.Lit(tap + ButtonGlow::kGlow), 0);
}

TEST(RenderView, ShowsRecentButtonsSticksAndConnection) {
    adapter::AdapterModel model;
    ViewStatus status{&model, "/run/user/1/zav-virtual-adapter.sock", true, 60.0, 0};
    const std::string idle = RenderView(status, false);
    EXPECT_NE(idle.find("program: connected"), std::string::npos);
    EXPECT_NE(idle.find("rate: 60.0/s"), std::string::npos);
    // A pressed button is framed by angle brackets in place of square ones, so the first '<' in an
    // idle picture must be the one in the label of button 12.
    EXPECT_EQ(idle.find('<'), idle.find("< 12"));  // nothing marked pressed

    // padbridge's w: digital[10], bit 4 of frame byte 0 (the high byte).
    status.recentButtons = 0x1000;
    const std::string pressed = RenderView(status, false);
    EXPECT_NE(pressed.find("< ^ 10>"), std::string::npos) << pressed;
}

// Rows and widest line of a picture rendered without colour.
TerminalSize SizeOf(const std::string& picture) {
    TerminalSize size;
    std::istringstream lines(picture);
    for (std::string line; std::getline(lines, line);) {
        ++size.rows;
        // The width is counted in bytes, so colour sequences would make a line look wider than it
        // is on the screen. That is why the caller passes the plain picture.
        size.columns = std::max(size.columns, static_cast<int>(line.size()));
    }
    return size;
}

TEST(RenderViewToFit, TakesTheFormTheTerminalHolds) {
    enum class Form { kFull, kCompact, kTooSmall };
    struct Case {
        const char* name;
        // Rows come first here, while the message for a small terminal gives columns first: the
        // compact form's {12, 52} is printed as 52x12. The full form needs 20 rows and 65 columns,
        // and falling one short in either direction is enough to lose a form.
        TerminalSize terminal;
        Form form;
    };
    // The demo's adapter pane in an 80x24 terminal is 80x14; a lone 80x24 holds the full form.
    const Case cases[] = {
        {"a terminal of its own", {24, 80}, Form::kFull},
        {"exactly the full form", {20, 65}, Form::kFull},
        {"one row short of the full form", {19, 80}, Form::kCompact},
        {"one column short of the full form", {24, 64}, Form::kCompact},
        {"the demo's pane", {14, 80}, Form::kCompact},
        {"exactly the compact form", {12, 52}, Form::kCompact},
        {"one row short of the compact form", {11, 80}, Form::kTooSmall},
        {"one column short of the compact form", {40, 51}, Form::kTooSmall},
        {"size unknown (not a terminal)", {0, 0}, Form::kFull},
    };
    adapter::AdapterModel model;
    const ViewStatus status{&model, "/run/user/1/zav-virtual-adapter.sock", true, 60.0, 0x1000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = RenderViewToFit(status, true, c.terminal);
        const std::string plain = RenderViewToFit(status, false, c.terminal);
        switch (c.form) {
        case Form::kFull: EXPECT_EQ(plain, RenderView(status, false)); break;
        case Form::kCompact: EXPECT_EQ(plain, RenderCompactView(status, false)); break;
        case Form::kTooSmall:
            EXPECT_NE(plain.find("too small for the live view"), std::string::npos) << plain;
            EXPECT_NE(plain.find("it needs 52x12"), std::string::npos) << plain;
            // The message is neither measured against the terminal nor compared with its coloured
            // form; the checks after the switch apply to the two real pictures.
            continue;
        }
        // Zero rows mean that the size is unknown. The full form is expected then, and there is no
        // limit to hold it to.
        if (c.terminal.rows > 0) {
            const TerminalSize size = SizeOf(plain);
            EXPECT_LE(size.rows, c.terminal.rows) << plain;
            EXPECT_LE(size.columns, c.terminal.columns) << plain;
        }
        // Colour makes the picture longer, never larger on the screen.
        EXPECT_NE(picture, plain);
    }
}

TEST(RenderCompactView, ShowsTheButtonRowsSticksAndConnection) {
    adapter::AdapterModel model;
    ViewStatus status{&model, "/run/user/1/zav-virtual-adapter.sock", false, 0, 0};
    const std::string idle = RenderCompactView(status, false);
    // The pieces are matched with their exact spacing, so a change to the padding or to the order
    // of the buttons within a row fails here.
    for (const char* expected : {"program waiting", "[ ^ 10]", "[  0][  1][  2][  3][  4]", "[< 12]  [13 >]",
                                 "[ v 11]", "[ 14][ 15][ 16]", "left  x    0 y    0", "right x    0 y    0"}) {
        EXPECT_NE(idle.find(expected), std::string::npos) << expected << " in\n" << idle;
    }
    status.recentButtons = 0x1000;
    // The same bit as in the full view must mark the same button: "[ ^ 10]" turns into "< ^ 10>".
    EXPECT_NE(RenderCompactView(status, false).find("< ^ 10>"), std::string::npos);
}

}  // namespace
}  // namespace zav::virtual_adapter
