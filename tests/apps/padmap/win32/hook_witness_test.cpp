// Telling a removed hook from Raw Input's reports.
#include "win32/hook_witness.h"

#include <gtest/gtest.h>

#include "win32/input_translation.h"
#include "win32/press_routing.h"

namespace zav::padmap::win32 {
namespace {

constexpr std::uint16_t kLeftShift = 0xA0;
constexpr std::uint16_t kShift = 0x10;
constexpr std::uint16_t kRightAlt = 0xA5;
constexpr std::uint16_t kAlt = 0x12;

TEST(HookWitness, EachPassAccountsForOneReport) {
    HookWitness witness;
    witness.Passed('W');
    witness.Passed('W');
    EXPECT_TRUE(witness.Seen('W'));
    EXPECT_TRUE(witness.Seen('W'));
    EXPECT_FALSE(witness.Seen('W'));  // a third went by no hook
    EXPECT_FALSE(witness.Seen('A'));
    // Raw Input names the left and right keys by their common name.
    witness.Passed(kLeftShift);
    witness.Passed(kRightAlt);
    EXPECT_TRUE(witness.Seen(kShift));
    EXPECT_TRUE(witness.Seen(kAlt));
    witness.Passed('Q');
    witness.Clear();
    EXPECT_FALSE(witness.Seen('Q'));
}

TEST(HookWitness, WhatTellsNothing) {
    EXPECT_TRUE(Witnessed('W'));
    EXPECT_FALSE(Witnessed(0));
    EXPECT_FALSE(Witnessed(kFakeVirtualKey));
    EXPECT_FALSE(Witnessed(kVirtualKeyPacket));
}

TEST(HookWitness, ButtonsOfARawMouseReport) {
    const struct {
        std::uint16_t flags;
        std::vector<std::uint8_t> keys;
    } cases[] = {
        {0, {}},
        {kMouseWheel, {}},
        {kMouseLeftDown, {kVirtualKeyLeftButton}},
        {kMouseLeftDown | kMouseLeftUp, {kVirtualKeyLeftButton, kVirtualKeyLeftButton}},
        {kMouseRightUp | kMouseButton5Down, {kVirtualKeyRightButton, kVirtualKeyExtraButton2}},
        {kMouseMiddleDown | kMouseButton4Up, {kVirtualKeyMiddleButton, kVirtualKeyExtraButton1}},
    };
    for (const auto& c : cases) EXPECT_EQ(ButtonKeysOfRawMouse(c.flags), c.keys) << c.flags;
}

}  // namespace
}  // namespace zav::padmap::win32
