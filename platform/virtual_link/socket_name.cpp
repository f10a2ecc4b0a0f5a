/*
 * Builds a socket's file name from an adapter name and recovers the name from such a file name.
 * SocketFileName does not check its input; AdapterNameOf does, through IsValidAdapterName.
 */
#include "platform/virtual_link/socket_name.h"

namespace zav::platform::virtual_link {
namespace {

constexpr std::string_view kStem = "zav-virtual-adapter";
constexpr std::string_view kSuffix = ".sock";

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool IsValidAdapterName(std::string_view name) {
    if (name.empty() || name.size() > kMaxAdapterNameLength || !IsLetterOrDigit(name.front())) return false;
    for (const char c : name) {
        if (!IsLetterOrDigit(c) && c != '-' && c != '_') return false;
    }
    return true;
}

std::string SocketFileName(std::string_view name) {
    std::string file(kStem);
    if (!name.empty()) file.append("-").append(name);
    return file.append(kSuffix);
}

std::optional<std::string> AdapterNameOf(std::string_view fileName) {
    // The length check keeps stem and suffix from overlapping and the subtraction below from
    // wrapping. "zav-virtual-adapter-a1.sock" has 27 characters, less 19 and 5, which leaves
    // "-a1".
    if (fileName.size() < kStem.size() + kSuffix.size() || !fileName.starts_with(kStem) ||
        !fileName.ends_with(kSuffix)) {
        return std::nullopt;
    }
    std::string_view rest = fileName.substr(kStem.size(), fileName.size() - kStem.size() - kSuffix.size());
    if (rest.empty()) return std::string{};
    if (!rest.starts_with('-')) return std::nullopt;
    rest.remove_prefix(1);
    // Also refuses a lone "-", whose name is empty.
    if (!IsValidAdapterName(rest)) return std::nullopt;
    return std::string(rest);
}

}  // namespace zav::platform::virtual_link
