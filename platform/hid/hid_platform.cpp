/*
 * Picks the HID backend callers get: the system's own, or the one a live scope has set.
 */
#include "platform/hid/hid_platform.h"

namespace zav::platform {

HidPlatform& DefaultHidPlatform();  // the operating system's backend

namespace {
HidPlatform* replacement = nullptr;
}

HidPlatform& Hid() { return replacement != nullptr ? *replacement : DefaultHidPlatform(); }

ScopedHidPlatform::ScopedHidPlatform(HidPlatform& platform) : previous_(replacement) {
    replacement = &platform;
}

// Nested scopes must end in reverse order, since each puts back the pointer it found.
ScopedHidPlatform::~ScopedHidPlatform() { replacement = previous_; }

}  // namespace zav::platform
