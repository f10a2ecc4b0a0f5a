// The brightest blob (an LED, a reflector) or the blob nearest a chosen
// colour (a coloured cap): its centre by moments, above a threshold that the
// image's histogram sets afresh on each frame, so a change of light does not
// need a new setting.
#pragma once

#include <memory>
#include <string>

#include "apps/camtrack/tracker.h"

namespace zav::camtrack {

std::unique_ptr<Tracker> MakeBlobTracker(const Profile& profile, std::string& error);

}  // namespace zav::camtrack
