// Reads a profile from TOML. Every mistake found is reported, one a line,
// as "FILE:LINE: what is wrong"; unknown keys are mistakes too, so that a
// misspelt setting is not silently left at its default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "profile.h"

namespace zav::padmap {

// Parses profile text; path names it in errors and in Profile::path.
std::optional<Profile> ParseProfile(std::string_view text, const std::string& path, std::string& error);

// Reads and parses the file at path.
std::optional<Profile> LoadProfile(const std::string& path, std::string& error);

}  // namespace zav::padmap
