// A printed ArUco marker: the point is its centre.
#pragma once

#include <memory>
#include <string>

#include "apps/camtrack/tracker.h"

namespace zav::camtrack {

std::unique_ptr<Tracker> MakeMarkerTracker(const Profile& profile, std::string& error);

// Writes the marker the settings track (id 0 when any is taken) as a PNG
// with a white margin, to print. False with `error` in words on failure.
bool WriteMarkerImage(const MarkerSettings& settings, const std::string& path, std::string& error);

}  // namespace zav::camtrack
