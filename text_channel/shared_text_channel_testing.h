// Test-only hooks into the channel's process-wide state; the product never
// calls them.
#pragma once

#include <chrono>
#include <cstdint>

namespace SharedTextChannel::Testing {

// Puts both endpoints of this process on the region `name` instead of the
// real one, so that a test run leaves a live tracking session alone. Call it
// while both endpoints are closed.
void SetRegionName(const char* name);

// How many times the last ReadText tested busyFlag.
std::uint32_t LastBusyTests();

// The clock by which both endpoints space their looks at the region's name
// (every 100 ms), so that a test can step time by hand; null puts the steady
// clock back.
using NameCheckClock = std::chrono::steady_clock::time_point (*)();
void SetNameCheckClock(NameCheckClock now);

}  // namespace SharedTextChannel::Testing
