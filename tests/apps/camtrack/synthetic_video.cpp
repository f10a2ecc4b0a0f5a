/*
 * Makes test videos frame by frame, and the temporary folders to keep them in. WriteSceneVideo
 * builds the background and the marker once; for each frame it then dims the background, has Draw
 * put the target where the scene's path says, blurs, adds noise and encodes. Background seeds
 * OpenCV's per-thread random generator and the noise draws on from there, so the order of these
 * calls decides the pixels.
 */
#include "tests/apps/camtrack/synthetic_video.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace zav::camtrack::testing {
namespace {

constexpr int kMarkerSide = 96;  // with its white margin
constexpr int kBlobRadius = 7;
constexpr int kSubPixelBits = 4;

// Grey blocks of random shade: edges and corners everywhere, as a room has.
cv::Mat Background() {
    cv::Mat blocks(kHeight / 16, kWidth / 16, CV_8UC1);
    // Must come before the first draw; another random draw between here and the frame loop would
    // change the noise of every frame.
    cv::theRNG().state = 12345;
    cv::randu(blocks, 40, 180);
    cv::Mat grey;
    cv::resize(blocks, grey, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_NEAREST);
    cv::Mat background;
    cv::cvtColor(grey, background, cv::COLOR_GRAY2BGR);
    return background;
}

cv::Mat MarkerPatch() {
    cv::Mat marker;
    // A 4x4 marker with a border of 1 is 6 cells wide, so 96 - 24 = 72 pixels give 12 per cell.
    // The margin added below is thus one cell of white, which the detector needs to find the black
    // border.
    cv::aruco::drawMarker(cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50), 3, kMarkerSide - 24, marker, 1);
    cv::Mat patch;
    cv::copyMakeBorder(marker, patch, 12, 12, 12, 12, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::cvtColor(patch, patch, cv::COLOR_GRAY2BGR);
    return patch;
}

// A marker must lie wholly inside the frame, as taking a region outside it throws; the other
// targets are clipped at the edge.
void Draw(cv::Mat& frame, Target target, Point centre, const cv::Mat& marker, double light) {
    if (target == Target::Face) {
        // Enough of a face for the frontal face cascade: a light oval, dark
        // brows and eyes, a lighter nose and a darker mouth.
        const cv::Point middle(static_cast<int>(std::lround(centre.x)), static_cast<int>(std::lround(centre.y)));
        const auto shade = [light](int grey) { return cv::Scalar::all(grey * light); };
        cv::ellipse(frame, middle, cv::Size(60, 80), 0, 0, 360, shade(200), cv::FILLED, cv::LINE_AA);
        cv::rectangle(frame, cv::Rect(middle.x - 42, middle.y - 38, 30, 8), shade(60), cv::FILLED);
        cv::rectangle(frame, cv::Rect(middle.x + 12, middle.y - 38, 30, 8), shade(60), cv::FILLED);
        for (const int side : {-27, 27}) {
            cv::ellipse(frame, middle + cv::Point(side, -18), cv::Size(14, 7), 0, 0, 360, shade(40), cv::FILLED,
                        cv::LINE_AA);
        }
        cv::ellipse(frame, middle + cv::Point(0, 12), cv::Size(8, 6), 0, 0, 360, shade(150), cv::FILLED, cv::LINE_AA);
        cv::ellipse(frame, middle + cv::Point(0, 40), cv::Size(24, 7), 0, 0, 360, shade(80), cv::FILLED, cv::LINE_AA);
        return;
    }
    if (target == Target::Blob) {
        const int scale = 1 << kSubPixelBits;
        cv::circle(frame, cv::Point(static_cast<int>(std::lround(centre.x * scale)), static_cast<int>(std::lround(centre.y * scale))),
                   kBlobRadius * scale, cv::Scalar(255, 255, 255), cv::FILLED, cv::LINE_AA, kSubPixelBits);
        return;
    }
    // Pixels x0 .. x0 + side - 1 have their middle at x0 + (side - 1) / 2.
    const int left = static_cast<int>(std::lround(centre.x - (kMarkerSide - 1) / 2.0));
    const int top = static_cast<int>(std::lround(centre.y - (kMarkerSide - 1) / 2.0));
    // The region already has the patch's size and type, so convertTo writes into the frame's own
    // pixels; a mismatch would allocate a new picture and leave the frame unchanged.
    marker.convertTo(frame(cv::Rect(left, top, kMarkerSide, kMarkerSide)), -1, light);
}

}  // namespace

bool WriteSceneVideo(const Scene& scene, const std::filesystem::path& file) {
    cv::VideoWriter writer(file.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), scene.fps,
                           cv::Size(kWidth, kHeight));
    if (!writer.isOpened()) return false;
    const cv::Mat background = Background();
    const cv::Mat marker = MarkerPatch();
    // Signed, because the noise goes both ways around 0.
    cv::Mat noise(kHeight, kWidth, CV_16SC3);
    for (int index = 0; index < scene.frames; ++index) {
        // The room and the paper marker dim; an LED does not.
        const double light = scene.dimFrom >= 0 && index >= scene.dimFrom ? 0.7 : 1.0;
        cv::Mat frame;
        background.convertTo(frame, -1, light);
        if (const std::optional<Point> centre = scene.path(index)) Draw(frame, scene.target, *centre, marker, light);
        // Blurred before the noise is added, so the noise itself stays sharp from pixel to pixel.
        cv::GaussianBlur(frame, frame, cv::Size(3, 3), 0);
        cv::randn(noise, 0, 4);
        // The output type must be named as the inputs differ in depth; sums are saturated to 0 ..
        // 255.
        cv::add(frame, noise, frame, cv::noArray(), CV_8UC3);
        writer.write(frame);
    }
    return true;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "camtrack-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, hence the writable copy. Failure ends the
    // whole test process.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The overload with an error code does not throw for a failed removal, which would end the
    // process from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace zav::camtrack::testing
