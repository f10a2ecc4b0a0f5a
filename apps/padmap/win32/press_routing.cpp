/*
 * Keeps two bits per virtual key, down_ and padmaps_, and sets padmaps_ only while down_ is set,
 * so a release clears both.
 */
#include "win32/press_routing.h"

namespace zav::padmap::win32 {

bool IsMouseButtonKey(std::uint8_t virtualKey) {
    return virtualKey == kVirtualKeyLeftButton || virtualKey == kVirtualKeyRightButton ||
           virtualKey == kVirtualKeyMiddleButton || virtualKey == kVirtualKeyExtraButton1 ||
           virtualKey == kVirtualKeyExtraButton2;
}

void PressRouting::AlreadyDown(std::uint8_t key) {
    if (down_[key]) return;
    down_[key] = true;
    padmaps_[key] = false;
}

void PressRouting::NotDown(std::uint8_t key) {
    if (!padmaps_[key]) down_[key] = false;
}

bool PressRouting::Keep(std::uint8_t key, bool down, bool padmapTakes) {
    // A key already down follows its first decision: pressed while padmapTakes was true, its
    // release is kept even if padmapTakes is false by then. A release without a known press passes
    // on.
    const bool kept = down_[key] ? padmaps_[key] : down && padmapTakes;
    if (down && !down_[key]) padmaps_[key] = kept;
    down_[key] = down;
    if (!down) padmaps_[key] = false;
    return kept;
}

bool PressRouting::AnyKeyDown() const {
    for (std::size_t key = 0; key < down_.size(); ++key) {
        // Mouse buttons share the bitset, so a held left button must not count as a key.
        if (down_[key] && !IsMouseButtonKey(static_cast<std::uint8_t>(key))) return true;
    }
    return false;
}

bool PressRouting::AnyButtonDown() const {
    for (const std::uint8_t button : {kVirtualKeyLeftButton, kVirtualKeyRightButton, kVirtualKeyMiddleButton,
                                      kVirtualKeyExtraButton1, kVirtualKeyExtraButton2}) {
        if (down_[button]) return true;
    }
    return false;
}

}  // namespace zav::padmap::win32
