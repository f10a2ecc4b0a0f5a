// An arbitrary 1024-byte region, as a hostile or broken tracking process may
// leave it, read by the reading endpoint's logic.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text_channel/shared_text_region.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t region[SharedTextChannel::kRegionSize] = {};
    std::memcpy(region, data, size < sizeof region ? size : sizeof region);
    // Exactly the room the reader promises to stay within, so the sanitizer
    // sees any write past it.
    char* destination = new char[SharedTextChannel::kMaxTextLength + 1];
    const SharedTextChannel::ReadOutcome outcome = SharedTextChannel::ReadRegionText(region, destination);
    if (outcome.status == 0 && std::memchr(destination, '\0', SharedTextChannel::kMaxTextLength + 1) == nullptr) {
        __builtin_trap();  // a copied text always ends with its terminator
    }
    delete[] destination;
    return 0;
}
