// Telling a removed hook from Raw Input's reports.
#include "win32/hook_witness.h"

#include <gtest/gtest.h>

#include "win32/press_routing.h"

namespace zav::padmap::win32 {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kLeftShift = 0xA0;
constexpr std::uint16_t kShift = 0x10;

const Clock::time_point t0{};

RawReport Key(std::uint16_t virtualKey, Clock::time_point at) {
    return {static_cast<std::uint8_t>(virtualKey), at, true, {0x11, 0, virtualKey}, {}};
}

struct Event {
    bool fromHook;  // else from Raw Input
    std::uint16_t virtualKey;
    std::chrono::milliseconds at;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    std::chrono::milliseconds lookAt;
    std::vector<std::uint8_t> unseen;
};

TEST(HookWitness, ReportsNoHookMatched) {
    const Case cases[] = {
        {"passed on by the hook, then reported", {{true, 'W', 0ms}, {false, 'W', 1ms}}, 500ms, {}},
        {"reported first (wine), the hook's event soon after", {{false, 'W', 0ms}, {true, 'W', 20ms}}, 500ms, {}},
        {"the hook's event too late", {{false, 'W', 0ms}, {true, 'W', 150ms}}, 500ms, {'W'}},
        {"no hook at all", {{false, 'W', 0ms}, {false, 'A', 1ms}}, 500ms, {'W', 'A'}},
        {"not yet due", {{false, 'W', 0ms}}, 50ms, {}},
        // What a hook kept Windows never reports; a later report is no match for it.
        {"kept, then a report long after", {{true, 'W', 0ms}, {false, 'W', 300ms}}, 500ms, {'W'}},
        {"one event each", {{true, 'W', 0ms}, {false, 'W', 1ms}, {false, 'W', 2ms}}, 500ms, {'W'}},
        {"another key is no match", {{true, 'A', 0ms}, {false, 'W', 1ms}}, 500ms, {'W'}},
        // Raw Input names left and right keys by their common name.
        {"left Shift as Shift", {{true, kLeftShift, 0ms}, {false, kShift, 1ms}}, 500ms, {}},
        {"buttons like keys", {{false, kVirtualKeyLeftButton, 0ms}, {true, kVirtualKeyLeftButton, 5ms}}, 500ms, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookWitness witness;
        std::vector<std::uint8_t> unseen;
        auto look = [&](std::chrono::milliseconds at) {
            for (const RawReport& report : witness.Unseen(t0 + at)) unseen.push_back(report.key);
        };
        for (const Event& event : c.events) {
            look(event.at);
            if (event.fromHook) {
                witness.Hooked(event.virtualKey, t0 + event.at);
            } else {
                witness.Reported(Key(event.virtualKey, t0 + event.at));
            }
        }
        look(c.lookAt);
        EXPECT_EQ(unseen, c.unseen);
        EXPECT_TRUE(witness.Unseen(t0 + c.lookAt).empty());
    }
}

// An unseen report keeps what padmap needs to take it as its own.
TEST(HookWitness, AnUnseenReportKeepsItsInput) {
    HookWitness witness;
    witness.Reported(Key('W', t0 + 3ms));
    const std::vector<RawReport> unseen = witness.Unseen(t0 + 200ms);
    ASSERT_EQ(unseen.size(), 1u);
    EXPECT_EQ(unseen[0].at, t0 + 3ms);
    EXPECT_EQ(unseen[0].rawKey.makeCode, 0x11);
    witness.Reported(Key('A', t0 + 300ms));
    witness.Clear();
    EXPECT_TRUE(witness.Unseen(t0 + 1s).empty());
}

TEST(HookWitness, WhatTellsNothing) {
    EXPECT_TRUE(Witnessed('W'));
    EXPECT_FALSE(Witnessed(0));
    EXPECT_FALSE(Witnessed(kFakeVirtualKey));
    EXPECT_FALSE(Witnessed(kVirtualKeyPacket));
}

TEST(HookWitness, ButtonChangesOfARawMouseReport) {
    const struct {
        std::uint16_t flags;
        std::vector<std::pair<std::uint8_t, std::uint16_t>> changes;
    } cases[] = {
        {0, {}},
        {kMouseWheel, {}},
        {kMouseLeftDown, {{kVirtualKeyLeftButton, kMouseLeftDown}}},
        {kMouseLeftDown | kMouseLeftUp, {{kVirtualKeyLeftButton, kMouseLeftDown}, {kVirtualKeyLeftButton, kMouseLeftUp}}},
        {kMouseRightUp | kMouseButton5Down | kMouseWheel,
         {{kVirtualKeyRightButton, kMouseRightUp}, {kVirtualKeyExtraButton2, kMouseButton5Down}}},
        {kMouseMiddleDown | kMouseButton4Up,
         {{kVirtualKeyMiddleButton, kMouseMiddleDown}, {kVirtualKeyExtraButton1, kMouseButton4Up}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::uint8_t, std::uint16_t>> changes;
        for (const ButtonChange& change : ButtonChangesOfRawMouse(c.flags)) changes.emplace_back(change.key, change.buttonFlags);
        EXPECT_EQ(changes, c.changes) << c.flags;
    }
}

}  // namespace
}  // namespace zav::padmap::win32
