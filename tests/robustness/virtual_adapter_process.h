// A zav-virtual-adapter process in a private runtime directory: started with
// fault flags, ready once it says it listens, stopped or killed on demand.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zav::testing {

// A runtime directory of our own, set as $XDG_RUNTIME_DIR for its life.
class PrivateRuntimeDirectory {
public:
    PrivateRuntimeDirectory();
    ~PrivateRuntimeDirectory();
    PrivateRuntimeDirectory(const PrivateRuntimeDirectory&) = delete;
    PrivateRuntimeDirectory& operator=(const PrivateRuntimeDirectory&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class VirtualAdapterProcess {
public:
    // Runs `program --quiet flags...`; Listening() tells whether it came up.
    VirtualAdapterProcess(const std::string& program, const std::vector<std::string>& flags);
    ~VirtualAdapterProcess();
    VirtualAdapterProcess(const VirtualAdapterProcess&) = delete;
    VirtualAdapterProcess& operator=(const VirtualAdapterProcess&) = delete;

    bool Listening() const { return listening_; }
    // Reads what it prints until `text` appears; false when it does not
    // within `limit`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);
    // Sends `signal` and waits for the process to end.
    void Stop(int signal);
    // Sends `signal` only (SIGSTOP, SIGCONT).
    void Signal(int signal);

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool listening_ = false;
    std::string said_;
};

// Runs a program to its end; its exit status and what it printed.
struct ProgramResult {
    int exitStatus = -1;
    std::string output;
};
ProgramResult RunProgram(const std::vector<std::string>& argv);

}  // namespace zav::testing
