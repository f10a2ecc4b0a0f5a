#include "apps/padbridge/bridge_loop.h"

#include <array>
#include <cstddef>

#include "apps/padbridge/tracking_line.h"

namespace zav::padbridge {
namespace {

constexpr int kExitQuit = 0;
constexpr int kExitConnectFailed = 1;
constexpr unsigned char kEscapeKey = 27;

struct KeyBinding {
    unsigned char code;
    std::size_t digital;  // the field tapped
};

// Tested in this order; Enter and Space tap the same field.
constexpr std::array<KeyBinding, 8> kKeyTable{{
    {'w', 10},
    {'s', 11},
    {'a', 12},
    {'d', 13},
    {'z', 6},
    {'x', 7},
    {13, 14},   // Enter
    {' ', 14},  // Space
}};

// Messages go out one print each, flushed: stdout may be a pipe.
void Print(std::FILE* out, const char* text) {
    std::fputs(text, out);
    std::fflush(out);
}

// One code: a press and release of its button, or nothing.
void HandleKey(unsigned char code, Xbox360InputState& state, const LibraryCalls& library) {
    for (const KeyBinding& binding : kKeyTable) {
        if (binding.code != code) continue;
        state.digital[binding.digital] = 1;
        library.send(&state);
        state.digital[binding.digital] = 0;
        library.send(&state);
        return;
    }
}

void HandleText(const char* text, Xbox360InputState& state, const LibraryCalls& library) {
    const auto axes = ReadTrackingLine(text);
    if (!axes) return;
    for (std::size_t i = 0; i < axes->size(); ++i) state.axis[i] = (*axes)[i];
    library.send(&state);
}

}  // namespace

int RunBridge(const BridgeCalls& calls, std::FILE* out) {
    if (calls.channel.openReader() != 0) Print(out, "KINECT OpenNI side is not ready.\n");
    Print(out, "\n");

    const std::int32_t status = calls.library.connect();
    if (status != STATUS_OK) {
        std::fprintf(out, "ZAV Connect error (%d)\n", static_cast<int>(status));
        std::fflush(out);
        calls.keys.readKey();  // any key, or the end of input
        return kExitConnectFailed;
    }
    Print(out, "ZAV Connect OK\n");
    Print(out, "\n");
    Print(out, "ZAV Send testing...\n");

    Xbox360InputState state{};
    if (calls.library.send(&state) == STATUS_OK) Print(out, "ZAV Send OK\n");
    Print(out, "\n");
    Print(out, "ZAV Key Input started. (ESC key to quit.)\n");

    // Holds the last text copied; ReadText leaves it alone while no writer is attached.
    char text[kTextBufferSize] = {};
    for (;;) {
        if (calls.keys.keyWaiting()) {
            const int key = calls.keys.readKey();
            if (key == kEscapeKey) break;
            if (key >= 0) HandleKey(static_cast<unsigned char>(key), state, calls.library);
        }
        calls.channel.readText(text);
        HandleText(text, state, calls.library);
    }

    Print(out, "Quit.\n");
    calls.library.disconnect();
    calls.channel.closeReader();
    return kExitQuit;
}

}  // namespace zav::padbridge
