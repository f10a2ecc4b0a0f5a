// The Linux key reader on a real pseudo-terminal (and on a pipe), standing in
// as the process's standard input.
#include "platform/console/console_keys.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace zav::platform {
namespace {

// Puts `fd` in place of standard input for the object's lifetime.
class StandardInputSwap {
public:
    // The old standard input is duplicated first, since dup2 then closes descriptor 0 and there
    // would be nothing to put back. The caller still owns fd and closes it.
    explicit StandardInputSwap(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StandardInputSwap() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    StandardInputSwap(const StandardInputSwap&) = delete;
    StandardInputSwap& operator=(const StandardInputSwap&) = delete;

private:
    int saved_;
};

// A pseudo-terminal pair: bytes written to the master arrive at the slave as if typed on a
// keyboard, and the slave's mode is what the key reader changes. Both descriptors are owned here.
class PseudoTerminal {
public:
    PseudoTerminal() {
        // On failure both become -1, which IsOpen reports and the destructor takes as nothing to
        // close.
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) master_ = slave_ = -1;
    }
    ~PseudoTerminal() {
        CloseMaster();
        if (slave_ >= 0) close(slave_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return master_ >= 0; }
    int Slave() const { return slave_; }
    void Type(const std::string& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        // Marks the end as closed, so the destructor's own CloseMaster does not close a reused
        // descriptor number.
        master_ = -1;
    }
    termios Mode() const {
        termios mode{};
        tcgetattr(slave_, &mode);
        return mode;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

class ConsoleKeysTerminalTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(terminal_.IsOpen()); }

    PseudoTerminal terminal_;
    // Declared after terminal_, so it is built once the slave exists and destroyed first, putting
    // the real standard input back before the slave closes.
    StandardInputSwap input_{terminal_.Slave()};
};

TEST_F(ConsoleKeysTerminalTest, KeyModeWhileAliveAndRestoredAfter) {
    const termios before = terminal_.Mode();
    {
        ConsoleKeys keys;
        const termios during = terminal_.Mode();
        EXPECT_FALSE(during.c_lflag & ICANON);
        EXPECT_FALSE(during.c_lflag & ECHO);
        EXPECT_TRUE(during.c_lflag & ISIG) << "Ctrl+C must still end the program";
        EXPECT_FALSE(during.c_iflag & ICRNL) << "Enter must arrive as 13";
    }
    const termios after = terminal_.Mode();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

struct TypedCase {
    const char* name;
    std::string typed;
    std::vector<int> codes;
};

std::ostream& operator<<(std::ostream& out, const TypedCase& c) { return out << c.name; }

class ConsoleKeysTypedTest : public ConsoleKeysTerminalTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(ConsoleKeysTypedTest, DeliversTheConsoleCodes) {
    ConsoleKeys keys;
    EXPECT_FALSE(keys.KeyWaiting());
    terminal_.Type(GetParam().typed);
    std::vector<int> codes;
    // Reads as many codes as expected; a surplus shows in the KeyWaiting check below.
    // ArrowThenEscape takes three reads for four bytes: 224 and 72 from the arrow, then 27.
    for (std::size_t i = 0; i < GetParam().codes.size(); ++i) codes.push_back(keys.ReadKey());
    EXPECT_EQ(codes, GetParam().codes);
    EXPECT_FALSE(keys.KeyWaiting());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ConsoleKeysTypedTest,
    testing::Values(TypedCase{"Letters", "wW", {119, 87}},
                    TypedCase{"EnterAndSpace", "\r ", {13, 32}},
                    TypedCase{"LoneEscape", "\x1b", {27}},
                    TypedCase{"ArrowThenEscape", "\x1b[A\x1b", {224, 72, 27}},
                    TypedCase{"FunctionKey", "\x1bOP", {0, 59}},
                    TypedCase{"UnknownSequenceSwallowed", "\x1b[99~x", {120}}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleKeysTerminalTest, KeyWaitingReportsATypedKeyWithoutConsumingIt) {
    ConsoleKeys keys;
    terminal_.Type("s");
    // Typed bytes may reach the slave a moment after write returns, so this polls until they do.
    while (!keys.KeyWaiting()) {
    }
    EXPECT_TRUE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), 's');
}

TEST_F(ConsoleKeysTerminalTest, HungUpTerminalEndsTheKeys) {
    ConsoleKeys keys;
    terminal_.CloseMaster();
    // With the master gone no byte can follow, and the end must be reported as -1 again on a
    // second read.
    EXPECT_EQ(keys.ReadKey(), -1);
    EXPECT_FALSE(keys.KeyWaiting());
    EXPECT_EQ(keys.ReadKey(), -1);
}

TEST_F(ConsoleKeysTerminalTest, TerminationSignalRestoresTheTerminal) {
    const termios before = terminal_.Mode();
    // The signal ends the process that raises it, hence a child. It shares the slave, so a mode it
    // left behind would show in the parent's tcgetattr.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ConsoleKeys keys;
        raise(SIGTERM);
        // Reached only if the signal did not end the child; the normal exit then fails the
        // WIFSIGNALED check.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the signal still ends the process";
    const termios after = terminal_.Mode();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(ConsoleKeysPipeTest, ReadsBytesUntilTheEndOfInput) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        StandardInputSwap input(ends[0]);
        ConsoleKeys keys;
        ASSERT_EQ(write(ends[1], "w\n", 2), 2);
        // Without this close the last ReadKey would wait for more bytes instead of meeting the end
        // of the input.
        close(ends[1]);
        EXPECT_EQ(keys.ReadKey(), 'w');
        EXPECT_EQ(keys.ReadKey(), '\n');
        EXPECT_EQ(keys.ReadKey(), -1);
        EXPECT_FALSE(keys.KeyWaiting()) << "a closed pipe offers no keys";
    }
    close(ends[0]);
}

}  // namespace
}  // namespace zav::platform
