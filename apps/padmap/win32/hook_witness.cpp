/*
 * Pairs hook events with Raw Input reports in either order: an arrival cancels the oldest waiting
 * entry with its code on the other side, or else waits itself until Unseen drops it for age.
 */
#include "win32/hook_witness.h"

#include <algorithm>

namespace zav::padmap::win32 {

bool Witnessed(std::uint16_t virtualKey) {
    return virtualKey != 0 && virtualKey < kFakeVirtualKey && virtualKey != kVirtualKeyPacket;
}

void HookWitness::Hooked(std::uint16_t code, Clock::time_point now) {
    // Only the code is compared, not press or release; each event cancels one report.
    const auto report =
        std::find_if(reported_.begin(), reported_.end(), [code](const RawReport& entry) { return entry.code == code; });
    if (report != reported_.end()) {
        reported_.erase(report);
    } else {
        hooked_.push_back({code, now});
    }
}

void HookWitness::Reported(const RawReport& report) {
    const auto hooked = std::find_if(hooked_.begin(), hooked_.end(),
                                     [&](const HookEvent& event) { return event.code == report.code; });
    if (hooked != hooked_.end()) {
        hooked_.erase(hooked);
    } else {
        reported_.push_back(report);
    }
}

std::vector<RawReport> HookWitness::Unseen(Clock::time_point now) {
    while (!hooked_.empty() && now - hooked_.front().at >= kHookMatchTime) hooked_.pop_front();
    std::vector<RawReport> unseen;
    // Relies on reports queued in time order: the loop stops at the first younger one, so 100 ms
    // is returned and 99 ms waits.
    while (!reported_.empty() && now - reported_.front().at >= kHookMatchTime) {
        unseen.push_back(reported_.front());
        reported_.pop_front();
    }
    return unseen;
}

void HookWitness::Clear() {
    hooked_.clear();
    reported_.clear();
}

}  // namespace zav::padmap::win32
