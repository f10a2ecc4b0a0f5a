// Any bytes as a profile whose mouse stick the page saves: the edit either
// refuses, or gives a profile that loads with the new value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "profile_loader.h"
#include "table_value_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<std::string> edited =
        zav::padmap::SetTableValues(text, "right_stick.mouse", {{"sensitivity", "2.5"}, {"y_scale", "0.5"}}, error);
    if (!edited) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const std::optional<zav::padmap::Profile> before = zav::padmap::ParseProfile(text, "p.toml", error);
    if (!before || !before->mouse || before->mouse->stick != zav::padmap::Stick::Right) return 0;
    const std::optional<zav::padmap::Profile> after = zav::padmap::ParseProfile(*edited, "p.toml", error);
    if (!after || !after->mouse || after->mouse->sensitivity != 2.5f || after->mouse->yScale != 0.5f) __builtin_trap();
    return 0;
}
