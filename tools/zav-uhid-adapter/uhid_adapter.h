// An AdapterModel presented to the kernel as a USB HID device through
// /dev/uhid, so that hidraw, and every HID program on top of it, sees an
// adapter. The device follows the model: it is destroyed when the model drops
// off the bus and created afresh when the model is plugged back in.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "adapter/adapter_model.h"
#include "platform/linux/unique_fd.h"

namespace zav::uhid {

struct UhidIdentity {
    // 32 bits as uhid takes them; USB devices use 16.
    std::uint32_t vendorId = 0x10C4;
    std::uint32_t productId = 0x8253;
    std::string name = "ZAV virtual adapter";
    std::string serial = "ZAVUHID0001";
};

class UhidAdapter {
public:
    explicit UhidAdapter(adapter::AdapterOptions options = {}, UhidIdentity identity = {});

    // Creates the kernel device (before serving starts); false with a
    // message when /dev/uhid refuses.
    bool Plug(std::string& error);

    // Handles the events that arrive within `timeout`, and destroys or
    // re-creates the device when the model has left or rejoined the bus.
    // False with a message when /dev/uhid fails.
    bool Serve(std::chrono::milliseconds timeout, std::string& error);

    // Runs `action` on the model while no event is being handled; the
    // serving thread picks up any change of knobs or of the bus at its next turn.
    template <class Action>
    decltype(auto) WithModel(Action&& action) {
        std::lock_guard lock(mutex_);
        return std::forward<Action>(action)(model_);
    }

private:
    bool CreateDevice(std::string& error);
    bool HandleOne(std::string& error);
    bool FollowModel(std::string& error);

    UhidIdentity identity_;
    std::mutex mutex_;
    adapter::AdapterModel model_;
    // One device per open /dev/uhid; closing it destroys the device.
    platform::UniqueFd device_;
};

}  // namespace zav::uhid
