#include "text_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zav::padmap {

std::optional<std::string> ReadTextFile(const std::string& path, std::string& error) {
    // A directory opens as a stream that reads as empty: it would pass for an empty file.
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (!failure && !std::filesystem::is_regular_file(status)) {
        error = path + ": cannot be read: " +
                (std::filesystem::is_directory(status) ? "a directory, not a file" : "not a regular file");
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace zav::padmap
