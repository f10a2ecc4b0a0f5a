/*
 * Makes a token of 32 lowercase hex digits from 16 bytes of the kernel's random source, or sets
 * error and returns nothing.
 */
#include "page_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zav::padmap {

std::optional<std::string> NewPageToken(std::string& error) {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("no random bytes for the page's token: ") + std::strerror(errno);
            return std::nullopt;
        }
        // getrandom may give fewer bytes than asked for, so the loop continues behind those it
        // has.
        filled += static_cast<std::size_t>(got);
    }
    std::string token;
    for (const unsigned char byte : bytes) {
        // Two digits and the terminator; byte 10 becomes "0a".
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    return token;
}

}  // namespace zav::padmap
