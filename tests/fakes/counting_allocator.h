// Counts the program's heap allocations. Linking counting_allocator.cpp into
// a program replaces the global allocation functions for all of it, so only
// programs that measure allocations link it.
#pragma once

#include <cstddef>

namespace zav::testing {

std::size_t AllocationCount();
std::size_t LiveAllocations();
// Makes allocations of exactly `size` bytes fail; 0 lets every one through.
void RefuseAllocationsOfSize(std::size_t size);

}  // namespace zav::testing
