/*
 * Pins down how an Xbox360InputState becomes a six-byte controller frame and then its wire form.
 * EncodeControllerFrame yields two active-low button bytes followed by four axis bytes, and
 * ToWireForm then reverses the bits in each byte. Expected values are spaced hex strings, so a
 * mismatch shows which byte moved.
 */
#include "core/controller_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/hex_bytes.h"

namespace zav {
namespace {

std::string WireOf(const Xbox360InputState& state) {
    return Hex(ToWireForm(EncodeControllerFrame(state)));
}

TEST(ReverseBits, ReversesTheBitOrder) {
    const struct { std::uint8_t in, out; } cases[] = {
        {0x80, 0x01}, {0xF6, 0x6F}, {0xFE, 0x7F}, {0x81, 0x81}, {0x00, 0x00}, {0xFF, 0xFF}, {0x12, 0x48}};
    // The int cast makes a failure print a number, since a streamed uint8_t would appear as a
    // character.
    for (const auto& c : cases) EXPECT_EQ(ReverseBits(c.in), c.out) << int(c.in);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(ReverseBits(ReverseBits(std::uint8_t(v))), v);
}

TEST(ControllerFrame, AllReleasedIsTheNeutralWireFrame) {
    const Xbox360InputState state{};
    EXPECT_EQ(Hex(EncodeControllerFrame(state)), "FF FF 80 80 80 80");
    EXPECT_EQ(ToWireForm(EncodeControllerFrame(state)), NeutralWireFrame);
}

TEST(ControllerFrame, EachSingleInputClearsItsOwnWireBit) {
    // Indexed by digital[] position, after bit reversal; entry 16 is the exception that clears two
    // bits.
    const char* expected[17] = {"FF 7F", "FF DF", "DF FF", "FF BF", "FF EF", "BF FF", "FF FD", "FF FB", "FF FE",
                                "FF F7", "F7 FF", "FD FF", "FE FF", "FB FF", "EF FF", "7F FF", "6F FF"};
    for (int i = 0; i < 17; ++i) {
        Xbox360InputState state{};
        state.digital[i] = 1;
        EXPECT_EQ(WireOf(state), std::string(expected[i]) + " 01 01 01 01") << "digital[" << i << "]";
    }
}

TEST(ControllerFrame, Digital16IsDigital14And15Together) {
    Xbox360InputState only16{}, both{}, all{};
    only16.digital[16] = 1;
    both.digital[14] = both.digital[15] = 1;
    all.digital[14] = all.digital[15] = all.digital[16] = 1;
    // Before reversal, 14 clears 0x08 and 15 clears 0x01, so 0xFF becomes 0xF6, which is 6F on the
    // wire.
    EXPECT_EQ(EncodeControllerFrame(only16)[0], 0xF6);
    EXPECT_EQ(EncodeControllerFrame(both), EncodeControllerFrame(only16));
    EXPECT_EQ(EncodeControllerFrame(all), EncodeControllerFrame(only16));
}

TEST(ControllerFrame, AnyNonzeroValueCountsAsPressed) {
    Xbox360InputState state{};
    state.digital[0] = -1;
    state.digital[1] = 2;
    // Inputs 0 and 1 clear 0x01 and 0x04, giving 0xFA; the value 2 would be missed by a check of
    // the lowest bit alone.
    EXPECT_EQ(EncodeControllerFrame(state)[1], 0xFA);
    // INT32_MIN is negative and has a zero low byte, so neither a greater-than-zero test nor
    // narrowing to eight bits would see it.
    state.digital[0] = INT32_MIN;
    state.digital[1] = INT32_MAX;
    EXPECT_EQ(EncodeControllerFrame(state)[1], 0xFA);
}

TEST(ControllerFrame, AxesAreOffsetAndOddAxesNegated) {
    const struct {
        std::int8_t axes[4];
        const char* built;
        const char* wire;
    } cases[] = {
        {{127, 127, 127, 127}, "FF 01 FF 01", "FF 80 FF 80"},
        {{-127, -127, -127, -127}, "01 FF 01 FF", "80 FF 80 FF"},
        {{1, 1, 1, 1}, "81 7F 81 7F", "81 FE 81 FE"},
        {{100, 100, 0, 0}, "E4 1C 80 80", "27 38 01 01"},
        {{15, -15, 30, -30}, "8F 8F 9E 9E", "F1 F1 79 79"},
    };
    for (const auto& c : cases) {
        Xbox360InputState state{};
        for (int i = 0; i < 4; ++i) state.axis[i] = c.axes[i];
        const ControllerFrame built = EncodeControllerFrame(state);
        // Six characters cover the two button bytes, "FF FF ", leaving only the axes. Even axes
        // give 0x80 + v and odd ones 0x80 - v: 100 becomes E4 or 1C.
        EXPECT_EQ(Hex(built).substr(6), c.built);
        EXPECT_EQ(Hex(ToWireForm(built)).substr(6), c.wire);
    }
}

TEST(RecordRule, RefusesMinus128InEachAxisAndAcceptsMinus127) {
    for (int axis = 0; axis < 4; ++axis) {
        Xbox360InputState state{};
        // Negating -128 on an odd axis would need 0x80 + 128 = 0x100, which overflows a byte; even
        // axes refuse it too.
        state.axis[axis] = -128;
        EXPECT_FALSE(IsAcceptableState(state)) << axis;
        state.axis[axis] = -127;
        EXPECT_TRUE(IsAcceptableState(state)) << axis;
    }
}

}  // namespace
}  // namespace zav
