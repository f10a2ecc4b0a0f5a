// How an adapter answers the PC: its report lengths, the state byte through
// the open and close handshakes, the set-up reports, and the serial link that
// announces the console side with the neutral frame and echoes every frame.
// Pure: reports and serial bytes in, reports out. A transport (the test fake,
// a virtual adapter process, a uhid device) puts it behind a HID device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "adapter/console_state.h"
#include "core/controller_frame.h"

namespace zav::adapter {

// A real adapter's report lengths, report ID byte included.
inline constexpr std::uint16_t kFeatureReportLength = 9;
inline constexpr std::uint16_t kInputReportLength = 64;
inline constexpr std::uint16_t kOutputReportLength = 64;
inline constexpr std::uint32_t kMaxReportPayload = kInputReportLength - 1;

// Input reports waiting to be read; like a hidraw reader's queue, a full
// queue drops new reports.
inline constexpr std::size_t kInputQueueDepth = 63;
// Received frames kept for inspection (the most recent ones).
inline constexpr std::size_t kFrameLogDepth = 256;

// Fault knobs, all off by default.
struct AdapterOptions {
    // The state byte that report 0x42 reads at the start of the open
    // handshake: 0 lets it proceed, 1 makes the PC back out, others stall it.
    std::uint8_t stateAtOpen = 0;
    // Refuse report 0x45 (enable).
    bool refuseEnable = false;
    // The six bytes sent once the set-up is done.
    ControllerFrame neutral = NeutralWireFrame;
    // Most payload bytes per input report (1..63).
    std::uint32_t chunk = kMaxReportPayload;
    // Send one stray byte right after every echo.
    bool extraByteAfterEcho = false;
    // Invert byte k (0..5) of every echo.
    std::optional<std::uint32_t> corruptEchoByte;
    // Send nothing more once this many frames have arrived (0: not even the
    // neutral frame).
    std::optional<std::uint32_t> silentAfter;
    // Drop off the bus once this many frames have arrived and been echoed.
    std::optional<std::uint32_t> unplugAfter;
    // Hold serial output this long before the PC can read it: the neutral
    // frame and every echo, or only the one `delayOnly` names. Later output
    // waits behind it, as on a serial line. Needs a transport that tells the
    // model the time (SetTime).
    std::uint32_t echoDelayMs = 0;
    // The one output to hold, by the number of frames received when it is
    // made: 0 the neutral frame, n the echo of frame n since power-on.
    std::optional<std::uint32_t> delayOnly;
};

struct LineSettings {
    std::uint32_t baudRate = 0;
    std::array<std::uint8_t, 4> lineSettings{};
};

struct ReceivedFrame {
    ControllerFrame wire{};
    ConsoleState console;
};

struct AdapterCounters {
    std::uint64_t framesReceived = 0;
    std::uint64_t echoFailuresInjected = 0;  // echoes sent corrupted or with a stray byte
    std::uint64_t reportsDropped = 0;        // input reports lost to a full queue
    std::uint64_t delayedReportsTaken = 0;   // reports held by the echo delay, since taken
};

class AdapterModel {
public:
    explicit AdapterModel(AdapterOptions options = {});

    // Knobs may be changed between calls; they act on what happens next.
    AdapterOptions& Options() { return options_; }
    const AdapterOptions& Options() const { return options_; }

    // Report requests; buffer[0] is the report ID. False refuses the request
    // (unknown ID, too short, refused by a knob, or off the bus).
    bool GetFeature(std::uint8_t* buffer, std::uint32_t length);
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length);
    // One output report 0x80 + n carrying n serial bytes.
    bool WriteOutput(const std::uint8_t* buffer, std::uint32_t length);
    // Moves the oldest queued input report into `report`, cut or zero-padded
    // to `length`; false when none is queued or the oldest is still held.
    bool TakeInputReport(std::uint8_t* report, std::uint32_t length);
    // Discards every queued input report the PC could read; held output is
    // still inside the adapter and stays.
    void Flush();

    // The time in milliseconds, from any fixed origin; only the echo delay
    // uses it. Held reports become readable once it reaches their due time.
    void SetTime(std::uint64_t nowMs) { nowMs_ = nowMs; }
    // When the oldest queued report becomes readable, while it is held.
    std::optional<std::uint64_t> HeldUntil() const;

    // False once it has dropped off the bus; Replug brings it back as from
    // power-on, with its knobs and counters kept.
    bool Attached() const { return attached_; }
    void Replug();

    // Live view.
    std::uint8_t State() const { return state_; }
    bool LinkOpen() const { return linkOpen_; }
    bool Enabled() const { return enabled_; }
    const LineSettings& Line() const { return line_; }
    const std::array<std::uint8_t, 4>& ReportI() const { return reportI_; }
    std::uint8_t ReportK() const { return reportK_; }
    std::uint8_t ReportH() const { return reportH_; }
    const AdapterCounters& Counters() const { return counters_; }
    std::size_t QueuedReports() const { return queueCount_; }
    // The console-side state of the last frame received (neutral before any).
    const ConsoleState& Console() const { return console_; }
    // Received frames, oldest first: the last min(framesReceived, depth).
    std::size_t LoggedFrames() const;
    const ReceivedFrame& LoggedFrame(std::size_t index) const;

private:
    struct QueuedReport {
        std::array<std::uint8_t, kInputReportLength> bytes{};
        std::uint64_t dueMs = 0;
        bool delayed = false;
    };

    void PowerOn();
    void ReceiveByte(std::uint8_t byte);
    void ReceiveFrame();
    bool Silent() const;
    // Sends serial bytes to the PC, split into reports of `chunk` bytes.
    void Send(const std::uint8_t* bytes, std::size_t count);
    void CheckUnplug();

    AdapterOptions options_;
    bool attached_ = true;
    std::uint8_t state_ = 0;
    bool linkOpen_ = false;
    bool enabled_ = false;
    LineSettings line_;
    std::array<std::uint8_t, 4> reportI_{};
    std::uint8_t reportK_ = 0;
    std::uint8_t reportH_ = 0;

    ControllerFrame pending_{};
    std::size_t pendingCount_ = 0;
    std::uint64_t framesSincePlug_ = 0;

    std::array<QueuedReport, kInputQueueDepth> queue_{};
    std::size_t queueHead_ = 0;
    std::size_t queueCount_ = 0;
    std::uint64_t nowMs_ = 0;

    std::array<ReceivedFrame, kFrameLogDepth> log_{};
    ConsoleState console_;
    AdapterCounters counters_;
};

}  // namespace zav::adapter
