/*
 * Fills the caller's bytes from the kernel's random source, going on after signals and short
 * reads.
 */
#include "random_bytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace zav::padmap {

bool FillRandom(std::span<unsigned char> bytes, std::string& error) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("no random bytes: ") + std::strerror(errno);
            // Bytes filled before the failure stay changed; an empty span succeeds at once.
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace zav::padmap
