/*
 * Runs a program beside the test with posix_spawn and exchanges lines with it over two pipes, of
 * which this side keeps one end each. Wait reaps the peer once and remembers its status; Kill and
 * Signal look at the same flag, so neither signals a process id that was already given back.
 */
#include "tests/support/peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

extern char** environ;

namespace {

std::string TestProgramDirectory() {
    char path[PATH_MAX] = {};
    // readlink adds no terminator, so the length it returns bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string self(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    // "/build/tests/run" gives "/build/tests/". Without a slash, npos + 1 wraps to 0 and the
    // result is empty.
    return self.substr(0, self.rfind('/') + 1);
}

// Handles are descriptors plus one, so that 0 can mean closed: descriptor 0 is kept as 1.
int DescriptorOf(std::uintptr_t handle) { return static_cast<int>(handle) - 1; }
std::uintptr_t HandleOf(int descriptor) { return static_cast<std::uintptr_t>(descriptor + 1); }

}  // namespace

std::string SiblingProgram(const std::string& name) { return TestProgramDirectory() + name; }

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int toPeer[2];
    int fromPeer[2];
    // Close-on-exec keeps our ends out of the peer, which would otherwise hold its own input open
    // and never see its end.
    if (pipe2(toPeer, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(fromPeer, O_CLOEXEC) != 0) {
        close(toPeer[0]);
        close(toPeer[1]);
        return;
    }
    const std::string& path = program;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
    pid_t pid = 0;
    started_ = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The peer has its own copies by now; keeping this side's write end would stop ReadLine from
    // ever meeting the end.
    close(toPeer[0]);
    close(fromPeer[1]);
    if (!started_) {
        close(toPeer[1]);
        close(fromPeer[0]);
        return;
    }
    process_ = static_cast<std::uintptr_t>(pid);
    input_ = HandleOf(toPeer[1]);
    output_ = HandleOf(fromPeer[0]);
}

PeerProcess::~PeerProcess() {
    if (!started_) {
        return;
    }
    if (!reaped_) {
        // Killed first, since a peer still waiting for input might never end by itself.
        Kill();
        Wait();
    }
    CloseInput();
    close(DescriptorOf(output_));
}

std::string PeerProcess::ReadLine() {
    std::string line;
    char c = 0;
    // Reads single bytes, so nothing beyond the line is taken from the pipe. A last line without a
    // line end is still returned.
    while (started_ && read(DescriptorOf(output_), &c, 1) == 1 && c != '\n') {
        if (c != '\r') {
            line += c;
        }
    }
    return line;
}

void PeerProcess::WriteLine(const std::string& line) {
    const std::string withEnd = line + "\n";
    if (input_ != 0) {
        [[maybe_unused]] const ssize_t written = write(DescriptorOf(input_), withEnd.data(), withEnd.size());
    }
}

void PeerProcess::CloseInput() {
    if (input_ != 0) {
        close(DescriptorOf(input_));
        // Marks the input closed, so the destructor's call does not close a reused descriptor.
        input_ = 0;
    }
}

void PeerProcess::Kill() {
    if (started_ && !reaped_) {
        kill(static_cast<pid_t>(process_), SIGKILL);
    }
}

void PeerProcess::Signal(int number) {
    if (started_ && !reaped_) {
        kill(static_cast<pid_t>(process_), number);
    }
}

int PeerProcess::Wait() {
    if (started_ && !reaped_) {
        int status = 0;
        while (waitpid(static_cast<pid_t>(process_), &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        // Death by SIGKILL gives 128 + 9 = 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
}
