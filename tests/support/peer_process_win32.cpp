/*
 * Runs a program beside the test with CreateProcess and exchanges lines with it over two anonymous
 * pipes. The peer receives its ends by handle inheritance, and this side closes its copies of them
 * after the start. The process handle is kept until destruction, so that Kill and Wait can use it
 * and the exit code stays readable.
 */
#include "tests/support/peer_process.h"

#include <windows.h>

namespace {

std::string TestProgramDirectory() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A failed call returns 0, which leaves the directory empty.
    const std::string self(path, length);
    return self.substr(0, self.find_last_of("\\/") + 1);
}

// Handles are kept as they are, with 0 for a closed input.
HANDLE AsHandle(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::uintptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

// Our end of a pipe stays out of the peer: the peer must see the end of its
// input when we close ours.
bool MakePipe(HANDLE& read, HANDLE& write, HANDLE& ours) {
    // Both ends are created inheritable, then ours is taken back. `ours` must be the same variable
    // as `read` or `write`, since it gets its value only from CreatePipe.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreatePipe(&read, &write, &inheritable, 0) &&
           SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

std::string SiblingProgram(const std::string& name) { return TestProgramDirectory() + name + ".exe"; }

PeerProcess::PeerProcess(const std::string& program, const std::vector<std::string>& arguments) {
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (!MakePipe(inputRead, inputWrite, inputWrite)) {
        return;
    }
    if (!MakePipe(outputRead, outputWrite, outputRead)) {
        CloseHandle(inputRead);
        CloseHandle(inputWrite);
        return;
    }
    // CreateProcess takes one string, so the quotes keep spaces inside an argument: a b is passed
    // as "a b".
    std::string commandLine = "\"" + program + "\"";
    for (const auto& argument : arguments) {
        commandLine += " \"" + argument + "\"";
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without this flag the three handles below are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // With no application name, the program is the first quoted part of the command line. The
    // first TRUE lets the peer inherit the pipe ends.
    started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &info) != 0;
    // Were our copy of outputWrite left open, ReadFile would wait forever after the peer has gone.
    CloseHandle(inputRead);
    CloseHandle(outputWrite);
    if (!started_) {
        CloseHandle(inputWrite);
        CloseHandle(outputRead);
        return;
    }
    // Closes only the handle; the peer's thread runs on.
    CloseHandle(info.hThread);
    process_ = FromHandle(info.hProcess);
    input_ = FromHandle(inputWrite);
    output_ = FromHandle(outputRead);
}

PeerProcess::~PeerProcess() {
    if (!started_) {
        return;
    }
    if (!reaped_) {
        // Wait has no time limit, so the peer must be ended before it.
        Kill();
        Wait();
    }
    CloseInput();
    CloseHandle(AsHandle(output_));
    CloseHandle(AsHandle(process_));
}

std::string PeerProcess::ReadLine() {
    std::string line;
    char c = 0;
    DWORD count = 0;
    // Once the peer's end is closed and the pipe empty, ReadFile fails and the loop ends.
    while (started_ && ReadFile(AsHandle(output_), &c, 1, &count, nullptr) && count == 1 && c != '\n') {
        if (c != '\r') {
            line += c;
        }
    }
    return line;
}

void PeerProcess::WriteLine(const std::string& line) {
    const std::string withEnd = line + "\n";
    DWORD written = 0;
    if (input_ != 0) {
        WriteFile(AsHandle(input_), withEnd.data(), static_cast<DWORD>(withEnd.size()), &written, nullptr);
    }
}

void PeerProcess::CloseInput() {
    if (input_ != 0) {
        CloseHandle(AsHandle(input_));
        input_ = 0;
    }
}

void PeerProcess::Kill() {
    if (started_ && !reaped_) {
        // The exit code that Wait then returns, equal to the 128 + 9 of a SIGKILL on Linux.
        TerminateProcess(AsHandle(process_), 137);
    }
}

int PeerProcess::Wait() {
    if (started_ && !reaped_) {
        WaitForSingleObject(AsHandle(process_), INFINITE);
        // Asked only after the wait, since a running process would report STILL_ACTIVE.
        DWORD code = 0;
        GetExitCodeProcess(AsHandle(process_), &code);
        reaped_ = true;
        status_ = static_cast<int>(code);
    }
    return status_;
}
