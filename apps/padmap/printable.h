// Messages that quote a file's words.
#pragma once

#include <string>
#include <string_view>

namespace zav::padmap {

// text with its control characters written as \xNN: a message about a file
// stays one line and cannot drive the terminal it is printed on.
std::string Printable(std::string_view text);

}  // namespace zav::padmap
