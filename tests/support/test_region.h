// Region names private to one test, so that tests never touch the real
// region or each other's.
#pragma once

#include <string>

namespace test_region {

// A name no other test or process uses.
std::string UniqueName();

// Removes what the operating system keeps of the region after its last
// holder has gone (the zeroed object on Linux; nothing on Windows).
void Remove(const std::string& name);

}  // namespace test_region
