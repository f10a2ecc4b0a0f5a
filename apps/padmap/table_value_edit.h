// Setting a few keys of one table in TOML text, in place: each value's text
// is replaced where it stands, keys the table lacks are added after its last
// key, and everything else (comments, order, other tables, line endings)
// stays byte for byte. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zav::padmap {

struct KeyValue {
    std::string key;    // a bare key
    std::string value;  // as TOML text: "1.5", "\"radial\"", "true"
};

// The text with values set in the [table] given by its dotted name
// ("right_stick.mouse"). Nothing, error saying why, when the text cannot be
// read, the table is not a [header] table of its own (written inline or as
// dotted keys elsewhere), or one of the keys holds no single-line value.
std::optional<std::string> SetTableValues(std::string_view text, std::string_view table,
                                          const std::vector<KeyValue>& values, std::string& error);

}  // namespace zav::padmap
