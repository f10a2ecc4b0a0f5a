// padbridge's whole control flow: connect, the start-up test send, then one
// busy polling loop that turns console keys into button taps and tracking
// lines into stick deflections, until Escape.
//
// Everything the loop touches outside itself comes in as BridgeCalls, so
// that it runs the same against the real library, channel and console as
// against test doubles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "zavcore.h"

namespace zav::padbridge {

inline constexpr int kTextBufferSize = 1024;

// The three library exports that padbridge uses.
struct LibraryCalls {
    std::function<std::int32_t()> connect;
    std::function<void()> disconnect;
    std::function<std::int32_t(const Xbox360InputState*)> send;
};

// The reading endpoint of the shared text channel.
struct ChannelCalls {
    std::function<std::int32_t()> openReader;
    std::function<std::int32_t(char* destination)> readText;
    std::function<std::int32_t()> closeReader;
};

// The console keyboard: keyWaiting never waits; readKey returns the next
// code, or -1 when no key will ever come (input ended).
struct KeyCalls {
    std::function<bool()> keyWaiting;
    std::function<int()> readKey;
};

struct BridgeCalls {
    LibraryCalls library;
    ChannelCalls channel;
    KeyCalls keys;
};

// Runs padbridge, printing its messages to `out`, and returns its exit
// status: 0 after Escape, 1 when connecting fails.
int RunBridge(const BridgeCalls& calls, std::FILE* out);

}  // namespace zav::padbridge
