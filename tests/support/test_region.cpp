/*
 * Makes region names that differ between processes and between calls, and removes the named object
 * where the system keeps one.
 */
#include "tests/support/test_region.h"

#include <atomic>
#include <chrono>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace test_region {

std::string UniqueName() {
    static std::atomic<int> counter{0};
#ifdef _WIN32
    const int pid = _getpid();
#else
    const int pid = getpid();
#endif
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter separates names made at the same clock reading, as in zav-test-412-73051-0 and
    // zav-test-412-73051-1.
    return "zav-test-" + std::to_string(pid) + "-" + std::to_string(stamp % 1000000) + "-" +
           std::to_string(counter++);
}

void Remove([[maybe_unused]] const std::string& name) {
#ifndef _WIN32
    shm_unlink(("/" + name).c_str());
#endif
}

}  // namespace test_region
