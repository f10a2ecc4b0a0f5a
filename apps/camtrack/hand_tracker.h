// The hand nearest a depth camera, as skeleton-free depth trackers find it:
// the nearest surface within the profile's range sets a band of depth, and
// the nearest region within that band large enough to be a hand is the
// hand; its centre is the point. A body behind the hand falls outside the
// band, a thing too near or too far outside the range.
#pragma once

#include <memory>
#include <string>

#include "apps/camtrack/tracker.h"

namespace zav::camtrack {

std::unique_ptr<Tracker> MakeHandTracker(const Profile& profile, std::string& error);

}  // namespace zav::camtrack
