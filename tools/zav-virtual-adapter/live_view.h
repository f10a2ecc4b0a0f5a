// The terminal picture of what reaches the console side: the pad with its
// buttons lit while pressed, both sticks, the frame rate and the connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "adapter/adapter_model.h"

namespace zav::virtual_adapter {

struct ViewStatus {
    const adapter::AdapterModel* model = nullptr;
    std::string socketPath;
    bool clientConnected = false;
    double framesPerSecond = 0;
};

// Pure: the picture as text, one line per row, ANSI colour for lit buttons.
std::string RenderView(const ViewStatus& status, bool colour);

// Owns the terminal while the view is up: hides the cursor, and shows it
// again and clears the colours when it goes.
class LiveView {
public:
    LiveView();
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // Redraws in place, at most kMaxRedrawHz times a second.
    void Update(const ViewStatus& status);

    static constexpr int kMaxRedrawHz = 30;

private:
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace zav::virtual_adapter
