// The adapter through the library's exports: connects, sends each state
// (confirmed by the library), and after a failure connects again once the
// adapter is back, so unplugging and plugging in needs no restart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "input_source.h"
#include "zavcore.h"

namespace zav::padmap {

// The library's three adapter calls; tests put stand-ins in their place.
struct AdapterCalls {
    std::function<std::int32_t()> connect = ZAVConnect;
    std::function<std::int32_t(const Xbox360InputState*)> send = ZAVSendXbox360Input;
    std::function<void()> disconnect = ZAVDisconnect;
};

class AdapterLink {
public:
    using Notify = std::function<void(const std::string&)>;

    explicit AdapterLink(Notify notify, AdapterCalls calls = {});
    ~AdapterLink();
    AdapterLink(const AdapterLink&) = delete;
    AdapterLink& operator=(const AdapterLink&) = delete;

    // Sends the state, connecting first when not connected and a retry is
    // due. The library's status; STATUS_NOT_CONNECTED while waiting to retry.
    std::int32_t Send(const Xbox360InputState& state, Clock::time_point now);

    // Leaves the console with everything released, connecting once first
    // when not connected (a connect leaves it neutral), and disconnects.
    // Whether the released state was confirmed; later calls do nothing.
    bool Close();

    bool Connected() const { return connected_; }
    // When the next connect is tried, while not connected.
    Clock::time_point RetryAt() const { return retryAt_; }
    std::int32_t LastStatus() const { return lastStatus_; }
    // Of the last confirmed send.
    std::chrono::microseconds RoundTrip() const { return roundTrip_; }
    std::uint64_t Confirmed() const { return confirmed_; }
    std::uint64_t Failed() const { return failed_; }

private:
    bool Connect(Clock::time_point now);

    Notify notify_;
    AdapterCalls calls_;
    bool connected_ = false;
    bool closed_ = false;
    Clock::time_point retryAt_{};
    std::int32_t lastStatus_ = STATUS_NOT_CONNECTED;
    std::int32_t lastConnectFailure_ = STATUS_OK;
    std::chrono::microseconds roundTrip_{0};
    std::uint64_t confirmed_ = 0;
    std::uint64_t failed_ = 0;
};

// "404 STATUS_ECHO_READ_FAILED: the adapter did not answer in time: ..."
std::string StatusInWords(std::int32_t status);

}  // namespace zav::padmap
