#include <algorithm>
#include <array>

#include "apps/camtrack/blob_tracker.h"
#include "apps/camtrack/face_tracker.h"
#include "apps/camtrack/marker_tracker.h"
#include "apps/camtrack/tracker.h"

namespace zav::camtrack {
namespace {

constexpr std::array kTrackers = {
    TrackerEntry{"marker", MakeMarkerTracker},
    TrackerEntry{"blob", MakeBlobTracker},
    TrackerEntry{"face", MakeFaceTracker},
};

}  // namespace

std::span<const TrackerEntry> TrackerTable() { return kTrackers; }

std::vector<std::string_view> TrackerNames() {
    std::vector<std::string_view> names;
    for (const TrackerEntry& entry : kTrackers) names.push_back(entry.name);
    return names;
}

std::unique_ptr<Tracker> MakeTracker(std::string_view name, const Profile& profile, std::string& error) {
    const auto entry =
        std::find_if(kTrackers.begin(), kTrackers.end(), [&](const TrackerEntry& e) { return e.name == name; });
    if (entry == kTrackers.end()) {
        error = "no tracker '" + std::string(name) + "'";
        return nullptr;
    }
    return entry->make(profile, error);
}

}  // namespace zav::camtrack
