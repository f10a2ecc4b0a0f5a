#include "text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zav::padmap {

std::optional<std::string> ReadTextFile(const std::string& path, std::string& error) {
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
