#include "adapter_report_descriptor.h"

#include <initializer_list>

#include "adapter/adapter_reports.h"

namespace zav::uhid {
namespace {

// Short-item prefixes: tag, type and data size in one byte.
constexpr std::uint8_t kUsagePage16 = 0x06;
constexpr std::uint8_t kUsage8 = 0x09;
constexpr std::uint8_t kCollection8 = 0xA1;
constexpr std::uint8_t kEndCollection = 0xC0;
constexpr std::uint8_t kLogicalMinimum8 = 0x15;
constexpr std::uint8_t kLogicalMaximum16 = 0x26;
constexpr std::uint8_t kReportSize8 = 0x75;
constexpr std::uint8_t kReportId8 = 0x85;
constexpr std::uint8_t kReportCount8 = 0x95;
constexpr std::uint8_t kInput8 = 0x81;
constexpr std::uint8_t kOutput8 = 0x91;
constexpr std::uint8_t kFeature8 = 0xB1;

constexpr std::uint8_t kApplication = 0x01;
constexpr std::uint8_t kDataVariableAbsolute = 0x02;
constexpr std::uint8_t kVendorUsage = 0x01;
constexpr std::uint8_t kDataInUsage = 0x02;
constexpr std::uint8_t kDataOutUsage = 0x03;

void Append(std::vector<std::uint8_t>& descriptor, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) descriptor.push_back(byte);
}

}  // namespace

std::vector<std::uint8_t> AdapterReportDescriptor() {
    std::vector<std::uint8_t> descriptor;
    Append(descriptor, {kUsagePage16, 0x00, 0xFF, kUsage8, kVendorUsage, kCollection8, kApplication,
                        kLogicalMinimum8, 0x00, kLogicalMaximum16, 0xFF, 0x00, kReportSize8, 8});
    for (unsigned id = adapter::kFirstFeatureReportId; id <= adapter::kLastFeatureReportId; ++id) {
        const auto reportId = static_cast<std::uint8_t>(id);
        Append(descriptor, {kReportId8, reportId, kUsage8, reportId, kReportCount8,
                            static_cast<std::uint8_t>(adapter::FeatureReportLength(reportId) - 1), kFeature8,
                            kDataVariableAbsolute});
    }
    for (unsigned id = adapter::kFirstDataReportId; id <= adapter::kLastDataReportId; ++id) {
        Append(descriptor, {kReportId8, static_cast<std::uint8_t>(id), kReportCount8,
                            static_cast<std::uint8_t>(adapter::kMaxReportPayload),
                            kUsage8, kDataInUsage, kInput8, kDataVariableAbsolute, kUsage8, kDataOutUsage,
                            kOutput8, kDataVariableAbsolute});
    }
    descriptor.push_back(kEndCollection);
    return descriptor;
}

}  // namespace zav::uhid
