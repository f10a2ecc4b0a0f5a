// Input reports as the scripted fake delivers them, written the short way:
// the report ID and payload, zero-filled to the report length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "adapter/adapter_reports.h"

namespace zav::testing {

using Bytes = std::vector<std::uint8_t>;

// One whole report.
inline Bytes Report(Bytes head, std::size_t length = adapter::kInputReportLength) {
    head.resize(length, 0);
    return head;
}

// Whole reports one after another, as one read delivers them.
inline Bytes Reports(const std::vector<Bytes>& heads) {
    Bytes all;
    for (const Bytes& head : heads) {
        const Bytes report = Report(head);
        all.insert(all.end(), report.begin(), report.end());
    }
    return all;
}

}  // namespace zav::testing
