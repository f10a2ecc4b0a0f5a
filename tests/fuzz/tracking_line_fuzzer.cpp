// Any text in the region, read as a tracking line.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "apps/padbridge/tracking_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char text[1024];
    const std::size_t length = size < sizeof text - 1 ? size : sizeof text - 1;
    std::memcpy(text, data, length);
    text[length] = '\0';
    if (const auto axes = zav::padbridge::ReadTrackingLine(text)) {
        for (std::int8_t axis : *axes) {
            if (axis < -127) __builtin_trap();  // -128 would be refused by the library
        }
    }
    return 0;
}
