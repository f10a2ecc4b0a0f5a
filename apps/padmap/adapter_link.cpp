/*
 * Keeps one connection to the adapter through three replaceable calls. Send connects on demand,
 * and a failed send drops the connection, so the next Send begins with a connect; Close ends with
 * a released state. Nothing here locks, so calls from several threads need a lock outside.
 */
#include "adapter_link.h"

#include <utility>

#include "zavcore_status.h"

namespace zav::padmap {
namespace {

constexpr std::chrono::milliseconds kRetryInterval{500};

}  // namespace

std::string StatusInWords(std::int32_t status) {
    return std::to_string(status).append(" ").append(ZAVStatusName(status)).append(": ").append(ZAVStatusAdvice(status));
}

AdapterLink::AdapterLink(Notify notify, AdapterCalls calls) : notify_(std::move(notify)), calls_(std::move(calls)) {}

AdapterLink::~AdapterLink() {
    Close();
}

bool AdapterLink::Connect(Clock::time_point now) {
    const std::int32_t status = calls_.connect();
    lastStatus_ = status;
    if (status == STATUS_OK) {
        connected_ = true;
        lastConnectFailure_ = STATUS_OK;
        notify_("adapter connected");
        return true;
    }
    // Said once per reason, not on every retry.
    if (status != lastConnectFailure_) notify_("cannot connect: " + StatusInWords(status) + "; retrying");
    // A different status on a later try is reported again. A success or a failed send resets this
    // to STATUS_OK, so the next outage is reported even if its reason is the same.
    lastConnectFailure_ = status;
    retryAt_ = now + kRetryInterval;
    return false;
}

std::int32_t AdapterLink::Send(const Xbox360InputState& state, Clock::time_point now) {
    if (!connected_) {
        if (now < retryAt_ || !Connect(now)) return STATUS_NOT_CONNECTED;
    }
    const Clock::time_point before = Clock::now();
    const std::int32_t status = calls_.send(&state);
    const Clock::time_point after = Clock::now();
    lastStatus_ = status;
    if (status == STATUS_OK) {
        roundTrip_ = std::chrono::duration_cast<std::chrono::microseconds>(after - before);
        ++confirmed_;
        return status;
    }
    ++failed_;
    notify_("send failed: " + StatusInWords(status) + "; connecting again");
    calls_.disconnect();
    connected_ = false;
    lastConnectFailure_ = STATUS_OK;
    // Due at once: the 500 ms wait applies only after a connect has failed.
    retryAt_ = after;
    return status;
}

bool AdapterLink::Close() {
    if (closed_) return false;
    // Set before the calls below, so the destructor adds no second release after an explicit
    // Close.
    closed_ = true;
    if (!connected_) {
        // One try, bounded by the library's own time-outs; no retry is due.
        if (calls_.connect() != STATUS_OK) return false;
        connected_ = true;
    }
    const Xbox360InputState released{};
    const bool confirmed = calls_.send(&released) == STATUS_OK;
    calls_.disconnect();
    connected_ = false;
    return confirmed;
}

}  // namespace zav::padmap
