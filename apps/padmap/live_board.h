// Where the send loop and the page meet. The loop publishes a copy of what
// it sends once a period and takes the page's setting changes; the page's
// server threads read the newest copy and post changes. The loop never
// waits here: when a reader holds the copy it skips that period's publish.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "page_recording.h"
#include "profile.h"
#include "tuner.h"
#include "zavcore.h"

namespace zav::padmap {

struct LiveSnapshot {
    std::uint64_t sequence = 0;  // counts publishes; 0 before the first
    std::string profile;
    std::string path;
    std::size_t profileIndex = 0;        // in the command line's order
    std::vector<std::string> profiles;   // every profile's name, in that order
    bool active = true;
    bool tuning = false;
    double framesPerSecond = 0.0;
    std::chrono::microseconds roundTrip{0};
    std::int32_t status = STATUS_NOT_CONNECTED;
    Xbox360InputState state{};
    DeviceChoice devices;                // what the profile takes
    std::string heldBack;                // a device not yet held: a key of it reads as down
    std::optional<MouseStick> mouse;     // the settings in use, with tuning's and the page's changes
    bool holdSet = false;                // mouse is a hold set's, while its input is held
    float mouseSpeedX = 0.0f;            // counts per 4 ms, as the stick computation was given it
    float mouseSpeedY = 0.0f;
    std::uint64_t changesTaken = 0;      // requests the loop has taken
    std::string recording;               // the page's recording running, by path; empty when none
    std::vector<SourceDevice> sources;   // the devices read
};

// A setting of the mouse stick as the page sets it: a numeric one or
// offset_type through the tuner's table, or invert_y.
struct SettingChange {
    std::optional<TuneSetting> setting;  // none: invert_y
    double value = 0.0;
    bool invertY = false;
};

// Applies a change already checked against the tuner's ranges.
void ApplySettingChange(MouseStick& mouse, const SettingChange& change);

// Switches to the profile at index, as the next-profile key would to it.
struct ProfileSwitch {
    std::size_t index = 0;
};

using PageRequest = std::variant<SettingChange, ProfileSwitch, RecordStart, RecordStop>;

class LiveBoard {
public:
    // The loop's side; never waits on a reader.
    void Publish(LiveSnapshot snapshot);
    std::vector<PageRequest> TakeRequests();
    void SetLastRecording(std::shared_ptr<const RecordingResult> recording);

    // The server's side.
    LiveSnapshot Latest() const;
    // The request's ticket: the loop has taken it once a snapshot's
    // changesTaken reaches it.
    std::uint64_t Post(PageRequest request);
    // Waits until the loop has taken every request posted so far; false
    // on time-out.
    bool WaitApplied(std::chrono::milliseconds timeout);
    // The page's last recording to have stopped; null before the first.
    std::shared_ptr<const RecordingResult> LastRecording() const;

private:
    mutable std::mutex snapshotMutex_;
    std::condition_variable published_;
    LiveSnapshot snapshot_;
    std::mutex changesMutex_;
    std::vector<PageRequest> requests_;
    std::uint64_t posted_ = 0;
    mutable std::mutex recordingMutex_;
    std::shared_ptr<const RecordingResult> lastRecording_;
};

}  // namespace zav::padmap
