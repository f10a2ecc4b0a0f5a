// The other process of the cross-process channel tests. Usage:
//   channel_peer write REGION TEXT        open the writer, store TEXT, print
//                                         "open", close when input ends
//   channel_peer read REGION              open the reader, print its status,
//                                         then the first non-empty text read
//   channel_peer alternate REGION A B     store A and B in turn until input ends
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "text_channel/shared_text_channel.h"
#include "text_channel/shared_text_channel_testing.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReadDeadline = std::chrono::seconds(20);

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void WaitForEndOfInput() {
    while (std::getchar() != EOF) {
    }
}

int Write(const char* text) {
    if (SharedTextChannel::OpenWriter() != 0 || SharedTextChannel::WriteText(text) != 0) {
        Say("failed");
        return 1;
    }
    Say("open");
    WaitForEndOfInput();
    SharedTextChannel::CloseWriter();
    return 0;
}

int Read() {
    Say(SharedTextChannel::OpenReader() == 0 ? "0" : "-1");
    char text[1024] = {};
    const auto deadline = Clock::now() + kReadDeadline;
    while (Clock::now() < deadline) {
        if (SharedTextChannel::ReadText(text) == 0 && text[0] != '\0') {
            Say(text);
            SharedTextChannel::CloseReader();
            return 0;
        }
    }
    Say("timeout");
    return 1;
}

// A short pause after each store leaves the reader room to finish a copy now
// and then, as a real tracker does; without it every copy could overlap one.
void Pause() {
    const auto until = Clock::now() + std::chrono::microseconds(2);
    while (Clock::now() < until) {
    }
}

// Goes on until the other side has seen what it needed and ends our input.
int Alternate(const char* first, const char* second) {
    if (SharedTextChannel::OpenWriter() != 0) {
        Say("failed");
        return 1;
    }
    SharedTextChannel::WriteText(first);
    Say("open");
    std::atomic<bool> inputEnded{false};
    std::thread watcher([&inputEnded] {
        WaitForEndOfInput();
        inputEnded = true;
    });
    while (!inputEnded) {
        SharedTextChannel::WriteText(second);
        Pause();
        SharedTextChannel::WriteText(first);
        Pause();
    }
    watcher.join();
    SharedTextChannel::CloseWriter();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: channel_peer write|read|alternate REGION ...\n");
        return 2;
    }
    SharedTextChannel::Testing::SetRegionName(argv[2]);
    const std::string mode = argv[1];
    if (mode == "write" && argc == 4) {
        return Write(argv[3]);
    }
    if (mode == "read" && argc == 3) {
        return Read();
    }
    if (mode == "alternate" && argc == 5) {
        return Alternate(argv[3], argv[4]);
    }
    std::fprintf(stderr, "channel_peer: bad arguments\n");
    return 2;
}
