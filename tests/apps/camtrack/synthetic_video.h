// Videos the tests make for themselves: a marker, a bright blob or a drawn
// face on a
// known path over a textured background, with sensor noise, a little blur,
// frames where it is missing and a change of light.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "apps/camtrack/point.h"

namespace zav::camtrack::testing {

enum class Target { Marker, Blob, Face };

struct Scene {
    Target target = Target::Marker;
    int frames = 0;
    double fps = 30.0;
    // Where the target's centre is in a frame, or nothing for a frame without it.
    std::function<std::optional<Point>(int frame)> path;
    // The light from this frame on is 70 % of what it was (an LED's stays);
    // -1 for none.
    int dimFrom = -1;
};

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

// Writes the scene as an MJPEG AVI at `file`; false when it cannot.
bool WriteSceneVideo(const Scene& scene, const std::filesystem::path& file);

// A folder of the test's own, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace zav::camtrack::testing
