// A face, by the frontal face cascade that Debian's opencv-data ships: the
// point is the middle of the face's box. Once found, it is looked for in a
// window around the last face, at sizes near its last, so that it keeps up
// with the camera; the whole frame (at half size) only when that fails.
#pragma once

#include <memory>
#include <string>

#include "apps/camtrack/tracker.h"

namespace zav::camtrack {

std::unique_ptr<Tracker> MakeFaceTracker(const Profile& profile, std::string& error);

}  // namespace zav::camtrack
