/*
 * Parses the adapter's HID report descriptor and checks it against fixed expectations. Walk
 * reduces the raw bytes to a DeclaredReports, and the tests compare its totals and final state
 * with the expected ones. Whole maps are compared, so an extra report ID fails just as a missing
 * one does. The feature lengths are also held against FeatureDataLength, which keeps the
 * descriptor and that table in step.
 */
#include "adapter_report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace zav::uhid {
namespace {

// Per report ID, the data bytes each main item declares (report size times
// count, in bytes), as a HID parser would add them up.
struct DeclaredReports {
    std::map<std::uint8_t, std::uint32_t> input, output, feature;
    bool wellFormed = true;
    int openCollections = 0;
    std::uint16_t usagePage = 0;
};

DeclaredReports Walk(const std::vector<std::uint8_t>& descriptor) {
    DeclaredReports reports;
    std::uint32_t reportSize = 0, reportCount = 0;
    std::uint8_t reportId = 0;
    for (std::size_t i = 0; i < descriptor.size();) {
        const std::uint8_t prefix = descriptor[i];
        // The low two bits give the number of data bytes, where 3 stands for four: prefix 0x75 has
        // one byte, 0x76 has two.
        const std::size_t size = (prefix & 3) == 3 ? 4 : prefix & 3;
        // Long items, which start with 0xFE, have another layout and count as malformed here. The
        // length test comes before any data byte is read, so the loop below stays inside the
        // vector.
        if (prefix == 0xFE || i + 1 + size > descriptor.size()) {
            reports.wellFormed = false;
            break;
        }
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < size; ++b) value |= static_cast<std::uint32_t>(descriptor[i + 1 + b]) << (8 * b);
        // With the size bits masked off, one case takes every width of an item: 0x75 and 0x76 both
        // become 0x74.
        switch (prefix & 0xFC) {
            case 0x04: reports.usagePage = static_cast<std::uint16_t>(value); break;
            case 0x74: reportSize = value; break;
            case 0x94: reportCount = value; break;
            case 0x84: reportId = static_cast<std::uint8_t>(value); break;
            case 0xA0: ++reports.openCollections; break;
            case 0xC0: --reports.openCollections; break;
            // Size, count and ID stay in force until another item changes them, and several items
            // under one ID add up. The division is done per item, so an item counts in full only
            // when it fills whole bytes: 8 bits times 63 gives 63.
            case 0x80: reports.input[reportId] += reportSize * reportCount / 8; break;
            case 0x90: reports.output[reportId] += reportSize * reportCount / 8; break;
            case 0xB0: reports.feature[reportId] += reportSize * reportCount / 8; break;
            default: break;
        }
        i += 1 + size;
    }
    return reports;
}

TEST(AdapterReportDescriptor, IsWellFormedVendorDefinedAndFitsTheKernelLimit) {
    const std::vector<std::uint8_t> descriptor = AdapterReportDescriptor();
    const DeclaredReports reports = Walk(descriptor);
    EXPECT_TRUE(reports.wellFormed);
    EXPECT_EQ(reports.openCollections, 0);
    EXPECT_EQ(reports.usagePage, 0xFF00);
    EXPECT_LE(descriptor.size(), 4096u);  // HID_MAX_DESCRIPTOR_SIZE
}

TEST(AdapterReportDescriptor, DeclaresEveryFeatureReportWithTheBridgeProtocolLength) {
    const DeclaredReports reports = Walk(AdapterReportDescriptor());
    const std::map<std::uint8_t, std::uint32_t> expected = {
        {0x40, 1}, {0x41, 1}, {0x42, 1}, {0x43, 1}, {0x44, 1}, {0x45, 1},
        {0x46, 8}, {0x47, 4}, {0x48, 1}, {0x49, 4}, {0x4A, 1}, {0x4B, 2}};
    EXPECT_EQ(reports.feature, expected);
    for (const auto& [id, length] : expected) EXPECT_EQ(FeatureDataLength(id), length) << int{id};
}

TEST(AdapterReportDescriptor, DeclaresDataReports81ToBFOf63BytesBothWays) {
    const DeclaredReports reports = Walk(AdapterReportDescriptor());
    std::map<std::uint8_t, std::uint32_t> expected;
    for (unsigned id = 0x81; id <= 0xBF; ++id) expected[static_cast<std::uint8_t>(id)] = 63;
    EXPECT_EQ(reports.input, expected);
    EXPECT_EQ(reports.output, expected);
}

}  // namespace
}  // namespace zav::uhid
