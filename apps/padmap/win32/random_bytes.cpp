/*
 * Fills the caller's buffer from the system's preferred random generator; a negative status leaves
 * a message in error and returns false, success leaves error untouched.
 */
#include "random_bytes.h"

#include <windows.h>

#include <bcrypt.h>

namespace zav::padmap {

bool FillRandom(std::span<unsigned char> bytes, std::string& error) {
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        error = "no random bytes: BCryptGenRandom failed";
        return false;
    }
    return true;
}

}  // namespace zav::padmap
