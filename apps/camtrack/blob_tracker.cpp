#include "apps/camtrack/blob_tracker.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

namespace zav::camtrack {
namespace {

// A blob must stand this far (of 255) above the bright end of the rest of
// the image, or there is none: the brightest thing in a room without the
// LED is a lamp or a window, which must not be tracked.
constexpr int kMinContrast = 40;
// The rest of the image: all but the brightest 2 %, more than any blob
// tracked is expected to cover (an 88 px square at 640x480).
constexpr double kBlobShare = 0.02;
// Hues (of OpenCV's 180) within this distance count, fading towards it.
constexpr int kHueReach = 15;

// How much each pixel looks like the chosen colour, 0 to 255: near its hue,
// and saturated and bright.
cv::Mat ColourLikeness(const cv::Mat& frame, int hue) {
    cv::Mat hsv;
    cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
    cv::Mat likeness(frame.size(), CV_8UC1);
    for (int row = 0; row < hsv.rows; ++row) {
        const cv::Vec3b* in = hsv.ptr<cv::Vec3b>(row);
        std::uint8_t* out = likeness.ptr<std::uint8_t>(row);
        for (int col = 0; col < hsv.cols; ++col) {
            const int distance = std::abs(in[col][0] - hue);
            const int hueDistance = std::min(distance, 180 - distance);
            const int closeness = std::max(0, kHueReach - hueDistance);
            out[col] = static_cast<std::uint8_t>(in[col][1] * in[col][2] * closeness / (255 * kHueReach));
        }
    }
    return likeness;
}

// From the histogram: the bright end of the background (the level the
// brightest kBlobShare of the pixels reach), and the highest level that at
// least `minArea` pixels reach (so a few hot pixels do not set it).
struct Levels {
    int background = 0;
    int top = 0;
};

Levels HistogramLevels(const cv::Mat& score, int minArea) {
    std::array<long, 256> counts{};
    for (int row = 0; row < score.rows; ++row) {
        const std::uint8_t* p = score.ptr<std::uint8_t>(row);
        for (int col = 0; col < score.cols; ++col) ++counts[p[col]];
    }
    const long brightest = std::max(static_cast<long>(score.total() * kBlobShare), static_cast<long>(minArea) + 1);
    Levels levels;
    long above = 0;
    bool topFound = false;
    for (int level = 255; level >= 0; --level) {
        above += counts[level];
        if (!topFound && above >= minArea) {
            levels.top = level;
            topFound = true;
        }
        if (above >= brightest) {
            levels.background = level;
            break;
        }
    }
    return levels;
}

class BlobTracker : public Tracker {
public:
    explicit BlobTracker(const BlobSettings& settings) : settings_(settings) {
        if (settings.colour) {
            const cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(settings.colour->blue, settings.colour->green, settings.colour->red));
            cv::Mat hsv;
            cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
            hue_ = hsv.at<cv::Vec3b>(0, 0)[0];
        }
    }

    std::optional<Point> Track(const cv::Mat& frame) override {
        cv::Mat score;
        if (settings_.colour) {
            score = ColourLikeness(frame, hue_);
        } else {
            cv::cvtColor(frame, score, cv::COLOR_BGR2GRAY);
        }
        // Sensor noise would split a blob's edge and move its centre.
        cv::GaussianBlur(score, score, cv::Size(5, 5), 0);
        const Levels levels = HistogramLevels(score, settings_.minArea);
        if (levels.top - levels.background < kMinContrast) return std::nullopt;
        // Halfway between the background's bright end and the blob.
        const int threshold = (levels.background + levels.top) / 2;

        cv::Mat mask;
        cv::threshold(score, mask, threshold, 255, cv::THRESH_BINARY);
        // Labelling only the part where anything stands above the threshold:
        // labelling the whole frame would cost most of the frame's time.
        const cv::Rect lit = cv::boundingRect(mask);
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(mask(lit), labels, stats, centroids, 8, CV_32S);
        int best = 0;
        for (int label = 1; label < count; ++label) {
            const int area = stats.at<int>(label, cv::CC_STAT_AREA);
            if (area >= settings_.minArea && (best == 0 || area > stats.at<int>(best, cv::CC_STAT_AREA))) best = label;
        }
        if (best == 0) return std::nullopt;

        // Moments of the blob weighted by how far each pixel stands above
        // the threshold: steadier than the bare outline's.
        const cv::Rect box(stats.at<int>(best, cv::CC_STAT_LEFT), stats.at<int>(best, cv::CC_STAT_TOP),
                           stats.at<int>(best, cv::CC_STAT_WIDTH), stats.at<int>(best, cv::CC_STAT_HEIGHT));
        cv::Mat weights = cv::Mat::zeros(box.size(), CV_32F);
        cv::subtract(score(box + lit.tl()), cv::Scalar(threshold), weights, labels(box) == best, CV_32F);
        const cv::Moments moments = cv::moments(weights);
        if (moments.m00 <= 0.0) return std::nullopt;
        return Point{lit.x + box.x + moments.m10 / moments.m00, lit.y + box.y + moments.m01 / moments.m00};
    }

private:
    BlobSettings settings_;
    int hue_ = 0;
};

}  // namespace

std::unique_ptr<Tracker> MakeBlobTracker(const Profile& profile, std::string&) {
    return std::make_unique<BlobTracker>(profile.blob);
}

}  // namespace zav::camtrack
