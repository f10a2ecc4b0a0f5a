// A profile file's mistakes as --check finds them, each at its line, for the
// page to show beside the file's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zav::padmap {

struct ProfileMistake {
    std::uint32_t line = 0;  // 0: of the file as a whole
    std::string what;
};

// Empty when the text loads as a profile.
std::vector<ProfileMistake> CheckProfileText(std::string_view text, const std::string& path);

}  // namespace zav::padmap
