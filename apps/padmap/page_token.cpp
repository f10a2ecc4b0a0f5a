/*
 * Draws 16 random bytes and writes each as two hex digits, leading zero kept, so that byte 0x0A
 * gives "0a" and the token's length never varies.
 */
#include "page_token.h"

#include <array>
#include <cstdio>

#include "random_bytes.h"

namespace zav::padmap {

std::optional<std::string> NewPageToken(std::string& error) {
    std::array<unsigned char, 16> bytes{};
    if (!FillRandom(bytes, error)) {
        error = "the page's token: " + error;
        return std::nullopt;
    }
    std::string token;
    for (const unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    return token;
}

}  // namespace zav::padmap
