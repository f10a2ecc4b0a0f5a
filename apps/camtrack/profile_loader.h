// Reads a camtrack profile from TOML. Every mistake is reported as
// "FILE:LINE: what is wrong"; unknown keys are mistakes too, so that a
// misspelt setting is not silently left at its default.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "apps/camtrack/profile.h"

namespace zav::camtrack {

// Parses profile text; `path` names it in errors, `trackers` are the names
// `tracker` may take.
std::optional<Profile> ParseProfile(std::string_view text, const std::string& path,
                                    std::span<const std::string_view> trackers, std::string& error);

// Reads and parses the file at `path`.
std::optional<Profile> LoadProfile(const std::string& path, std::span<const std::string_view> trackers,
                                   std::string& error);

}  // namespace zav::camtrack
