// A helper program run as a second process, its standard input and output
// connected to this one through pipes. Killed and reaped on destruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The path of the program `name` built next to the running test program.
std::string SiblingProgram(const std::string& name);

class PeerProcess {
public:
    PeerProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return started_; }
    // One line of the peer's output without its line end; empty at its end.
    std::string ReadLine();
    // Sends `line` and a line end to the peer's input.
    void WriteLine(const std::string& line);
    // The peer sees the end of its input.
    void CloseInput();
    // Ends the peer at once, as a crash would.
    void Kill();
#ifndef _WIN32
    void Signal(int number);
#endif
    // Waits for the end of the peer and returns its exit status.
    int Wait();

private:
    bool started_ = false;
    bool reaped_ = false;
    int status_ = -1;
    // Platform handles: process, our end of its input, our end of its output.
    std::uintptr_t process_ = 0;
    std::uintptr_t input_ = 0;
    std::uintptr_t output_ = 0;
};
