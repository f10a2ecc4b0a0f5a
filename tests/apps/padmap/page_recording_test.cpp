#include "page_recording.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zav::padmap {
namespace {

// A recording the disk could not hold says so when it stops, rather than
// passing for a whole one.
TEST(PageRecordingTest, AFileThatCannotBeWrittenIsReportedAtTheStop) {
    RecordingFile full(std::fopen("/dev/full", "w"));
    if (!full) GTEST_SKIP() << "no /dev/full here";
    const Clock::time_point start = Clock::now();
    PageRecording recording(start);
    recording.Start({std::move(full), "/dev/full"}, start);
    EXPECT_EQ(recording.Path(), "/dev/full");
    recording.Add({1000, InputType::Key, 17, kPressed, 0});
    recording.Frame(start + std::chrono::milliseconds(4), Xbox360InputState{});
    const auto result = recording.Stop(start + std::chrono::milliseconds(8));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, "/dev/full");
    EXPECT_EQ(result->events, 1u);
    EXPECT_EQ(result->trace.size(), 1u);
    EXPECT_NE(result->error.find("cannot write /dev/full"), std::string::npos) << result->error;
    EXPECT_FALSE(recording.Active());
    EXPECT_EQ(recording.Stop(start), nullptr);
}

}  // namespace
}  // namespace zav::padmap
