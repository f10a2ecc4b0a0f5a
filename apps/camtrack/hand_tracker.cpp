#include "apps/camtrack/hand_tracker.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace zav::camtrack {
namespace {

class HandTracker : public Tracker {
public:
    explicit HandTracker(const HandSettings& settings)
        : settings_(settings), nearestMm_(std::max(settings.nearestMm, 1)),
          counts_(static_cast<std::size_t>(settings.farthestMm) + 1) {}

    std::optional<Point> Track(const cv::Mat& frame) override {
        if (frame.type() != CV_16UC1) return std::nullopt;
        const std::optional<int> nearest = NearestSurface(frame);
        if (!nearest) return std::nullopt;

        cv::Mat band;
        cv::inRange(frame, nearestMm_, std::min(*nearest + settings_.bandMm, settings_.farthestMm), band);
        // Regions are labelled only where the band has pixels: most of a
        // frame is the room behind.
        const cv::Rect inBand = cv::boundingRect(band);
        const cv::Mat depths = frame(inBand);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(band(inBand), labels, stats, centroids, 8, CV_32S);
        // The nearest of the regions large enough: a hand held out in front
        // of the other, or of a shoulder that reaches into the band.
        std::vector<double> depthSums(static_cast<std::size_t>(count), 0.0);
        for (int row = 0; row < depths.rows; ++row) {
            const std::uint16_t* depth = depths.ptr<std::uint16_t>(row);
            const int* label = labels.ptr<int>(row);
            for (int col = 0; col < depths.cols; ++col) depthSums[static_cast<std::size_t>(label[col])] += depth[col];
        }
        int best = 0;
        double bestDepth = 0.0;
        for (int region = 1; region < count; ++region) {
            const int area = stats.at<int>(region, cv::CC_STAT_AREA);
            if (area < settings_.minArea) continue;
            const double depth = depthSums[static_cast<std::size_t>(region)] / area;
            if (best == 0 || depth < bestDepth) {
                best = region;
                bestDepth = depth;
            }
        }
        if (best == 0) return std::nullopt;
        return Point{inBand.x + centroids.at<double>(best, 0), inBand.y + centroids.at<double>(best, 1)};
    }

private:
    // The depth by which `minArea` readings within the range are reached,
    // nearest first: a few stray readings or a small thing nearer than the
    // hand do not move the band off it.
    std::optional<int> NearestSurface(const cv::Mat& frame) {
        std::fill(counts_.begin(), counts_.end(), 0);
        const auto nearest = static_cast<std::uint16_t>(nearestMm_);
        const auto farthest = static_cast<std::uint16_t>(settings_.farthestMm);
        for (int row = 0; row < frame.rows; ++row) {
            const std::uint16_t* depth = frame.ptr<std::uint16_t>(row);
            for (int col = 0; col < frame.cols; ++col) {
                if (depth[col] >= nearest && depth[col] <= farthest) ++counts_[depth[col]];
            }
        }
        int reached = 0;
        for (int depth = nearestMm_; depth <= settings_.farthestMm; ++depth) {
            reached += counts_[static_cast<std::size_t>(depth)];
            if (reached >= settings_.minArea) return depth;
        }
        return std::nullopt;
    }

    HandSettings settings_;
    // 0 is no reading, never a surface.
    int nearestMm_;
    std::vector<int> counts_;
};

}  // namespace

std::unique_ptr<Tracker> MakeHandTracker(const Profile& profile, std::string&) {
    return std::make_unique<HandTracker>(profile.hand);
}

}  // namespace zav::camtrack
