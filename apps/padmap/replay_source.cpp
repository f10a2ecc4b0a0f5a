/*
 * Wait sleeps until the caller's deadline, the next recorded event or the recording's end,
 * whichever comes first, then hands over what is due. next_ only moves forward, so an event is
 * delivered once and in the log's order.
 */
#include "replay_source.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace zav::padmap {

// A recording cut short (no end line, as after a crash) ends with its last event.
ReplaySource::ReplaySource(EventLog log, Clock::time_point start)
    : log_(std::move(log)),
      start_(start),
      endUs_(log_.endUs.value_or(log_.events.empty() ? 0 : log_.events.back().timeUs)) {}

Clock::time_point ReplaySource::At(std::int64_t timeUs) const {
    return start_ + std::chrono::microseconds(timeUs);
}

bool ReplaySource::Wait(Clock::time_point deadline, std::vector<InputEvent>& events) {
    Clock::time_point until = deadline;
    if (next_ < log_.events.size()) until = std::min(until, At(log_.events[next_].timeUs));
    until = std::min(until, At(endUs_));
    std::this_thread::sleep_until(until);
    const Clock::time_point now = Clock::now();
    // Catches up after a late wake-up: with events at 1000 and 3000 us and a wake-up at 3500 us,
    // both are handed over in this one call.
    while (next_ < log_.events.size() && At(log_.events[next_].timeUs) <= now) {
        events.push_back(log_.events[next_++]);
    }
    return !(next_ == log_.events.size() && At(endUs_) <= now);
}

}  // namespace zav::padmap
