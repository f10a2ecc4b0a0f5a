// The preview: the camera's picture with the overlay, in a window of its own
// for as long as the object lives. Keys pressed in it act as in the terminal.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "apps/camtrack/tracking_run.h"

namespace zav::camtrack {

class PreviewWindow {
public:
    // Nothing, with `why` in words, where no window can be shown.
    static std::unique_ptr<PreviewWindow> Open(std::string& why);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Shows the frame with its overlay. Returns a key pressed in the window,
    // and 'q' once the user has closed it.
    std::optional<char> Show(const cv::Mat& frame, const FrameReport& report);

private:
    PreviewWindow() = default;
    cv::Mat shown_;
};

}  // namespace zav::camtrack
