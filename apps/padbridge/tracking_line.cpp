#include "apps/padbridge/tracking_line.h"

#include <limits>

namespace zav::padbridge {
namespace {

// isspace in the "C" locale, without the locale or the signed-char pitfall.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One %d: blanks, an optional sign, at least one digit. Advances `cursor`
// past what was read; false when no digit follows.
bool ReadNumber(const char*& cursor, std::int32_t& number) {
    const char* p = cursor;
    while (IsBlank(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!IsDigit(*p)) return false;

    // Past this the value has saturated; digits are still consumed.
    constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; IsDigit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > kCap) magnitude = kCap;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    number = value > std::numeric_limits<std::int32_t>::max()
                 ? std::numeric_limits<std::int32_t>::max()
                 : static_cast<std::int32_t>(value);  // -kCap is exactly INT32_MIN
    cursor = p;
    return true;
}

}  // namespace

int ReadTrackingNumbers(const char* text, std::array<std::int32_t, kTrackingNumberCount>& numbers) {
    const char* cursor = text;
    int count = 0;
    while (count < kTrackingNumberCount) {
        if (count > 0) {
            if (*cursor != ',') break;
            ++cursor;
        }
        if (!ReadNumber(cursor, numbers[count])) break;
        ++count;
    }
    return count;
}

std::int8_t StickAxis(std::int32_t number, double gain) {
    // Exact in double for every 32-bit number; the limit is applied before the
    // conversion so that no product is out of the integer range.
    const double product = number * gain;
    if (product > kAxisLimit) return kAxisLimit;
    if (product < -kAxisLimit) return -kAxisLimit;
    return static_cast<std::int8_t>(product);
}

std::optional<std::array<std::int8_t, 4>> ReadTrackingLine(const char* text) {
    if (text[0] == '\0' || text[1] == '\0') return std::nullopt;
    std::array<std::int32_t, kTrackingNumberCount> numbers{};
    if (ReadTrackingNumbers(text, numbers) < kTrackingNumberCount) return std::nullopt;
    if (numbers[0] != kTrackingLineMarker) return std::nullopt;
    const std::int32_t horizontal = numbers[3];
    const std::int32_t vertical = numbers[4];
    return std::array<std::int8_t, 4>{StickAxis(horizontal, kLeftStickGain), StickAxis(vertical, kLeftStickGain),
                                      StickAxis(horizontal, kRightStickGain), StickAxis(vertical, kRightStickGain)};
}

}  // namespace zav::padbridge
