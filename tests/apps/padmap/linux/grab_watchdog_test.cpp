// The watchdog that lets go of held devices when the loop stays away: it
// must act once the loop is away past the limit, and never while the loop
// waits for events however long, nor on devices already let go.
#include "linux/grab_watchdog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zav::padmap {
namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 20ms;

class Releases {
public:
    GrabWatchdog::Release Callback() {
        return [this](int fd) {
            {
                std::lock_guard lock(mutex_);
                fds_.push_back(fd);
            }
            changed_.notify_all();
        };
    }
    bool AwaitAny() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return !fds_.empty(); });
    }
    std::vector<int> Fds() {
        std::lock_guard lock(mutex_);
        return fds_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> fds_;
};

TEST(GrabWatchdog, LetsGoOfWhatIsHeldWhenTheLoopStaysAway) {
    Releases releases;
    GrabWatchdog watchdog(kLimit, releases.Callback());
    watchdog.Held(7);
    watchdog.Held(8);
    watchdog.Held(9);
    watchdog.Released(8);
    EXPECT_TRUE(watchdog.Serving().empty());
    watchdog.Away();
    ASSERT_TRUE(releases.AwaitAny());
    std::this_thread::sleep_for(5 * kLimit);
    EXPECT_EQ(releases.Fds(), (std::vector<int>{7, 9}));
    EXPECT_EQ(watchdog.Serving(), (std::vector<int>{7, 9})) << "the loop hears that they were let go";
    EXPECT_TRUE(watchdog.Serving().empty()) << "once";
}

TEST(GrabWatchdog, LeavesThemWhileTheLoopServesOrComesBackInTime) {
    Releases releases;
    GrabWatchdog watchdog(kLimit, releases.Callback());
    watchdog.Held(7);
    // Waiting for events, however long.
    watchdog.Serving();
    std::this_thread::sleep_for(5 * kLimit);
    // Away, but back well within the limit each time.
    for (int i = 0; i < 20; ++i) {
        watchdog.Away();
        EXPECT_TRUE(watchdog.Serving().empty());
    }
    std::this_thread::sleep_for(5 * kLimit);
    EXPECT_TRUE(releases.Fds().empty());
}

// The loop may take a device again while still away (the grab key twice in
// one batch, a profile finding it): that one is held, not let go.
TEST(GrabWatchdog, DoesNotCountADeviceHeldAgainWhileAwayAsLetGo) {
    Releases releases;
    GrabWatchdog watchdog(kLimit, releases.Callback());
    watchdog.Held(7);
    watchdog.Held(9);
    watchdog.Away();
    ASSERT_TRUE(releases.AwaitAny());
    // Waits for the watchdog to finish letting go: it does so under its lock.
    watchdog.Held(9);
    EXPECT_EQ(releases.Fds(), (std::vector<int>{7, 9}));
    EXPECT_EQ(watchdog.Serving(), std::vector<int>{7});
}

}  // namespace
}  // namespace zav::padmap
