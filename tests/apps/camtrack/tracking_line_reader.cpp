/*
 * Reads a tracking line back into its values for the tests to compare.
 */
#include "tests/apps/camtrack/tracking_line_reader.h"

#include <cstdio>

namespace zav::camtrack::testing {

std::optional<LineValues> ReadTrackingLine(const std::string& text) {
    LineValues line;
    int first = 0;
    // Text after the fifth number, such as a newline, is ignored.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d,%d", &first, &line.x, &line.y, &line.dx, &line.dy) != 5 || first != 1000) {
        return std::nullopt;
    }
    return line;
}

}  // namespace zav::camtrack::testing
