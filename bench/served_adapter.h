// A virtual adapter served from a thread of the benchmark's own process, in
// a private runtime directory, and padbridge as a process of its own: the
// far and the near end of the latency benchmarks.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "adapter_server.h"

namespace zav::bench {

// The newest frame's first axis is published for the latency measurements.
class ServedAdapter {
public:
    ServedAdapter();
    ~ServedAdapter();
    ServedAdapter(const ServedAdapter&) = delete;
    ServedAdapter& operator=(const ServedAdapter&) = delete;

    std::string SocketPath() const { return server_.SocketPath(); }
    int LastAxis0() const { return lastAxis0_; }

private:
    zav::adapter::AdapterModel model_;
    zav::virtual_adapter::AdapterServer server_{model_};
    std::string runtime_;
    std::atomic<bool> serving_{true};
    std::atomic<int> lastAxis0_{0};
    std::thread thread_;
};

// The one adapter of the process, made on first use.
ServedAdapter& Adapter();

// padbridge started with its keys on a pipe, ended by the escape key.
class PadbridgeProcess {
public:
    explicit PadbridgeProcess(const char* program);
    ~PadbridgeProcess();
    PadbridgeProcess(const PadbridgeProcess&) = delete;
    PadbridgeProcess& operator=(const PadbridgeProcess&) = delete;

private:
    pid_t pid_ = 0;
    int keys_ = -1;
};

}  // namespace zav::bench
