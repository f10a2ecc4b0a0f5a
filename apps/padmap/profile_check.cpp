/*
 * Runs the loader over the text and takes its error string apart again, one mistake for each line
 * that is not empty.
 */
#include "profile_check.h"

#include <cctype>
#include <optional>

#include "profile_loader.h"

namespace zav::padmap {
namespace {

// "PATH:LINE: what" as the loader writes it; a line without that form is of the whole file.
ProfileMistake FromErrorLine(std::string_view line, const std::string& path) {
    const std::string prefix = path + ":";
    if (line.substr(0, prefix.size()) == prefix) {
        std::string_view rest = line.substr(prefix.size());
        std::uint32_t number = 0;
        std::size_t digits = 0;
        // Nine digits at most, as 999999999 still fits in 32 bits.
        while (digits < rest.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(rest[digits])) != 0) {
            number = number * 10 + static_cast<std::uint32_t>(rest[digits] - '0');
            ++digits;
        }
        if (digits > 0 && rest.substr(digits, 2) == ": ") return {number, std::string(rest.substr(digits + 2))};
    }
    return {0, std::string(line)};
}

}  // namespace

std::vector<ProfileMistake> CheckProfileText(std::string_view text, const std::string& path) {
    std::string error;
    if (ParseProfile(text, path, error)) return {};
    std::vector<ProfileMistake> mistakes;
    std::string_view rest = error;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (!line.empty()) mistakes.push_back(FromErrorLine(line, path));
        // The last line has no newline after it; an empty rest then ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return mistakes;
}

}  // namespace zav::padmap
