// A tracker finds one point per frame, or none. Each lives in a file of its
// own and has a row in the table below, by the name users choose it with.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "apps/camtrack/frame_kind.h"
#include "apps/camtrack/point.h"
#include "apps/camtrack/profile.h"

namespace zav::camtrack {

class Tracker {
public:
    virtual ~Tracker() = default;
    // `frame` is of the kind its table row names.
    virtual std::optional<Point> Track(const cv::Mat& frame) = 0;
};

struct TrackerEntry {
    std::string_view name;
    FrameKind input;
    // Nothing, with `error` in words, when the tracker cannot work here.
    std::unique_ptr<Tracker> (*make)(const Profile& profile, std::string& error);
};

std::span<const TrackerEntry> TrackerTable();
std::vector<std::string_view> TrackerNames();
// Nothing, with `error` in words, for a name not in the table or a tracker
// that cannot work here.
// The kind of frames the tracker `name` reads; nothing for a name not in the
// table.
std::optional<FrameKind> TrackerInput(std::string_view name);
std::unique_ptr<Tracker> MakeTracker(std::string_view name, const Profile& profile, std::string& error);

}  // namespace zav::camtrack
