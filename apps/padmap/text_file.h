#pragma once

#include <optional>
#include <string>

namespace zav::padmap {

// The whole of a regular file as text, or nothing with `error` saying why in words.
std::optional<std::string> ReadTextFile(const std::string& path, std::string& error);

}  // namespace zav::padmap
