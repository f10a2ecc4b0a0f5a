// The 1024-byte layout that both endpoints and the tracking process share,
// and the flag protocol on it, as plain functions on the region's bytes so
// that any buffer of kRegionSize bytes can stand in for a mapped view.
#pragma once

#include <cstdint>

#include "text_channel/shared_text_channel.h"

namespace SharedTextChannel {

inline constexpr std::uint32_t kReadyFlagOffset = 0;
inline constexpr std::uint32_t kBusyFlagOffset = 1;

struct ReadOutcome {
    std::int32_t status;       // 0 copied, -1 no writer (destination untouched)
    std::uint32_t busyTests;   // loads of busyFlag made, at most kBusyTests
};

bool IsReadyFlagSet(const std::uint8_t* region);
void StoreReadyFlag(std::uint8_t* region, std::uint8_t value);

// Stores `text` the way the tracking process must: busyFlag set around the
// copy. More than kMaxTextLength characters are cut at kMaxTextLength.
void StoreRegionText(std::uint8_t* region, const char* text);

// Copies the region's text and terminator into `destination` (at most
// kMaxTextLength + 1 bytes) once busyFlag is clear, or after kBusyTests tests
// when it stays set. A text without a terminator in the region is cut at
// kMaxTextLength characters.
ReadOutcome ReadRegionText(const std::uint8_t* region, char* destination);

}  // namespace SharedTextChannel
