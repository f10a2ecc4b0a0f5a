// The adapter side's wire facts in literal bytes, as real hardware has them;
// the library's own copy is pinned by the bridge and connection tests.
#include "adapter/adapter_reports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

namespace zav::adapter {
namespace {

TEST(AdapterReports, IdentityLengthsAndQueueAsTheHardwareHasThem) {
    EXPECT_EQ(kVendorId, 0x10C4);
    EXPECT_EQ(kProductId, 0x8253);
    EXPECT_EQ(kFeatureReportLength, 9);
    EXPECT_EQ(kInputReportLength, 64);
    EXPECT_EQ(kOutputReportLength, 64);
    EXPECT_EQ(kFirstDataReportId, 0x81);
    EXPECT_EQ(kLastDataReportId, 0xBF);
    EXPECT_EQ(kInputQueueDepth, 63u);
    EXPECT_EQ(kConsoleRunBit, 0x04);
}

TEST(AdapterReports, EachFeatureReportMovesWithItsLength) {
    struct Case {
        std::uint8_t id;
        std::uint32_t length;
    };
    const Case cases[] = {{0x40, 2}, {0x41, 2}, {0x42, 2}, {0x43, 2}, {0x44, 2}, {0x45, 2},
                          {0x46, 9}, {0x47, 5}, {0x48, 2}, {0x49, 5}, {0x4A, 2}, {0x4B, 3}};
    EXPECT_EQ(kFirstFeatureReportId, cases[0].id);
    EXPECT_EQ(kLastFeatureReportId, cases[std::size(cases) - 1].id);
    for (const Case& c : cases) EXPECT_EQ(FeatureReportLength(c.id), c.length) << int{c.id};
}

}  // namespace
}  // namespace zav::adapter
