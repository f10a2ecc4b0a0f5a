// Telling a removed hook from Raw Input's reports.
#include "win32/hook_witness.h"

#include <gtest/gtest.h>


namespace zav::padmap::win32 {
namespace {

using namespace std::chrono_literals;

// evdev codes.
constexpr std::uint16_t kW = 17;
constexpr std::uint16_t kA = 30;
constexpr std::uint16_t kButtonLeft = 0x110;

// Every time is an offset from this fixed point, so the tests play through the waiting without
// reading a real clock.
const Clock::time_point t0{};

// One number serves as both evdev code and make code, which agree for W (17) and A (30). The
// virtual key is 'K' whatever the code, so it cannot be what pairs a report with a hook event.
RawReport Key(std::uint16_t code, Clock::time_point at) {
    return {code, at, true, {static_cast<std::uint16_t>(code), 0, 'K'}, {}};
}

struct Event {
    bool fromHook;  // else from Raw Input
    std::uint16_t code;
    std::chrono::milliseconds at;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    std::chrono::milliseconds lookAt;
    std::vector<std::uint16_t> unseen;
};

TEST(HookWitness, ReportsNoHookMatched) {
    const Case cases[] = {
        {"passed on by the hook, then reported", {{true, kW, 0ms}, {false, kW, 1ms}}, 500ms, {}},
        {"reported first (wine), the hook's event soon after", {{false, kW, 0ms}, {true, kW, 20ms}}, 500ms, {}},
        {"the hook's event too late", {{false, kW, 0ms}, {true, kW, 150ms}}, 500ms, {kW}},
        {"no hook at all", {{false, kW, 0ms}, {false, kA, 1ms}}, 500ms, {kW, kA}},
        {"not yet due", {{false, kW, 0ms}}, 50ms, {}},
        // What a hook kept Windows never reports; a later report is no match for it.
        {"kept, then a report long after", {{true, kW, 0ms}, {false, kW, 300ms}}, 500ms, {kW}},
        {"one event each", {{true, kW, 0ms}, {false, kW, 1ms}, {false, kW, 2ms}}, 500ms, {kW}},
        {"another key is no match", {{true, kA, 0ms}, {false, kW, 1ms}}, 500ms, {kW}},
        {"buttons like keys", {{false, kButtonLeft, 0ms}, {true, kButtonLeft, 5ms}}, 500ms, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookWitness witness;
        std::vector<std::uint16_t> unseen;
        // Gathers over all looks of a case, so the expected codes stand in the order they were
        // handed out.
        auto look = [&](std::chrono::milliseconds at) {
            for (const RawReport& report : witness.Unseen(t0 + at)) unseen.push_back(report.code);
        };
        for (const Event& event : c.events) {
            // Looking comes before the event is passed on. At 150ms the report from 0ms is
            // therefore handed out first, and the hook's event comes too late to match it; at 20ms
            // the report is still waiting and is matched.
            look(event.at);
            if (event.fromHook) {
                witness.Hooked(event.code, t0 + event.at);
            } else {
                witness.Reported(Key(event.code, t0 + event.at));
            }
        }
        look(c.lookAt);
        EXPECT_EQ(unseen, c.unseen);
        // A report is handed out once: a second look at the same time finds nothing.
        EXPECT_TRUE(witness.Unseen(t0 + c.lookAt).empty());
    }
}

// An unseen report keeps what padmap needs to take it as its own.
TEST(HookWitness, AnUnseenReportKeepsItsInput) {
    HookWitness witness;
    witness.Reported(Key(kW, t0 + 3ms));
    const std::vector<RawReport> unseen = witness.Unseen(t0 + 200ms);
    ASSERT_EQ(unseen.size(), 1u);
    EXPECT_EQ(unseen[0].at, t0 + 3ms);
    EXPECT_EQ(unseen[0].rawKey.makeCode, kW);
    // By 1s this report would be long due, so the empty answer shows that Clear dropped it.
    witness.Reported(Key(kA, t0 + 300ms));
    witness.Clear();
    EXPECT_TRUE(witness.Unseen(t0 + 1s).empty());
}

// Reports with no virtual key, with the fake one or with typed text's VK_PACKET say nothing about
// the hook, so they must not count towards its removal.
TEST(HookWitness, WhatTellsNothing) {
    EXPECT_TRUE(Witnessed('W'));
    EXPECT_FALSE(Witnessed(0));
    EXPECT_FALSE(Witnessed(kFakeVirtualKey));
    EXPECT_FALSE(Witnessed(kVirtualKeyPacket));
}

}  // namespace
}  // namespace zav::padmap::win32
