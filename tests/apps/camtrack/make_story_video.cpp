// Writes the end-to-end test's video: make_story_video FILE.avi
// A bright blob still at (320, 240) for 1.5 s, a smooth move to (400, 200)
// over 1 s, still there for 2 s, then gone for the last second.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/apps/camtrack/synthetic_video.h"

int main(int argc, char** argv) {
    using zav::camtrack::Point;
    if (argc != 2) return 2;
    const auto path = [](int frame) -> std::optional<Point> {
        if (frame >= 135) return std::nullopt;
        const double share = std::clamp((frame - 45) / 30.0, 0.0, 1.0);
        const double eased = (1.0 - std::cos(std::numbers::pi * share)) / 2.0;
        return Point{320.0 + 80.0 * eased, 240.0 - 40.0 * eased};
    };
    return zav::camtrack::testing::WriteSceneVideo({zav::camtrack::testing::Target::Blob, 165, 30.0, path, -1}, argv[1])
               ? 0
               : 1;
}
