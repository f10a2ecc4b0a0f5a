/*
 * A thread of its own lets go of the held descriptors once the loop has been away for the limit.
 * Away starts the count, Serving stops it and hands back what was let go; Held and Released keep
 * the list current. One mutex guards all of this state.
 */
#include "linux/grab_watchdog.h"

#include <linux/input.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <utility>

namespace zav::padmap {

GrabWatchdog::GrabWatchdog(std::chrono::milliseconds limit, Release release)
    : limit_(limit), release_(std::move(release)) {
    if (!release_) release_ = [](int fd) { ioctl(fd, EVIOCGRAB, 0); };
    thread_ = std::thread([this] { Run(); });
}

GrabWatchdog::~GrabWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Notified after the lock is released; join then waits for Run to see stopping_.
    wake_.notify_all();
    thread_.join();
}

std::vector<int> GrabWatchdog::Serving() {
    std::lock_guard lock(mutex_);
    away_ = false;
    return std::exchange(letGo_, {});
}

void GrabWatchdog::Away() {
    {
        std::lock_guard lock(mutex_);
        away_ = true;
        awaySince_ = Clock::now();
    }
    wake_.notify_all();
}

void GrabWatchdog::Held(int fd) {
    std::lock_guard lock(mutex_);
    held_.push_back(fd);
    // Taken again while still away, so Serving must not report it as lost.
    letGo_.erase(std::remove(letGo_.begin(), letGo_.end(), fd), letGo_.end());
}

void GrabWatchdog::Released(int fd) {
    std::lock_guard lock(mutex_);
    held_.erase(std::remove(held_.begin(), held_.end(), fd), held_.end());
}

void GrabWatchdog::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!away_ || held_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const Clock::time_point deadline = awaySince_ + limit_;
        if (Clock::now() < deadline) {
            // Each wake-up checks everything again, as the loop may have returned or left anew
            // meanwhile.
            wake_.wait_until(lock, deadline);
            continue;
        }
        // Under the lock: the loop cannot close a device meanwhile.
        for (const int fd : held_) release_(fd);
        letGo_.insert(letGo_.end(), held_.begin(), held_.end());
        held_.clear();
    }
}

}  // namespace zav::padmap
