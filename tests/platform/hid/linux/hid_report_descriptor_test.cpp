#include "platform/hid/linux/hid_report_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace zav::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The adapter's shape: a vendor page, feature reports 0x40-0x4B and data
// reports 0x81-0xBF of 64 bytes in both directions.
Bytes VendorAdapterDescriptor() {
    Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x15, 0x00, 0x26, 0xFF, 0x00};
    for (std::uint8_t id = 0x40; id <= 0x4B; ++id) {
        const std::uint8_t count = id == 0x46 ? 8 : id == 0x47 || id == 0x49 ? 4 : 1;
        d.insert(d.end(), {0x85, id, 0x95, count, 0x09, 0x01, 0xB1, 0x02});
    }
    for (std::uint8_t id = 0x81; id <= 0xBF; ++id) {
        d.insert(d.end(), {0x85, id, 0x95, 0x3F, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02});
    }
    d.push_back(0xC0);
    return d;
}

const Bytes kMouseWithoutIds = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03,
    0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x03,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06,
    0xC0, 0xC0};

// Report 1: 8 input bytes and a 5-bit + 3-bit output byte; report 2: 2 input bytes.
const Bytes kKeyboardWithIds = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x00,
    0x75, 0x01, 0x95, 0x05, 0x91, 0x02, 0x75, 0x03, 0x95, 0x01, 0x91, 0x03,
    0x85, 0x02, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0};

// Twelve one-bit inputs: a byte and a half of data, so two data bytes.
const Bytes kTwelveButtons = {0x05, 0x09, 0xA1, 0x01, 0x15, 0x00, 0x25, 0x01,
                              0x75, 0x01, 0x95, 0x0C, 0x81, 0x02, 0xC0};

// Push keeps the 8-bit size and the ID across a 1-bit item; 4-byte and long items are read past.
const Bytes kPushPopAndWideItems = {
    0x06, 0x00, 0xFF, 0xA1, 0x01, 0x85, 0x05, 0x75, 0x08, 0xA4, 0x75, 0x01, 0x85, 0x06,
    0x97, 0x10, 0x00, 0x00, 0x00, 0xB1, 0x02, 0xB4, 0x95, 0x0A, 0xB1, 0x02,
    0xFE, 0x02, 0x10, 0xAA, 0xBB, 0xC0};

TEST(ParseReportLengths, RealShapedDescriptors) {
    struct Case {
        const char* name;
        Bytes descriptor;
        HidCaps expected;
        bool ids;
    };
    const Case cases[] = {
        {"vendor adapter", VendorAdapterDescriptor(), {64, 64, 9}, true},
        {"mouse without IDs", kMouseWithoutIds, {4, 0, 0}, false},
        {"keyboard with IDs", kKeyboardWithIds, {9, 2, 0}, true},
        {"twelve one-bit inputs", kTwelveButtons, {3, 0, 0}, false},
        {"push, pop, wide and long items", kPushPopAndWideItems, {0, 0, 11}, true},
        {"empty", {}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto caps = ParseReportLengths(c.descriptor);
        ASSERT_TRUE(caps.has_value());
        EXPECT_EQ(caps->inputReportByteLength, c.expected.inputReportByteLength);
        EXPECT_EQ(caps->outputReportByteLength, c.expected.outputReportByteLength);
        EXPECT_EQ(caps->featureReportByteLength, c.expected.featureReportByteLength);
        EXPECT_EQ(UsesReportIds(c.descriptor), c.ids);
    }
}

// Sizes and counts whose bits overflow any counter stay at the longest length
// instead of wrapping round to a short report (or to none).
TEST(ParseReportLengths, OversizedReportsSaturate) {
    const Bytes size2pow31 = {0x77, 0x00, 0x00, 0x00, 0x80};
    const Bytes sizeMax = {0x77, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes countMax = {0x97, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes input = {0x81, 0x02};
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        const char* name;
        Bytes descriptor;
    };
    const Case cases[] = {
        {"largest item", join({sizeMax, countMax, input})},
        {"two largest items", join({sizeMax, countMax, input, input})},
        // (2^63 - 2^31) * 2 + 2^32 = 2^64 bits, then one byte more.
        {"sum of exactly 2^64 bits and a byte",
         join({size2pow31, countMax, input, input, {0x95, 0x02}, input, {0x75, 0x08, 0x95, 0x01}, input})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto caps = ParseReportLengths(c.descriptor);
        ASSERT_TRUE(caps.has_value());
        EXPECT_EQ(caps->inputReportByteLength, 0xFFFF);
    }
}

TEST(ParseReportLengths, DescriptorEndingInsideAnItemIsUnreadable) {
    for (const Bytes& truncated : {Bytes{0x06, 0x00}, Bytes{0x95}, Bytes{0xFE, 0x05, 0x10, 0x01}, Bytes{0x97, 1, 2}}) {
        EXPECT_FALSE(ParseReportLengths(truncated).has_value());
    }
}

}  // namespace
}  // namespace zav::platform
