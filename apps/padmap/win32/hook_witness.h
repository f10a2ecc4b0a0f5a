// Whether the low-level hooks still run. Windows removes a hook that answers
// too slowly and says nothing; what a hook keeps from the desktop never
// reaches Raw Input, so Raw Input reports, of held keys and buttons, only
// what a hook passed on first. Each Raw Input report of a key or button is
// matched with a hook's event for the same key (by evdev code: scan codes,
// unlike virtual keys, read the same on both sides, Num Lock or not); a
// report left without one for kHookMatchTime went by no hook. (Wine reports kept mouse buttons too,
// and sometimes before the hook's event: both match either way.)
// Plain data for the loop's thread, which sees both the hooks' events and
// Raw Input's.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "input_source.h"
#include "win32/input_translation.h"

namespace zav::padmap::win32 {

constexpr std::chrono::milliseconds kHookMatchTime{100};

// Whether a key event tells anything about the hooks: not the second half of
// an escaped sequence (Pause, Print Screen's faked shifts), which no hook
// sees, nor typed text (VK_PACKET), which padmap leaves alone, nor a key
// without a virtual key (wine's injected scan codes).
bool Witnessed(std::uint16_t virtualKey);

// A Raw Input report of a key (isKey) or one button's change.
struct RawReport {
    std::uint16_t code = 0;  // evdev's
    Clock::time_point at;
    bool isKey = true;
    RawKey rawKey;
    RawMouse mouse;
};

class HookWitness {
public:
    // A hook took this key's or button's event (kept or passed on); seen by
    // the loop at now.
    void Hooked(std::uint16_t code, Clock::time_point now);
    // Raw Input reports one.
    void Reported(const RawReport& report);
    // The reports no hook's event matched within kHookMatchTime, forgotten
    // here; hooks' events unmatched as long are forgotten too (what a hook
    // kept, Windows does not report).
    std::vector<RawReport> Unseen(Clock::time_point now);
    void Clear();

private:
    struct HookEvent {
        std::uint16_t code;
        Clock::time_point at;
    };
    std::deque<HookEvent> hooked_;
    std::deque<RawReport> reported_;
};

}  // namespace zav::padmap::win32
