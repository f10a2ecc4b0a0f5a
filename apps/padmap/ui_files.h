// The page's files, compiled into padmap from apps/padmap/ui/ (the build
// generates their definition): the server serves these and nothing else.
#pragma once

#include <span>
#include <string_view>

namespace zav::padmap {

struct UiFile {
    std::string_view path;  // "/index.html"
    std::string_view type;  // "text/html; charset=utf-8"
    std::string_view body;
};

std::span<const UiFile> UiFiles();

}  // namespace zav::padmap
