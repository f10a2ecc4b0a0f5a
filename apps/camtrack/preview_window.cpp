/*
 * Shows frames with their overlay in one named OpenCV window, created by Open and destroyed with
 * the object. The overlay is drawn on a picture held here, so the caller's frame stays unmarked.
 */
#include "apps/camtrack/preview_window.h"

#include <cstdlib>

#include <opencv2/highgui.hpp>

#include "apps/camtrack/depth_picture.h"
#include "apps/camtrack/preview_overlay.h"

namespace zav::camtrack {
namespace {

constexpr const char* kWindowName = "camtrack";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::Open(std::string& why) {
    // OpenCV's window toolkit ends the process where it finds no display, so
    // it is asked only where one is named.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        why = "no display for the preview window (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    cv::namedWindow(kWindowName, cv::WINDOW_AUTOSIZE);
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<PreviewWindow>(new PreviewWindow());
}

PreviewWindow::~PreviewWindow() {
    cv::destroyWindow(kWindowName);
}

std::optional<char> PreviewWindow::Show(const cv::Mat& frame, const FrameReport& report) {
    if (frame.type() == CV_16UC1) {
        shown_ = DepthPicture(frame);
    } else {
        frame.copyTo(shown_);
    }
    DrawOverlay(shown_, report);
    cv::imshow(kWindowName, shown_);
    const int key = cv::waitKey(1);
    // Asked after waitKey, which handles the window's events, so a close made meanwhile is noticed
    // before the next imshow could open the window again. It takes precedence over a key pressed
    // in the same call.
    if (cv::getWindowProperty(kWindowName, cv::WND_PROP_VISIBLE) < 1.0) return 'q';
    if (key < 0) return std::nullopt;
    return static_cast<char>(key & 0xff);
}

}  // namespace zav::camtrack
