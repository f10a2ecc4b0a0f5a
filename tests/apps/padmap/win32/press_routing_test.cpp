// Where held keys' events go: a press decides for its repeats and release.
#include "win32/press_routing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zav::padmap::win32 {
namespace {

constexpr std::uint8_t kCtrl = 0xA2;
constexpr std::uint8_t kW = 'W';

struct Step {
    std::uint8_t key;
    bool down;
    bool padmapTakes;  // what a new press would get now
    bool kept;
};

struct Case {
    const char* name;
    std::vector<std::uint8_t> alreadyDown;
    std::vector<Step> steps;
};

TEST(PressRouting, AReleaseGoesWhereItsPressWent) {
    const Case cases[] = {
        {"pressed while the loop was away, released once it is back: both to the desktop",
         {},
         {{kCtrl, true, false, false}, {kCtrl, true, true, false}, {kCtrl, false, true, false}}},
        {"pressed while held, released while the loop is away: both to padmap",
         {},
         {{kCtrl, true, true, true}, {kCtrl, true, false, true}, {kCtrl, false, false, true}}},
        {"down before the hook saw it: its repeats and release to the desktop",
         {kW},
         {{kW, true, true, false}, {kW, false, true, false}, {kW, true, true, true}, {kW, false, true, true}}},
        {"a release never pressed goes to the desktop", {}, {{kW, false, true, false}}},
        {"keys apart: one to each", {},
         {{kCtrl, true, false, false}, {kW, true, true, true}, {kCtrl, false, true, false}, {kW, false, false, true}}},
        {"a button like a key", {},
         {{kVirtualKeyLeftButton, true, true, true}, {kVirtualKeyLeftButton, false, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressRouting routing;
        for (const std::uint8_t key : c.alreadyDown) routing.AlreadyDown(key);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            EXPECT_EQ(routing.Keep(step.key, step.down, step.padmapTakes), step.kept) << "step " << i;
        }
        EXPECT_FALSE(routing.AnyKeyDown());
        EXPECT_FALSE(routing.AnyButtonDown());
    }
}

// A hold waits for keys to go up; keys and buttons count apart.
TEST(PressRouting, WhatIsDown) {
    PressRouting routing;
    routing.AlreadyDown(kW);
    EXPECT_TRUE(routing.AnyKeyDown());
    EXPECT_FALSE(routing.AnyButtonDown());
    routing.Keep(kVirtualKeyExtraButton2, true, false);
    EXPECT_TRUE(routing.AnyButtonDown());
    routing.Keep(kW, false, false);
    routing.Keep(kVirtualKeyExtraButton2, false, false);
    EXPECT_FALSE(routing.AnyKeyDown());
    EXPECT_FALSE(routing.AnyButtonDown());
}

// A release on another desktop never reaches the hook: the system's key
// state tells it, except for keys padmap kept, which that state never had.
TEST(PressRouting, AReleaseTheHookNeverSaw) {
    PressRouting routing;
    routing.Keep(kCtrl, true, false);
    routing.Keep(kW, true, true);
    routing.NotDown(kCtrl);
    routing.NotDown(kW);
    EXPECT_TRUE(routing.AnyKeyDown());
    EXPECT_TRUE(routing.Keep(kW, false, false));
    EXPECT_FALSE(routing.AnyKeyDown());
    // Seen down again: the desktop's.
    routing.AlreadyDown(kCtrl);
    EXPECT_FALSE(routing.Keep(kCtrl, false, true));
}

}  // namespace
}  // namespace zav::padmap::win32
