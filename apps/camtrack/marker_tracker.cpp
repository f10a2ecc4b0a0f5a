/*
 * Finds an ArUco marker in each BGR frame and reports its centre in frame pixels, and writes such
 * a marker as an image to print. Track searches a window around the last find, then the whole
 * frame if that fails; each find sets the window and centre the next call starts from, so frames
 * must come in order. Detect serves both passes and picks one marker among those seen. Tracking
 * and printing share one dictionary lookup, so a printed marker matches the settings that track
 * it.
 */
#include "apps/camtrack/marker_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/aruco.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace zav::camtrack {
namespace {

// With the margin on both sides the page is 600 + 2 * 100 = 800 pixels square.
constexpr int kPrintSide = 600;
constexpr int kPrintMargin = 100;

cv::Ptr<cv::aruco::Dictionary> DictionaryNamed(const std::string& name) {
    // Same order as kMarkerDictionaries, since the position found there is the index used here. An
    // unknown name gives index 0, the 4x4 dictionary.
    constexpr std::array<cv::aruco::PREDEFINED_DICTIONARY_NAME, kMarkerDictionaries.size()> kIds = {
        cv::aruco::DICT_4X4_50, cv::aruco::DICT_5X5_50, cv::aruco::DICT_6X6_50, cv::aruco::DICT_7X7_50,
        cv::aruco::DICT_ARUCO_ORIGINAL};
    const auto found = std::find(kMarkerDictionaries.begin(), kMarkerDictionaries.end(), name);
    const std::size_t index = found == kMarkerDictionaries.end() ? 0 : found - kMarkerDictionaries.begin();
    return cv::aruco::getPredefinedDictionary(kIds[index]);
}

// Around the last marker, a square this many times its side is searched
// first: the whole frame costs several times more, and a marker moves less
// than its own size between two frames.
constexpr double kWindowSides = 3.0;

class MarkerTracker : public Tracker {
public:
    explicit MarkerTracker(const MarkerSettings& settings)
        : dictionary_(DictionaryNamed(settings.dictionary)),
          parameters_(cv::aruco::DetectorParameters::create()),
          id_(settings.id) {
        parameters_->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    }

    std::optional<Point> Track(const cv::Mat& frame) override {
        cv::Mat grey;
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        std::optional<Found> found;
        // Corners found in the view count from the window's corner, so it is passed along to turn
        // them back into frame coordinates.
        if (window_) found = Detect(grey(*window_), window_->tl());
        if (!found) found = Detect(grey, {0, 0});
        if (!found) {
            window_.reset();
            last_.reset();
            return std::nullopt;
        }
        last_ = found->centre;
        const int side = static_cast<int>(found->side * kWindowSides);
        // A marker of side 40 centred at (100, 30) gives a 120 pixel square from (40, -30); the
        // intersection cuts it to 90 rows from row 0. Without the cut, taking the view in the next
        // frame would throw.
        window_ = cv::Rect(static_cast<int>(found->centre.x) - side / 2, static_cast<int>(found->centre.y) - side / 2,
                           side, side) &
                  cv::Rect(0, 0, frame.cols, frame.rows);
        return found->centre;
    }

private:
    struct Found {
        Point centre;
        double side;
    };

    // The wanted marker in `image`, whose top left is at `offset` in the frame.
    std::optional<Found> Detect(const cv::Mat& image, cv::Point offset) {
        std::vector<std::vector<cv::Point2f>> corners;
        std::vector<int> ids;
        cv::aruco::detectMarkers(image, dictionary_, corners, ids, parameters_);
        std::optional<Found> best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (id_ >= 0 && ids[i] != id_) continue;
            Found marker{{static_cast<double>(offset.x), static_cast<double>(offset.y)}, 0.0};
            for (std::size_t c = 0; c < 4; ++c) {
                marker.centre.x += corners[i][c].x / 4.0;
                marker.centre.y += corners[i][c].y / 4.0;
                const cv::Point2f edge = corners[i][c] - corners[i][(c + 1) % 4];
                // The longest edge counts as the side, so a marker seen at a slant still gets a
                // full window.
                marker.side = std::max(marker.side, static_cast<double>(std::hypot(edge.x, edge.y)));
            }
            // Of several markers, the one nearest where the last one was.
            const double distance = last_ ? std::hypot(marker.centre.x - last_->x, marker.centre.y - last_->y) : 0.0;
            // With no last position each distance is 0, so the first wanted marker detected stays
            // the choice.
            if (!best || distance < bestDistance) {
                best = marker;
                bestDistance = distance;
            }
        }
        return best;
    }

    cv::Ptr<cv::aruco::Dictionary> dictionary_;
    cv::Ptr<cv::aruco::DetectorParameters> parameters_;
    int id_;
    std::optional<Point> last_;
    std::optional<cv::Rect> window_;
};

}  // namespace

std::unique_ptr<Tracker> MakeMarkerTracker(const Profile& profile, std::string&) {
    return std::make_unique<MarkerTracker>(profile.marker);
}

bool WriteMarkerImage(const MarkerSettings& settings, const std::string& path, std::string& error) {
    cv::Mat marker;
    cv::aruco::drawMarker(DictionaryNamed(settings.dictionary), std::max(settings.id, 0), kPrintSide, marker, 1);
    cv::Mat page;
    // The white margin is part of the marker: the detector needs it to see the edge.
    cv::copyMakeBorder(marker, page, kPrintMargin, kPrintMargin, kPrintMargin, kPrintMargin, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    // imwrite can fail by returning false or by throwing; both end in the message below.
    try {
        if (cv::imwrite(path, page)) return true;
    } catch (const cv::Exception&) {
    }
    error = path + ": cannot write the image (a .png name in a writable folder?)";
    return false;
}

}  // namespace zav::camtrack
