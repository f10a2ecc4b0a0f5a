/*
 * Finds the largest face with an OpenCV cascade and returns the middle of its box. The last box is
 * the only state between frames: while there is one, a small window around it is searched at full
 * resolution, and a miss falls back to the whole, shrunken frame within the same call. Both
 * searches give boxes in full-frame pixels, so either result can seed the next window.
 */
#include "apps/camtrack/face_tracker.h"

#include <algorithm>
#include <array>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace zav::camtrack {
namespace {

// Where opencv-data puts the cascade (Debian 12, and earlier releases).
constexpr std::array kCascadePaths = {
    "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
    "/usr/share/opencv/haarcascades/haarcascade_frontalface_default.xml",
};
// The whole frame is searched at this width at most.
constexpr int kSearchWidth = 320;
constexpr int kSmallestFace = 40;  // pixels at the search width: 80 in a 640 wide frame
// The window: the last face grown by this share of its size on each side.
constexpr double kWindowGrowth = 0.5;
constexpr double kScaleStep = 1.1;
constexpr int kNeighbours = 4;

// By area, so where several faces are seen the biggest box wins; an empty list gives nothing.
std::optional<cv::Rect> Largest(const std::vector<cv::Rect>& faces) {
    if (faces.empty()) return std::nullopt;
    return *std::max_element(faces.begin(), faces.end(),
                             [](const cv::Rect& a, const cv::Rect& b) { return a.area() < b.area(); });
}

class FaceTracker : public Tracker {
public:
    explicit FaceTracker(cv::CascadeClassifier cascade) : cascade_(std::move(cascade)) {}

    std::optional<Point> Track(const cv::Mat& frame) override {
        cv::Mat grey;
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        std::optional<cv::Rect> face;
        if (last_) face = SearchWindow(grey, *last_);
        if (!face) face = SearchWhole(grey);
        // Stored even when empty: after a full miss the next frame goes straight to the whole
        // search.
        last_ = face;
        if (!face) return std::nullopt;
        // The middle in pixel positions: a box at x 10, 5 wide, covers 10 to 14, and 10 + 4 / 2
        // gives 12.
        return Point{face->x + (face->width - 1) / 2.0, face->y + (face->height - 1) / 2.0};
    }

private:
    std::optional<cv::Rect> SearchWindow(const cv::Mat& grey, const cv::Rect& last) {
        // A face 80 wide grows by 40 on each side, to a window of 160. The intersection below cuts
        // it to the frame, since a region outside the image makes OpenCV throw.
        const int growX = static_cast<int>(last.width * kWindowGrowth);
        const int growY = static_cast<int>(last.height * kWindowGrowth);
        const cv::Rect window =
            cv::Rect(last.x - growX, last.y - growY, last.width + 2 * growX, last.height + 2 * growY) &
            cv::Rect(0, 0, grey.cols, grey.rows);
        std::vector<cv::Rect> faces;
        // Only sizes near the last are tried, 60 to 106 for a face of 80, which saves work.
        cascade_.detectMultiScale(grey(window), faces, kScaleStep, kNeighbours, 0, last.size() * 3 / 4,
                                  last.size() * 4 / 3);
        std::optional<cv::Rect> face = Largest(faces);
        // The detector counts from the window's corner, so the corner is added back.
        if (face) *face += window.tl();
        return face;
    }

    std::optional<cv::Rect> SearchWhole(const cv::Mat& grey) {
        // A frame 640 wide is halved, and a find at x 50 becomes 100 again on return. The limit of
        // 1.0 keeps narrow frames from being enlarged.
        const double scale = std::min(1.0, static_cast<double>(kSearchWidth) / grey.cols);
        cv::Mat small;
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
        std::vector<cv::Rect> faces;
        cascade_.detectMultiScale(small, faces, kScaleStep, kNeighbours, 0, cv::Size(kSmallestFace, kSmallestFace));
        const std::optional<cv::Rect> face = Largest(faces);
        if (!face) return std::nullopt;
        return cv::Rect(static_cast<int>(face->x / scale), static_cast<int>(face->y / scale),
                        static_cast<int>(face->width / scale), static_cast<int>(face->height / scale));
    }

    cv::CascadeClassifier cascade_;
    std::optional<cv::Rect> last_;
};

}  // namespace

std::unique_ptr<Tracker> MakeFaceTracker(const Profile&, std::string& error) {
    for (const char* path : kCascadePaths) {
        cv::CascadeClassifier cascade;
        // The first path that loads is used; the error names only the first.
        if (cascade.load(path)) return std::make_unique<FaceTracker>(std::move(cascade));
    }
    error = std::string("the face cascade is not installed (") + kCascadePaths[0] +
            "): sudo apt install opencv-data";
    return nullptr;
}

}  // namespace zav::camtrack
