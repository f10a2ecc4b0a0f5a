/*
 * Runs the adapter end of a latency benchmark on a thread and starts the program under test as a
 * child process. Adapter() has to come first: its constructor points XDG_RUNTIME_DIR at a fresh
 * directory, which a child spawned later inherits through environ. Frames then reach the benchmark
 * as one atomic axis value.
 */
#include "served_adapter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace zav::bench {

ServedAdapter::ServedAdapter() {
    char pattern[] = "/tmp/zav-bench.XXXXXX";
    runtime_ = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    if (!server_.Listen().empty()) std::abort();
    thread_ = std::thread([this] {
        std::uint64_t seen = 0;
        while (serving_) {
            server_.Serve(1);
            const std::uint64_t received = model_.Counters().framesReceived;
            // The axis is copied only when the frame count has moved, so lastAxis0_ stays 0 until
            // a first frame arrives.
            if (received != seen) {
                seen = received;
                lastAxis0_ = model_.Console().axis[0];
            }
        }
    });
}

ServedAdapter::~ServedAdapter() {
    serving_ = false;
    thread_.join();
    std::filesystem::remove_all(runtime_);
}

ServedAdapter& Adapter() {
    static ServedAdapter adapter;
    return adapter;
}

PadbridgeProcess::PadbridgeProcess(const char* program) {
    int keys[2];
    if (pipe(keys) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, keys[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Without this close the child would hold a write end of its own input pipe and never see end
    // of file.
    posix_spawn_file_actions_addclose(&actions, keys[1]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(keys[0]);
    keys_ = keys[1];
}

PadbridgeProcess::~PadbridgeProcess() {
    const char escape = 27;
    (void)!write(keys_, &escape, 1);
    close(keys_);
    waitpid(pid_, nullptr, 0);
}

}  // namespace zav::bench
