// The evdev backend's wait, on a directory without devices: the loop sends
// the period's frame when it returns, so it must end at its deadline; and a
// node refused when it appears (before udev has set its permissions). The
// devices themselves are driven in the QEMU guest.
#include "linux/evdev_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// Waits on the source for a while, gathering its messages.
void WaitFor(EvdevSource& source, std::chrono::milliseconds duration) {
    const Clock::time_point end = Clock::now() + duration;
    std::vector<InputEvent> events;
    while (Clock::now() < end) source.Wait(std::min(end, Clock::now() + std::chrono::milliseconds(4)), events);
}

// Nodes made unreadable (as udev's are for a moment), by a user the mode
// binds: root reads any file, so the test drops to nobody in a child.
int RefusedNodes(const std::string& directory) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    std::vector<std::string> messages;
    EvdevSource source(DeviceChoice{}, Clock::now(), [&](const std::string& text) { messages.push_back(text); },
                       directory);
    messages.clear();
    // Readable 200 ms after it appears: opened without a word (a plain
    // file, so then dropped as no device).
    const std::string late = directory + "/event7";
    if (::close(::open(late.c_str(), O_CREAT | O_WRONLY, 0)) != 0) return 11;
    WaitFor(source, std::chrono::milliseconds(200));
    if (::chmod(late.c_str(), 0644) != 0) return 12;
    WaitFor(source, std::chrono::milliseconds(100));
    if (!messages.empty()) {
        std::fprintf(stderr, "said: %s\n", messages.front().c_str());
        return 13;
    }
    // Never readable: explained once, after a second.
    const std::string never = directory + "/event8";
    if (::close(::open(never.c_str(), O_CREAT | O_WRONLY, 0)) != 0) return 14;
    WaitFor(source, std::chrono::milliseconds(600));
    if (!messages.empty()) return 15;
    WaitFor(source, std::chrono::milliseconds(900));
    if (messages.size() != 1 || messages[0].rfind("cannot open " + never, 0) != 0 ||
        messages[0].find("Permission denied; input devices are readable by the 'input' group") == std::string::npos) {
        for (const std::string& text : messages) std::fprintf(stderr, "said: %s\n", text.c_str());
        return 16;
    }
    return 0;
}

TEST(EvdevSourceRefusedNode, IsRetriedForASecondBeforeThePermissionMessage) {
    char pattern[] = "/tmp/zav-evdev.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
    EXPECT_EXIT(std::exit(RefusedNodes(directory)), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(directory);
}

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
