// Test-only hooks into the channel's process-wide state; the product never
// calls them.
#pragma once

#include <cstdint>

namespace SharedTextChannel::Testing {

// Puts both endpoints of this process on the region `name` instead of the
// real one, so that a test run leaves a live tracking session alone. Call it
// while both endpoints are closed.
void SetRegionName(const char* name);

// How many times the last ReadText tested busyFlag.
std::uint32_t LastBusyTests();

}  // namespace SharedTextChannel::Testing
