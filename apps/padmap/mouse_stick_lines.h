// A mouse stick written back as the profile lines that give it: the
// [right_stick.mouse] or [left_stick.mouse] table with every setting, or a
// [[hold]] table.
#pragma once

#include <string>

#include "profile.h"

namespace zav::padmap {

// The shortest decimal that the profile loader reads back as exactly value
// ("2.0", "0.15", "1e+20"): always a TOML float, never an integer.
std::string FormatSettingNumber(float value);

// The table, one setting a line, each line ending in a newline.
std::string MouseStickLines(const MouseStick& mouse);
std::string HoldSetLines(const HoldSet& hold);

// Every setting, one a line, without the table's name.
std::string MouseSettingLines(const MouseStick& mouse);

}  // namespace zav::padmap
