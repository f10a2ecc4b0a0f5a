/*
 * Holds the one table that ties a tracker's name to the frames it reads and the function that
 * makes it. Name lookups go through Find, while the listing functions walk or expose the same
 * rows.
 */
#include <algorithm>
#include <array>

#include "apps/camtrack/blob_tracker.h"
#include "apps/camtrack/face_tracker.h"
#include "apps/camtrack/hand_tracker.h"
#include "apps/camtrack/marker_tracker.h"
#include "apps/camtrack/tracker.h"

namespace zav::camtrack {
namespace {

// A new row is enough for a tracker to be listed, looked up and made; names must differ, since the
// first match wins.
constexpr std::array kTrackers = {
    TrackerEntry{"marker", FrameKind::Colour, MakeMarkerTracker},
    TrackerEntry{"blob", FrameKind::Colour, MakeBlobTracker},
    TrackerEntry{"face", FrameKind::Colour, MakeFaceTracker},
    TrackerEntry{"hand", FrameKind::Depth, MakeHandTracker},
};

const TrackerEntry* Find(std::string_view name) {
    const auto entry =
        std::find_if(kTrackers.begin(), kTrackers.end(), [&](const TrackerEntry& e) { return e.name == name; });
    // Points into the constant table, so it stays valid for the whole run.
    return entry == kTrackers.end() ? nullptr : &*entry;
}

}  // namespace

std::span<const TrackerEntry> TrackerTable() { return kTrackers; }

std::vector<std::string_view> TrackerNames() {
    std::vector<std::string_view> names;
    for (const TrackerEntry& entry : kTrackers) names.push_back(entry.name);
    return names;
}

std::optional<FrameKind> TrackerInput(std::string_view name) {
    const TrackerEntry* entry = Find(name);
    if (entry == nullptr) return std::nullopt;
    return entry->input;
}

std::unique_ptr<Tracker> MakeTracker(std::string_view name, const Profile& profile, std::string& error) {
    const TrackerEntry* entry = Find(name);
    if (entry == nullptr) {
        error = "no tracker '" + std::string(name) + "'";
        return nullptr;
    }
    // The error is left to the tracker's own make function from here on.
    return entry->make(profile, error);
}

}  // namespace zav::camtrack
