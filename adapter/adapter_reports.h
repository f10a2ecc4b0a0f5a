// The adapter's identity and reports as the PC sees them: the one place the
// adapter side (the model, the virtual and uhid adapters, the test fakes)
// takes them from. The library keeps its own copy in core/hid/, so that each
// side is a check on the other; tests pin both in literal bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zav::adapter {

inline constexpr std::uint16_t kVendorId = 0x10C4;
inline constexpr std::uint16_t kProductId = 0x8253;

// Feature reports 0x40 ('@') to 0x4B ('K').
inline constexpr std::uint8_t kControlReport = 0x40;     // set: 2 opens/closes the link, 1 backs out
inline constexpr std::uint8_t kActivateReport = 0x41;    // set
inline constexpr std::uint8_t kStateReport = 0x42;       // get
inline constexpr std::uint8_t kReportC = 0x43;           // get
inline constexpr std::uint8_t kReportD = 0x44;           // get
inline constexpr std::uint8_t kEnableReport = 0x45;      // set
inline constexpr std::uint8_t kLineConfigReport = 0x46;  // set, get
inline constexpr std::uint8_t kReportG = 0x47;           // get
inline constexpr std::uint8_t kReportH = 0x48;           // set
inline constexpr std::uint8_t kReportI = 0x49;           // set, get
inline constexpr std::uint8_t kReportJ = 0x4A;           // get
inline constexpr std::uint8_t kReportK = 0x4B;           // set
inline constexpr std::uint8_t kFirstFeatureReportId = kControlReport;
inline constexpr std::uint8_t kLastFeatureReportId = kReportK;

// Bit 2 of report K holds the console side in reset while it is clear; when
// it is set again, the console side comes up and announces itself.
inline constexpr std::uint8_t kConsoleRunBit = 0x04;

// The length feature report `id` is moved with, report ID byte included.
constexpr std::uint32_t FeatureReportLength(std::uint8_t id) {
    switch (id) {
        case kReportK: return 3;
        case kReportG:
        case kReportI: return 5;
        case kLineConfigReport: return 9;
        default: return 2;
    }
}

// Report lengths, report ID byte included.
inline constexpr std::uint16_t kFeatureReportLength = 9;
inline constexpr std::uint16_t kInputReportLength = 64;
inline constexpr std::uint16_t kOutputReportLength = 64;

// Serial bytes travel in data reports whose ID is 0x80 plus their count.
inline constexpr std::uint8_t kDataReportBase = 0x80;
inline constexpr std::uint32_t kMaxReportPayload = kInputReportLength - 1;
inline constexpr std::uint8_t kFirstDataReportId = kDataReportBase + 1;
inline constexpr std::uint8_t kLastDataReportId = kDataReportBase + kMaxReportPayload;

// Input reports waiting to be read; like a hidraw reader's queue, a full
// queue drops new reports.
inline constexpr std::size_t kInputQueueDepth = 63;

}  // namespace zav::adapter
