// Several adapters on one machine: each program takes the first adapter
// nobody holds, and its frames reach that adapter alone. Against real
// virtual adapter processes, with this process and zavping as the programs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/hid/hid_device.h"
#include "tests/robustness/virtual_adapter_process.h"
#include "tests/support/export_sends.h"
#include "zavcore.h"

namespace zav {
namespace {

using testing::Pressed;
using testing::RunProgram;
using testing::VirtualAdapterProcess;

constexpr const char* kVirtualAdapter = ZAV_VIRTUAL_ADAPTER_PROGRAM;
constexpr const char* kZavping = ZAVPING_PROGRAM;
// An adapter writes a frame's line once it has answered it; room for a
// loaded machine.
constexpr auto kLineLimit = std::chrono::seconds(5);

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The file's lines once it has `count` of them (or more, or the time is up).
std::vector<std::string> LinesOnce(const std::string& file, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kLineLimit;
    std::vector<std::string> lines = Lines(file);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = Lines(file);
    }
    return lines;
}

class SeveralAdapters : public ::testing::Test {
protected:
    void TearDown() override { ZAVDisconnect(); }

    testing::PrivateRuntimeDirectory runtime_;
    const std::string framesA_ = runtime_.Path() + "/frames-a";
    const std::string framesB_ = runtime_.Path() + "/frames-b";
};

TEST_F(SeveralAdapters, EachProgramTakesTheFirstAdapterNobodyHolds) {
    // Started in the other order: adapters are tried by name, not by age.
    VirtualAdapterProcess b(kVirtualAdapter, {"--name", "b", "--frames-out", framesB_});
    VirtualAdapterProcess a(kVirtualAdapter, {"--name", "a", "--frames-out", framesA_});
    ASSERT_TRUE(a.Listening() && b.Listening());

    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    const Xbox360InputState ours = Pressed(5);
    ASSERT_EQ(ZAVSendXbox360Input(&ours), STATUS_OK);
    const std::vector<std::string> firstOnA = LinesOnce(framesA_, 1);
    ASSERT_EQ(firstOnA.size(), 1u) << "this program's frame did not reach a";

    const testing::ProgramResult second = RunProgram({kZavping, "-n", "7"});
    ASSERT_EQ(second.exitStatus, 0) << "a second program finds b free: " << second.output;
    EXPECT_EQ(LinesOnce(framesB_, 7).size(), 7u) << "the second program's frames reach b";
    EXPECT_EQ(Lines(framesA_), firstOnA) << "and none of them a";

    // b held too, by a second device of this process: nothing is left.
    HidDevice holdsB;
    ASSERT_EQ(holdsB.Open(32), HID_OK);
    const testing::ProgramResult third = RunProgram({kZavping, "-n", "1"});
    EXPECT_EQ(third.exitStatus, 1) << third.output;
    EXPECT_NE(third.output.find("connect failed: 401"), std::string::npos) << third.output;
    HidDevice nothingLeft;
    EXPECT_EQ(nothingLeft.Open(32), HID_NOT_FOUND);

    // Let go, a is the first free one again.
    ZAVDisconnect();
    const testing::ProgramResult after = RunProgram({kZavping, "-n", "3"});
    ASSERT_EQ(after.exitStatus, 0) << after.output;
    EXPECT_EQ(LinesOnce(framesA_, 4).size(), 4u) << "the program after the let-go reaches a";
    EXPECT_EQ(Lines(framesB_).size(), 7u) << "and nothing reaches b, still held";
    EXPECT_EQ(holdsB.Close(), HID_OK);
}

// The unnamed adapter (today's only socket) comes before every named one,
// and a held one is passed over for the next.
TEST_F(SeveralAdapters, TheUnnamedAdapterIsTriedFirst) {
    VirtualAdapterProcess named(kVirtualAdapter, {"--name", "0", "--frames-out", framesA_});
    VirtualAdapterProcess unnamed(kVirtualAdapter, {"--frames-out", framesB_});
    ASSERT_TRUE(named.Listening() && unnamed.Listening());

    ASSERT_EQ(RunProgram({kZavping, "-n", "2"}).exitStatus, 0);
    EXPECT_EQ(LinesOnce(framesB_, 2).size(), 2u);
    EXPECT_TRUE(Lines(framesA_).empty());

    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    ASSERT_EQ(RunProgram({kZavping, "-n", "2"}).exitStatus, 0);
    EXPECT_EQ(LinesOnce(framesA_, 2).size(), 2u) << "the unnamed one held, the named one is next";
    EXPECT_EQ(Lines(framesB_).size(), 2u);
}

}  // namespace
}  // namespace zav
