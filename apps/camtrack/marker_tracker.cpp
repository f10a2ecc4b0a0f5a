#include "apps/camtrack/marker_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/aruco.hpp>
#include <opencv2/imgcodecs.hpp>

namespace zav::camtrack {
namespace {

constexpr int kPrintSide = 600;
constexpr int kPrintMargin = 100;

cv::Ptr<cv::aruco::Dictionary> DictionaryNamed(const std::string& name) {
    constexpr std::array<cv::aruco::PREDEFINED_DICTIONARY_NAME, kMarkerDictionaries.size()> kIds = {
        cv::aruco::DICT_4X4_50, cv::aruco::DICT_5X5_50, cv::aruco::DICT_6X6_50, cv::aruco::DICT_7X7_50,
        cv::aruco::DICT_ARUCO_ORIGINAL};
    const auto found = std::find(kMarkerDictionaries.begin(), kMarkerDictionaries.end(), name);
    const std::size_t index = found == kMarkerDictionaries.end() ? 0 : found - kMarkerDictionaries.begin();
    return cv::aruco::getPredefinedDictionary(kIds[index]);
}

class MarkerTracker : public Tracker {
public:
    explicit MarkerTracker(const MarkerSettings& settings)
        : dictionary_(DictionaryNamed(settings.dictionary)),
          parameters_(cv::aruco::DetectorParameters::create()),
          id_(settings.id) {
        parameters_->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    }

    std::optional<Point> Track(const cv::Mat& frame) override {
        std::vector<std::vector<cv::Point2f>> corners;
        std::vector<int> ids;
        cv::aruco::detectMarkers(frame, dictionary_, corners, ids, parameters_);
        std::optional<Point> best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (id_ >= 0 && ids[i] != id_) continue;
            Point centre;
            for (const cv::Point2f& corner : corners[i]) {
                centre.x += corner.x / 4.0;
                centre.y += corner.y / 4.0;
            }
            // Of several markers, the one nearest where the last one was.
            const double distance = last_ ? std::hypot(centre.x - last_->x, centre.y - last_->y) : 0.0;
            if (!best || distance < bestDistance) {
                best = centre;
                bestDistance = distance;
            }
        }
        if (best) last_ = best;
        return best;
    }

private:
    cv::Ptr<cv::aruco::Dictionary> dictionary_;
    cv::Ptr<cv::aruco::DetectorParameters> parameters_;
    int id_;
    std::optional<Point> last_;
};

}  // namespace

std::unique_ptr<Tracker> MakeMarkerTracker(const Profile& profile) {
    return std::make_unique<MarkerTracker>(profile.marker);
}

bool WriteMarkerImage(const MarkerSettings& settings, const std::string& path, std::string& error) {
    cv::Mat marker;
    cv::aruco::drawMarker(DictionaryNamed(settings.dictionary), std::max(settings.id, 0), kPrintSide, marker, 1);
    cv::Mat page;
    // The white margin is part of the marker: the detector needs it to see the edge.
    cv::copyMakeBorder(marker, page, kPrintMargin, kPrintMargin, kPrintMargin, kPrintMargin, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    try {
        if (cv::imwrite(path, page)) return true;
    } catch (const cv::Exception&) {
    }
    error = path + ": cannot write the image (a .png name in a writable folder?)";
    return false;
}

}  // namespace zav::camtrack
