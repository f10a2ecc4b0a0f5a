// What the TOML reader must not be given. toml++ 3.3 (Debian 12, 13) reaches
// undefined behaviour when it asks whether some characters beyond ASCII are
// whitespace ("\xcc\xaa" as a whole document does it); it asks that only
// outside strings and comments, and in a multi-line basic string right after
// a backslash. TOML allows nothing beyond ASCII at the first, nor as an escape
// at the second, so turning those away costs valid documents only the rare
// non-ASCII character that starts the line after a line-ending backslash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zav::padmap {

struct TomlTextProblem {
    std::uint32_t line;  // from 1
    std::string what;
};

// The first place where text has a character beyond ASCII that the reader
// would test for whitespace; nothing when there is none.
std::optional<TomlTextProblem> CheckTomlText(std::string_view text);

}  // namespace zav::padmap
