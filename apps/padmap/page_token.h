// The page's per-run token, from the system's random source.
#pragma once

#include <optional>
#include <string>

namespace zav::padmap {

// 32 hex digits (128 bits); nothing, error saying why, when the system gives no random bytes.
std::optional<std::string> NewPageToken(std::string& error);

}  // namespace zav::padmap
