/*
 * Passes snapshots from the loop to the page's threads and requests back, each way under its own
 * mutex. The loop only tries these two locks: a busy one costs it a publish or leaves requests for
 * its next call.
 */
#include "live_board.h"

#include <utility>

namespace zav::padmap {

void ApplySettingChange(MouseStick& mouse, const SettingChange& change) {
    if (change.setting) {
        SetSetting(mouse, *change.setting, change.value);
    } else {
        mouse.invertY = change.invertY;
    }
}

void LiveBoard::Publish(LiveSnapshot snapshot) {
    std::unique_lock lock(snapshotMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // Counted from the stored copy, so a skipped publish leaves no gap.
    snapshot.sequence = snapshot_.sequence + 1;
    snapshot_ = std::move(snapshot);
    lock.unlock();
    published_.notify_all();
}

std::vector<PageRequest> LiveBoard::TakeRequests() {
    std::unique_lock lock(changesMutex_, std::try_to_lock);
    if (!lock.owns_lock() || requests_.empty()) return {};
    return std::exchange(requests_, {});
}

LiveSnapshot LiveBoard::Latest() const {
    const std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

std::uint64_t LiveBoard::Post(PageRequest request) {
    const std::lock_guard lock(changesMutex_);
    requests_.push_back(std::move(request));
    return ++posted_;
}

bool LiveBoard::WaitApplied(std::chrono::milliseconds timeout) {
    std::uint64_t wanted = 0;
    {
        const std::lock_guard lock(changesMutex_);
        // The target is fixed on entry: with 3 posted it waits for changesTaken to reach 3, and
        // later posts do not prolong it. The two locks are not held together.
        wanted = posted_;
    }
    std::unique_lock lock(snapshotMutex_);
    return published_.wait_for(lock, timeout, [&] { return snapshot_.changesTaken >= wanted; });
}

void LiveBoard::SetLastRecording(std::shared_ptr<const RecordingResult> recording) {
    const std::lock_guard lock(recordingMutex_);
    lastRecording_ = std::move(recording);
}

std::shared_ptr<const RecordingResult> LiveBoard::LastRecording() const {
    const std::lock_guard lock(recordingMutex_);
    return lastRecording_;
}

}  // namespace zav::padmap
