// Linux input devices through libevdev: the keyboards, mice and controllers
// a profile chooses, held with EVIOCGRAB while padmap is active so that the
// desktop does not act on them too, followed as they come and go.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "input_source.h"
#include "linux/grab_watchdog.h"
#include "platform/linux/unique_fd.h"

struct libevdev;

namespace zav::padmap {

class EvdevSource final : public InputSource {
public:
    EvdevSource(const DeviceChoice& choice, Clock::time_point start, Notify notify,
                std::string directory = "/dev/input");
    ~EvdevSource() override;

    // The devices held are let go when the caller does not come back to
    // wait within half a second, and taken again when it does.
    bool Wait(Clock::time_point deadline, std::vector<InputEvent>& events) override;
    void SetGrab(bool grab) override;
    void Choose(const DeviceChoice& choice) override;
    std::string HeldBack() const override;
    std::vector<SourceDevice> Devices() const override;

private:
    struct Device;

    bool Poll(Clock::time_point deadline, std::vector<InputEvent>& events);
    void TakeAgain(const std::vector<int>& letGo);
    void Scan();
    // appeared: the node was just made, and udev may not have set its
    // permissions yet.
    void TryOpen(const std::string& node, bool appeared);
    void RetryRefused();
    void ReadDevice(Device& device, std::vector<InputEvent>& events);
    void PushAxis(Device& device, std::uint16_t code, std::int32_t value, std::int64_t timeUs,
                  std::vector<InputEvent>& events);
    void UpdateGrab(Device& device);
    void RetryGrabs();
    bool Watch();
    void ReadHotplug();

    DeviceChoice choice_;
    Clock::time_point start_;
    Notify notify_;
    std::string directory_;
    platform::UniqueFd inotify_;
    bool watching_ = false;
    GrabWatchdog watchdog_;  // outlives the devices, which tell it when they are let go
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::string> refused_;  // nodes already explained
    struct Refusal {
        std::string node;
        Clock::time_point until;  // then the refusal is explained
    };
    std::vector<Refusal> retrying_;  // new nodes refused so far
    bool grab_ = false;
    Clock::time_point nextGrabRetry_{};
};

}  // namespace zav::padmap
