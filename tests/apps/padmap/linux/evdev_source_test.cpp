// The evdev backend's wait, on a directory without devices: the loop sends
// the period's frame when it returns, so it must end at its deadline. The
// devices themselves are driven in the QEMU guest.
#include "linux/evdev_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zav::padmap {
namespace {

using std::chrono::microseconds;

constexpr int kTries = 50;
constexpr microseconds kSlack{400};

class EvdevSourceWait : public ::testing::TestWithParam<microseconds> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zav-evdev.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::string directory_;
};

// Never early (the loop would spin until its deadline), and not rounded up to
// a whole millisecond (the frame would go late): the best of a few waits, so
// that a busy machine does not fail it.
TEST_P(EvdevSourceWait, EndsAtItsDeadline) {
    EvdevSource source(DeviceChoice{}, Clock::now(), [](const std::string&) {}, directory_);
    const microseconds wait = GetParam();
    Clock::duration best = Clock::duration::max();
    for (int i = 0; i < kTries && best >= wait + kSlack; ++i) {
        std::vector<InputEvent> events;
        const Clock::time_point before = Clock::now();
        EXPECT_TRUE(source.Wait(before + wait, events));
        const Clock::duration took = Clock::now() - before;
        EXPECT_GE(took, wait);
        EXPECT_TRUE(events.empty());
        best = std::min(best, took);
    }
    EXPECT_LT(best, wait + kSlack) << "the wait ended " << std::chrono::duration_cast<microseconds>(best).count()
                                   << " us after it began";
}

INSTANTIATE_TEST_SUITE_P(Waits, EvdevSourceWait, ::testing::Values(microseconds(100), microseconds(1500)));

// A node that cannot be opened and has no name in sysfs (a link to itself
// here): said once, without an empty name in parentheses.
TEST_F(EvdevSourceWait, SaysWhichNodeItCannotOpen) {
    const std::string node = directory_ + "/event-unopenable";
    ASSERT_EQ(symlink(node.c_str(), node.c_str()), 0);
    std::vector<std::string> said;
    EvdevSource source(DeviceChoice{}, Clock::now(), [&](const std::string& text) { said.push_back(text); },
                       directory_);
    std::vector<InputEvent> events;
    source.Wait(Clock::now(), events);
    const std::vector<std::string> expected = {
        "cannot open " + node + ": " + std::strerror(ELOOP),
        "no input device matches the profile's [devices] yet; waiting for one to be plugged in"};
    EXPECT_EQ(said, expected);
}

}  // namespace
}  // namespace zav::padmap
