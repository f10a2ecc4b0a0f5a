// Both endpoints against trackers that unlink, replace or shrink the object
// and then start again on a new one, as trackers written with everyday tools
// do. The trackers here reach the object through open() and mmap() alone.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "text_channel/shared_text_channel.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/manual_clock.h"

namespace SharedTextChannel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(5);

// A tracker that opens or creates the object, sizes it when it is smaller,
// and keeps the flag order.
class RawTracker {
public:
    explicit RawTracker(const std::string& path) {
        descriptor_ = open(path.c_str(), O_RDWR | O_CREAT, 0600);
        struct stat status {};
        if (descriptor_ >= 0 && fstat(descriptor_, &status) == 0 && status.st_size < kRegionSize) {
            ftruncate(descriptor_, kRegionSize);
        }
        void* view = mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor_, 0);
        region_ = view == MAP_FAILED ? nullptr : static_cast<volatile char*>(view);
        if (region_ != nullptr) {
            region_[0] = 1;
        }
    }
    ~RawTracker() { Leave(); }
    RawTracker(const RawTracker&) = delete;
    RawTracker& operator=(const RawTracker&) = delete;

    bool Attached() const { return region_ != nullptr; }

    void Store(const std::string& text) {
        region_[1] = 1;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            region_[kTextOffset + i] = text.c_str()[i];
        }
        region_[1] = 0;
    }

    // Cuts the object to nothing under every view of it, this one's too.
    void Truncate() { ftruncate(descriptor_, 0); }
    void SizeAgain() { ftruncate(descriptor_, kRegionSize); }

    void Leave() {
        if (region_ != nullptr) {
            struct stat status {};
            if (fstat(descriptor_, &status) == 0 && status.st_size >= kRegionSize) {
                region_[0] = 0;
            }
            Abandon();
        }
    }

    // Leaves as a killed process does: readyFlag stays set.
    void Abandon() {
        if (region_ != nullptr) {
            munmap(const_cast<char*>(region_), kRegionSize);
            close(descriptor_);
            region_ = nullptr;
        }
    }

private:
    int descriptor_ = -1;
    volatile char* region_ = nullptr;
};

class FollowNameTest : public ChannelFixture {
protected:
    std::string Path() const { return "/dev/shm/" + name_; }

    // Reads into one buffer until it holds `expected`; every read that
    // refuses must leave the buffer as it was.
    ::testing::AssertionResult ReadsInTime(const std::string& expected) {
        const auto deadline = Clock::now() + kDeadline;
        while (Clock::now() < deadline) {
            const std::string before = buffer_;
            if (ReadText(buffer_) != 0 && before != buffer_) {
                return ::testing::AssertionFailure() << "a refused read changed the buffer to " << buffer_;
            }
            if (expected == buffer_) {
                return ::testing::AssertionSuccess();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ::testing::AssertionFailure() << "still " << buffer_ << " instead of " << expected;
    }

    char buffer_[1024] = {};
};

// What the first tracker does to the object on its way out.
struct LeavingCase {
    const char* name;
    bool clearsReady;
    void (*leave)(RawTracker& tracker, const std::string& path);
};

void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.name; }

void PutAnotherObjectInItsPlace(const std::string& path) {
    const int other = open((path + ".new").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ftruncate(other, kRegionSize);
    close(other);
    rename((path + ".new").c_str(), path.c_str());
}

const LeavingCase kLeavingCases[] = {
    // Python's resource tracker, also for a process that only attached.
    {"UnlinksTheName", true,
     [](RawTracker& tracker, const std::string& path) {
         tracker.Leave();
         unlink(path.c_str());
     }},
    {"LeavesAnotherObjectInItsPlace", true,
     [](RawTracker& tracker, const std::string& path) {
         tracker.Leave();
         PutAnotherObjectInItsPlace(path);
     }},
    {"TruncatesTheObject", true,
     [](RawTracker& tracker, const std::string& path) {
         tracker.Leave();
         truncate(path.c_str(), 0);
     }},
    // A Python tracker killed with SIGKILL: readyFlag stays set on an object
    // that its resource tracker then takes the name from.
    {"KilledAndTheNameUnlinked", false,
     [](RawTracker& tracker, const std::string& path) {
         tracker.Abandon();
         unlink(path.c_str());
     }},
    {"KilledAndAnotherObjectInItsPlace", false,
     [](RawTracker& tracker, const std::string& path) {
         tracker.Abandon();
         PutAnotherObjectInItsPlace(path);
     }},
};

class ReaderFollowsTest : public FollowNameTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(ReaderFollowsTest, NextTrackersLinesArriveAndTheLastLineStaysMeanwhile) {
    ASSERT_EQ(OpenReader(), -1);
    {
        RawTracker first(Path());
        ASSERT_TRUE(first.Attached());
        first.Store("1000,0,0,1,1");
        ASSERT_TRUE(ReadsInTime("1000,0,0,1,1"));
        GetParam().leave(first, Path());
    }
    const std::int32_t status = ReadText(buffer_);
    if (GetParam().clearsReady) {
        EXPECT_EQ(status, -1);
    }
    EXPECT_STREQ(buffer_, "1000,0,0,1,1");

    RawTracker second(Path());
    ASSERT_TRUE(second.Attached());
    second.Store("1000,0,0,2,2");
    EXPECT_TRUE(ReadsInTime("1000,0,0,2,2"));
}

INSTANTIATE_TEST_SUITE_P(Trackers, ReaderFollowsTest, ::testing::ValuesIn(kLeavingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A tracker that is alive keeps the reader when its name goes: it is the one
// whose lines are to be sent.
TEST_F(FollowNameTest, ReaderStaysWithALiveTrackerWhoseNameWasRemoved) {
    manual_clock::Use();
    RawTracker tracker(Path());
    ASSERT_TRUE(tracker.Attached());
    ASSERT_EQ(OpenReader(), 0);
    tracker.Store("1000,0,0,1,1");
    ASSERT_EQ(ReadText(buffer_), 0);

    unlink(Path().c_str());
    manual_clock::now += std::chrono::milliseconds(100);
    EXPECT_EQ(ReadText(buffer_), 0) << "the reader left the live tracker at its look at the name";
    tracker.Store("1000,0,0,2,2");
    EXPECT_EQ(ReadText(buffer_), 0);
    EXPECT_STREQ(buffer_, "1000,0,0,2,2");
}

// A tracker that empties the object as a reset while attached: the read that
// meets the lost pages refuses, and the tracker's next line arrives.
TEST_F(FollowNameTest, ReaderOutlivesATruncationUnderAnAttachedTracker) {
    RawTracker tracker(Path());
    ASSERT_TRUE(tracker.Attached());
    ASSERT_EQ(OpenReader(), 0);
    tracker.Store("1000,0,0,1,1");
    ASSERT_TRUE(ReadsInTime("1000,0,0,1,1"));

    tracker.Truncate();
    EXPECT_EQ(ReadText(buffer_), -1);
    EXPECT_STREQ(buffer_, "1000,0,0,1,1");

    tracker.SizeAgain();
    RawTracker again(Path());
    again.Store("1000,0,0,3,3");
    EXPECT_TRUE(ReadsInTime("1000,0,0,3,3"));
}

// A tracker that empties the object again and again under reads of its
// longest line. A read that meets the lost pages in the middle of its copy
// has copied part of the line and then zeros; that must never reach the
// caller's buffer, which keeps the whole line.
TEST_F(FollowNameTest, ACutTextNeverBecomesTheKeptLine) {
    constexpr int kCuts = 200;
    const std::string line = "1000,0,0,10,-10," + std::string(kMaxTextLength - 16, '7');
    // Every read looks at the name, so that a lost view is left at once.
    manual_clock::Use(std::chrono::milliseconds(100));
    const int descriptor = open(Path().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, kRegionSize), 0);
    ASSERT_EQ(OpenReader(), -1);

    std::atomic<int> cuts{0};
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    // Through write() rather than a mapping, which the cuts would take away.
    auto put = [descriptor](std::uint32_t offset, const char* bytes, std::size_t length) {
        return pwrite(descriptor, bytes, length, offset) == static_cast<ssize_t>(length);
    };
    auto storeAndCut = [&](int cut) {
        // The reader's next open sizes the emptied object again; only the
        // tracker ever shrinks it, so these writes never grow it.
        const auto deadline = Clock::now() + kDeadline;
        struct stat status {};
        while (fstat(descriptor, &status) == 0 && status.st_size != kRegionSize) {
            if (stop || Clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        const char one = 1;
        const char zero = 0;
        if (!put(1, &one, 1) || !put(kTextOffset, line.c_str(), line.size() + 1) || !put(1, &zero, 1) ||
            !put(0, &one, 1)) {
            return false;
        }
        // Cut at a different moment of the reads each time; every tenth
        // text only once the reader took one, so that whole texts are read
        // too however slow the reader runs.
        if (cut % 10 == 0) {
            const int before = taken;
            while (taken == before && !stop && Clock::now() < deadline) {
                std::this_thread::yield();
            }
        }
        const auto cutAt = Clock::now() + std::chrono::microseconds(cut % 20);
        while (Clock::now() < cutAt) {
        }
        return ftruncate(descriptor, 0) == 0;
    };
    std::thread tracker([&] {
        while (!stop && cuts < kCuts && storeAndCut(cuts)) {
            ++cuts;
        }
        stop = true;
    });

    std::strcpy(buffer_, "kept");
    auto sound = [&] { return line == buffer_ || (taken == 0 && std::strcmp(buffer_, "kept") == 0); };
    while (!stop && sound()) {
        taken += ReadText(buffer_) == 0;
    }
    stop = true;
    tracker.join();
    close(descriptor);
    EXPECT_TRUE(sound()) << "kept: " << buffer_;
    EXPECT_EQ(cuts, kCuts);
    EXPECT_GT(taken, 0);
}

// The writer, too, follows the name when a tracker removed or shrank the
// object under it: a reader that opens the name finds it attached.
class WriterFollowsTest : public FollowNameTest, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(WriterFollowsTest, ReaderOfTheNameSeesTheWriterAgain) {
    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(WriteText("1000,0,0,1,1"), 0);
    {
        RawTracker other(Path());
        ASSERT_TRUE(other.Attached());
        GetParam().leave(other, Path());
    }
    const auto deadline = Clock::now() + kDeadline;
    bool seen = false;
    while (!seen && Clock::now() < deadline) {
        ASSERT_EQ(WriteText("1000,0,0,2,2"), 0);
        seen = OpenReader() == 0 && Read() == "1000,0,0,2,2";
        CloseReader();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(Trackers, WriterFollowsTest, ::testing::ValuesIn(kLeavingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace SharedTextChannel
