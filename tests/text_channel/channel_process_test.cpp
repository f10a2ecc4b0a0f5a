// The channel between two real processes: this test and channel_peer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "text_channel/shared_text_channel.h"
#include "text_channel/shared_text_channel_testing.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/peer_process.h"

namespace SharedTextChannel {
namespace {

using Clock = std::chrono::steady_clock;
// Bounds the alternating loop at the end of this file, so a stalled exchange ends in unmet counts
// and not in an endless test.
constexpr auto kDeadline = std::chrono::seconds(20);
const std::string kLine = "1000,0,0,10,-10";

class ChannelProcessTest : public ChannelFixture {
protected:
    // The region name goes in second place, where the peer expects it: {"write", kLine} is started
    // as "write", name_, kLine. The list must hold at least the mode, since front() is taken
    // unchecked.
    PeerProcess StartPeer(const std::vector<std::string>& arguments) {
        std::vector<std::string> withRegion{arguments.front(), name_};
        withRegion.insert(withRegion.end(), arguments.begin() + 1, arguments.end());
        return PeerProcess(SiblingProgram("channel_peer"), withRegion);
    }
};

TEST_F(ChannelProcessTest, ReaderFirstThenWriterProcess) {
    // Here -1 means that no writer is attached yet, not that the reader is unusable: the read
    // below succeeds without opening it again.
    EXPECT_EQ(OpenReader(), -1);
    PeerProcess writer = StartPeer({"write", kLine});
    ASSERT_TRUE(writer.Started());
    // The peer prints "open" only after its store has succeeded, so the read that follows can't
    // come too early.
    ASSERT_EQ(writer.ReadLine(), "open");

    EXPECT_EQ(Read(), kLine);

    writer.CloseInput();
    // The peer closes its writer once its input ends, and waiting for its exit makes sure this has
    // happened before the refused read is checked.
    EXPECT_EQ(writer.Wait(), 0);
    char destination[1024] = "kept";
    EXPECT_EQ(ReadText(destination), -1);
    EXPECT_STREQ(destination, "kept");
}

TEST_F(ChannelProcessTest, WriterProcessFirstThenReader) {
    PeerProcess writer = StartPeer({"write", kLine});
    ASSERT_TRUE(writer.Started());
    ASSERT_EQ(writer.ReadLine(), "open");

    EXPECT_EQ(OpenReader(), 0);
    EXPECT_EQ(Read(), kLine);
}

TEST_F(ChannelProcessTest, ReaderProcessReceivesTextOfALaterWriter) {
    PeerProcess reader = StartPeer({"read"});
    ASSERT_TRUE(reader.Started());
    // Waiting for this status fixes the order: the other process has tried to open before any
    // writer exists here.
    ASSERT_EQ(reader.ReadLine(), "-1");

    ASSERT_EQ(OpenWriter(), 0);
    ASSERT_EQ(WriteText(kLine.c_str()), 0);

    EXPECT_EQ(reader.ReadLine(), kLine);
    EXPECT_EQ(reader.Wait(), 0);
}

TEST_F(ChannelProcessTest, KilledWriterLeavesItsTextToAReaderThatHoldsOn) {
    ASSERT_EQ(OpenReader(), -1);
    PeerProcess writer = StartPeer({"write", kLine});
    ASSERT_TRUE(writer.Started());
    ASSERT_EQ(writer.ReadLine(), "open");

    // A kill skips CloseWriter, so the ready flag stays set. The reader opened above keeps the
    // region, and the text in it, alive.
    writer.Kill();
    writer.Wait();

    EXPECT_EQ(IsWriterReady(), 0) << "a writer that never closed leaves readyFlag set";
    EXPECT_EQ(Read(), kLine);
}

TEST_F(ChannelProcessTest, RegionIsFreshAfterItsOnlyHolderWasKilled) {
    PeerProcess writer = StartPeer({"write", kLine});
    ASSERT_TRUE(writer.Started());
    ASSERT_EQ(writer.ReadLine(), "open");
    writer.Kill();
    writer.Wait();

    // No reader was open during the kill, so nothing kept the region: neither the set flag nor the
    // text is found again.
    EXPECT_EQ(OpenReader(), -1);
    ASSERT_EQ(OpenWriter(), 0);
    EXPECT_EQ(Read(), "");
}

// A writer descheduled in the middle of a store keeps busyFlag set past the
// whole wait, and that read takes the text as it stands; every other read
// must be one text or the other. The writer alternates until the reader has
// seen each text often enough, however slowly either of them runs.
TEST_F(ChannelProcessTest, ReaderNeverSeesAMixOfTwoTexts) {
    constexpr int kSightings = 200;
    const std::string first = "1000,11,11,11,11";
    const std::string second = "1000,-2,-2,-85,85";
    ASSERT_EQ(OpenReader(), -1);
    PeerProcess writer = StartPeer({"alternate", first, second});
    ASSERT_TRUE(writer.Started());
    ASSERT_EQ(writer.ReadLine(), "open");

    int firstSeen = 0;
    int secondSeen = 0;
    const auto deadline = Clock::now() + kDeadline;
    // "<-1>" is what Read gives for a refused read. It appears once the peer has closed its
    // writer, and is the normal way out of this loop.
    for (std::string text = Read(); text != "<-1>" && Clock::now() < deadline; text = Read()) {
        if (text == first) {
            ++firstSeen;
        } else if (text == second) {
            ++secondSeen;
        } else if (Testing::LastBusyTests() < kBusyTests) {
            FAIL() << "mixed copy: " << text;
        }
        if (firstSeen >= kSightings && secondSeen >= kSightings) {
            // The loop goes on until the writer has gone, so this can run on several passes and
            // once more below; CloseInput has to bear repeated calls.
            writer.CloseInput();
        }
    }
    writer.CloseInput();
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_GE(firstSeen, kSightings);
    EXPECT_GE(secondSeen, kSightings);
}

}  // namespace
}  // namespace SharedTextChannel
