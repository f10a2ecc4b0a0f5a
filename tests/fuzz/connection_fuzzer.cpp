// A whole connection through the exports against an adapter whose every
// answer comes from the input (see connection_session.h): no crash, no hang,
// only documented statuses, and a connect that returned 0 leaves the library
// able to disconnect and connect again.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tests/fuzz/connection_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zav::testing::ConnectionSession session = zav::testing::RunConnectionSession(data, size);
    if (session.faults.empty()) return 0;
    for (const std::string& fault : session.faults) std::fprintf(stderr, "%s\n", fault.c_str());
    __builtin_trap();
}
