// Where padmap's input events come from: the platform's devices, or a
// recording played back.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input_event.h"
#include "profile.h"

namespace zav::padmap {

using Clock = std::chrono::steady_clock;

// A device a source reads, as the system names it.
struct SourceDevice {
    std::string name;
    bool held = false;  // for padmap alone
};

// Receives what a user should know: devices taken and lost, and why a device
// could not be opened.
using Notify = std::function<void(const std::string&)>;

class InputSource {
public:
    virtual ~InputSource() = default;

    // Waits until events arrive or the deadline passes, and appends the
    // events that arrived. False once the source has ended.
    virtual bool Wait(Clock::time_point deadline, std::vector<InputEvent>& events) = 0;

    // Holds the chosen devices for padmap alone, or lets go of them.
    virtual void SetGrab(bool grab) = 0;

    // Takes the devices a (new) profile chooses.
    virtual void Choose(const DeviceChoice& choice) = 0;

    // The name of a device that should be held but is not yet, because one
    // of its keys reads as down; empty when there is none.
    virtual std::string HeldBack() const { return {}; }

    // The devices read now, by the names a profile's [devices] names match.
    virtual std::vector<SourceDevice> Devices() const = 0;
};

// The platform's keyboards, mice and controllers that choice takes.
std::unique_ptr<InputSource> OpenDeviceSource(const DeviceChoice& choice, Clock::time_point start, Notify notify);

}  // namespace zav::padmap
