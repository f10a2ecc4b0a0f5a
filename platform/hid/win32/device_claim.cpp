#include "platform/hid/win32/device_claim.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace zav::platform {
namespace {

// FNV-1a, 64 bits: a path's name need not be secret, only distinct.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// The mark's object name: short enough for an object name whatever the
// path's length.
std::wstring ClaimName(const char16_t* path) {
    std::uint64_t hash = kFnvOffset;
    for (; *path != u'\0'; ++path) {
        hash = (hash ^ (*path & 0xFF)) * kFnvPrime;
        hash = (hash ^ (*path >> 8)) * kFnvPrime;
    }
    wchar_t hex[17];
    std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
    return std::wstring(L"Local\\ZAVcore-device-") + hex;
}

}  // namespace

DeviceClaim::DeviceClaim(const char16_t* path) {
    // An event that only exists: it has no owner thread to end with, and it
    // goes when its last handle closes, a crashed holder's too.
    const HANDLE mark = CreateEventW(nullptr, TRUE, FALSE, ClaimName(path).c_str());
    if (mark == nullptr) return;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mark);
        return;
    }
    mark_ = mark;
}

DeviceClaim::~DeviceClaim() {
    if (mark_ != nullptr) CloseHandle(mark_);
}

DeviceClaim::DeviceClaim(DeviceClaim&& other) noexcept : mark_(other.mark_) { other.mark_ = nullptr; }

}  // namespace zav::platform
