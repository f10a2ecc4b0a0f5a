// The system calls of ReadText, counted under seccomp: a count, not a timing.
// padbridge calls it on every pass of its busy loop, so a read makes none but
// the looks at the region's name, and those come once every 100 ms, with a
// writer attached or not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "tests/support/channel_fixture.h"
#include "tests/support/manual_clock.h"
#include "tests/support/system_call_count.h"
#include "text_channel/shared_text_channel.h"

namespace SharedTextChannel {
namespace {

using std::chrono::milliseconds;

char destination[kMaxTextLength + 1];

void ReadOnce() { ReadText(destination); }

struct ReaderCase {
    const char* name;
    bool writerAttached;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReadSystemCallsTest : public ChannelFixture, public ::testing::WithParamInterface<ReaderCase> {
protected:
    void SetUp() override {
        ChannelFixture::SetUp();
        manual_clock::Use();
        if (GetParam().writerAttached) {
            ASSERT_EQ(OpenWriter(), 0);
            ASSERT_EQ(WriteText("1000,0,0,10,-10"), 0);
        }
        OpenReader();
    }

    // The system calls of `reads` reads in a child process, with the clock
    // moving `step` at each read (and at the one read before the count).
    static std::int64_t Count(milliseconds step, std::int64_t reads) {
        manual_clock::step = step;
        const std::int64_t made = CountSystemCalls(ReadOnce, reads);
        manual_clock::step = {};
        return made;
    }
};

TEST_P(ReadSystemCallsTest, NoneBetweenTwoLooksAtTheName) {
    const std::int64_t made = Count(milliseconds(0), 10000);
    if (made < 0) {
        GTEST_SKIP() << "cannot count system calls here";
    }
    EXPECT_EQ(made, 0);
}

TEST_P(ReadSystemCallsTest, OneLookAtTheNameEveryHundredMilliseconds) {
    // Ten looks either way: one at every read, or one at every tenth.
    const std::int64_t lookingEveryRead = Count(milliseconds(100), 10);
    const std::int64_t lookingEveryTenth = Count(milliseconds(10), 100);
    if (lookingEveryRead < 0 || lookingEveryTenth < 0) {
        GTEST_SKIP() << "cannot count system calls here";
    }
    EXPECT_GT(lookingEveryRead, 0) << "no look at the name";
    EXPECT_EQ(lookingEveryTenth, lookingEveryRead);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadSystemCallsTest,
                         ::testing::Values(ReaderCase{"WriterAttached", true}, ReaderCase{"NoWriter", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace SharedTextChannel
