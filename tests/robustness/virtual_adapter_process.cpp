/*
 * Starts helper programs with fork and exec, their output on a pipe. VirtualAdapterProcess keeps
 * its pipe open and searches it for a text, first the one that says it listens; RunProgram reads
 * to the end and then collects the exit status. A PrivateRuntimeDirectory has to exist before the
 * programs start, because they take XDG_RUNTIME_DIR from the environment at the fork.
 */
#include "tests/robustness/virtual_adapter_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace zav::testing {
namespace {

// Generous: a loaded machine may take a while to start a process.
constexpr auto kStartLimit = std::chrono::seconds(10);

// The pointers borrow from argv, which must outlive them unchanged; execv needs the null at the
// end.
std::vector<char*> Arguments(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv[0] with its standard output (and error, when asked) on a pipe.
pid_t Spawn(const std::vector<std::string>& argv, bool withErrors, int& output) {
    int ends[2];
    // Both ends close at the exec, while the copies made by dup2 stay open, so the program keeps
    // just its standard streams.
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    // Built before the fork, so that the child allocates nothing before its exec.
    std::vector<char*> pointers = Arguments(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        if (withErrors) dup2(ends[1], STDERR_FILENO);
        execv(pointers[0], pointers.data());
        // Reached only when execv failed. _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    // While this copy of the write end is open, a read would never see the end of the output.
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return -1;
    }
    output = ends[0];
    return pid;
}

}  // namespace

PrivateRuntimeDirectory::PrivateRuntimeDirectory() {
    char pattern[] = "/tmp/zav-robust.XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

PrivateRuntimeDirectory::~PrivateRuntimeDirectory() {
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

VirtualAdapterProcess::VirtualAdapterProcess(const std::string& program, const std::vector<std::string>& flags) {
    std::vector<std::string> argv = {program, "--quiet"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    pid_ = Spawn(argv, false, output_);
    // Spawn leaves output_ at -1 when it fails, so the destructor has nothing to stop or close.
    if (pid_ < 0) return;
    // It prints its socket once it listens, or ends.
    listening_ = WaitForOutput("listening at", kStartLimit);
}

bool VirtualAdapterProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (said_.find(text) == std::string::npos) {
        // Worked out anew each round, so output that trickles in cannot stretch the limit. The
        // test for zero comes before poll, which takes a negative time as forever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{output_, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
        char bytes[256];
        const ssize_t got = read(output_, bytes, sizeof bytes);
        if (got <= 0) return false;
        said_.append(bytes, static_cast<std::size_t>(got));
    }
    // Waiting for "listening at" in "listening at /x" leaves " /x".
    said_.erase(0, said_.find(text) + text.size());  // a later wait looks further on
    return true;
}

VirtualAdapterProcess::~VirtualAdapterProcess() {
    Stop(SIGTERM);
    if (output_ >= 0) close(output_);
}

void VirtualAdapterProcess::Stop(int signal) {
    // Also makes a second Stop do nothing; kill with -1 would signal every process it may reach.
    if (pid_ < 0) return;
    kill(pid_, signal);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void VirtualAdapterProcess::Signal(int signal) {
    if (pid_ >= 0) kill(pid_, signal);
}

ProgramResult RunProgram(const std::vector<std::string>& argv) {
    ProgramResult result;
    int output = -1;
    const pid_t pid = Spawn(argv, true, output);
    if (pid < 0) return result;
    char bytes[4096];
    // Reads to the end before waiting: a program blocked on a full pipe would never exit.
    for (ssize_t got; (got = read(output, bytes, sizeof bytes)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        result.output.append(bytes, static_cast<std::size_t>(got));
    }
    close(output);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gives -1, as does one that could not be started.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace zav::testing
