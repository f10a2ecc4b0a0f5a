// Everything a camtrack profile sets; the defaults are a profile of none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/camtrack/point_to_line.h"

namespace zav::camtrack {

struct CameraSettings {
    int width = 640;
    int height = 480;
    int fps = 0;  // 0: the camera's highest at that size
};

// The ArUco dictionaries a marker may come from, by the names profiles use.
inline constexpr std::array<std::string_view, 5> kMarkerDictionaries = {"4x4_50", "5x5_50", "6x6_50", "7x7_50",
                                                                        "original"};

struct MarkerSettings {
    std::string dictionary = "4x4_50";
    int id = -1;  // -1: whichever marker of the dictionary is seen
};

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct BlobSettings {
    std::optional<Colour> colour;  // none: the brightest blob
    int minArea = 12;              // pixels; smaller spots are noise
};

// The hand nearest the depth camera: whatever lies within `bandMm` behind the
// nearest surface in range, as one region of at least `minArea` pixels.
struct HandSettings {
    int bandMm = 150;      // a hand's depth and a little of the wrist
    int minArea = 400;     // pixels; a hand at 1 m covers about 3000
    int nearestMm = 400;   // nearer than this the sensor has no reading anyway
    int farthestMm = 2500; // past this: the room, never a hand
};

struct Profile {
    std::string path;
    std::string name;
    std::string tracker = "marker";
    TrackingSettings tracking;
    CameraSettings camera;
    MarkerSettings marker;
    BlobSettings blob;
    HandSettings hand;
};

}  // namespace zav::camtrack
