// Plays a recording back in place of the devices, each event at its time
// after the start; ends at the recording's end line, or with its last event
// when it has none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "event_log.h"
#include "input_source.h"

namespace zav::padmap {

class ReplaySource final : public InputSource {
public:
    ReplaySource(EventLog log, Clock::time_point start);

    bool Wait(Clock::time_point deadline, std::vector<InputEvent>& events) override;
    void SetGrab(bool) override {}
    void Choose(const DeviceChoice&) override {}
    std::vector<SourceDevice> Devices() const override { return {{"the recording played back", true}}; }

private:
    Clock::time_point At(std::int64_t timeUs) const;

    EventLog log_;
    Clock::time_point start_;
    std::int64_t endUs_;
    std::size_t next_ = 0;
};

}  // namespace zav::padmap
