/*
 * Draws 16 bytes from the system's random generator and spells them as 32 lowercase hex digits; a
 * failed draw gives no token, only the error text.
 */
#include "page_token.h"

#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <cstdio>

namespace zav::padmap {

std::optional<std::string> NewPageToken(std::string& error) {
    std::array<unsigned char, 16> bytes{};
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        error = "no random bytes for the page's token: BCryptGenRandom failed";
        return std::nullopt;
    }
    std::string token;
    for (const unsigned char byte : bytes) {
        // Two digits and the terminating zero; the padding turns byte 0x0A into "0a".
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    return token;
}

}  // namespace zav::padmap
