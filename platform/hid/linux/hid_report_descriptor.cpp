/*
 * Reduces a raw report descriptor to the longest report of each kind. One pass over the items
 * keeps the current size, count and ID, and adds size times count to a bit total per kind and
 * report ID at each input, output or feature item. The largest total of each kind then becomes a
 * byte length. Both entry points make their own pass and keep nothing between calls.
 */
#include "platform/hid/linux/hid_report_descriptor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace zav::platform {
namespace {

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag : std::uint8_t { kInput = 0x8, kOutput = 0x9, kFeature = 0xB };
enum GlobalTag : std::uint8_t { kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9, kPush = 0xA, kPop = 0xB };
constexpr std::uint8_t kLongItem = 0xFE;
constexpr std::uint64_t kMaxBits = ~std::uint64_t{0};

// Values that stay in force from item to item until changed; main items read them, and push and
// pop save and restore all three together.
struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// Totals must start at zero, since several main items can add to the same report.
struct ReportBits {
    std::array<std::array<std::uint64_t, 256>, 3> bits{};  // [kind][report ID]
    bool ids = false;
};

// Walks the items, adding each main item's bits to its report; false when
// the descriptor ends inside an item.
bool Walk(std::span<const std::uint8_t> descriptor, ReportBits& reports) {
    GlobalState state;
    std::vector<GlobalState> stack;
    std::size_t at = 0;
    while (at < descriptor.size()) {
        const std::uint8_t prefix = descriptor[at++];
        if (prefix == kLongItem) {
            // A long item has a size byte and a tag byte before its data, so both must be present
            // before the size is read.
            if (at + 2 > descriptor.size()) return false;
            const std::size_t size = descriptor[at];
            at += 2;
            if (at + size > descriptor.size()) return false;
            at += size;
            continue;
        }
        // The two low bits code the data size, with 3 meaning four bytes. Prefix 0x75 splits into
        // size 1, type 1 (global) and tag 7, the report size.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + size > descriptor.size()) return false;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{descriptor[at + i]} << (8 * i);
        at += size;
        const std::uint8_t type = (prefix >> 2) & 3;
        const std::uint8_t tag = prefix >> 4;
        if (type == kGlobal) {
            switch (tag) {
            case kReportSize: state.reportSize = value; break;
            case kReportCount: state.reportCount = value; break;
            case kReportId:
                // The cast keeps the ID within the 256 entries of the table.
                state.reportId = static_cast<std::uint8_t>(value);
                reports.ids = true;
                break;
            case kPush: stack.push_back(state); break;
            case kPop:
                // A pop without a matching push leaves the state as it is.
                if (!stack.empty()) {
                    state = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
            }
        } else if (type == kMain) {
            const int kind = tag == kInput ? 0 : tag == kOutput ? 1 : tag == kFeature ? 2 : -1;
            if (kind >= 0) {
                // Saturates: a descriptor stating more bits than fit stays huge
                // instead of wrapping round to a short report.
                std::uint64_t& total = reports.bits[static_cast<std::size_t>(kind)][state.reportId];
                // Widened before multiplying, because the product of two 32-bit values needs up to
                // 64 bits.
                const std::uint64_t bits = std::uint64_t{state.reportSize} * state.reportCount;
                total = bits > kMaxBits - total ? kMaxBits : total + bits;
            }
        }
    }
    return true;
}

// For example, 504 bits give 63 bytes and a result of 64, while 12 bits round up to 2 bytes and
// give 3.
std::uint16_t LongestReport(const std::array<std::uint64_t, 256>& bits) {
    const std::uint64_t longest = *std::max_element(bits.begin(), bits.end());
    if (longest == 0) return 0;
    // Whole bytes of data plus the report ID byte, as Windows counts them.
    const std::uint64_t bytes = longest / 8 + (longest % 8 != 0);
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes + 1, 0xFFFF));
}

}  // namespace

std::optional<HidCaps> ParseReportLengths(std::span<const std::uint8_t> descriptor) {
    ReportBits reports;
    if (!Walk(descriptor, reports)) return std::nullopt;
    return HidCaps{LongestReport(reports.bits[0]), LongestReport(reports.bits[1]), LongestReport(reports.bits[2])};
}

bool UsesReportIds(std::span<const std::uint8_t> descriptor) {
    ReportBits reports;
    // The result is ignored, so an ID declared before a truncated item still counts.
    Walk(descriptor, reports);
    return reports.ids;
}

}  // namespace zav::platform
