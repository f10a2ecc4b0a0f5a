/*
 * Plays the adapter's end of a HID conversation in memory: feature requests take it through open,
 * activate and enable, after which output reports deliver serial bytes. Those bytes are gathered
 * into frames, decoded, logged and echoed through Send, which queues input reports for
 * TakeInputReport to hand out. The count of frames since power-on is shared by the silence, delay
 * and unplug knobs. The link must be open and enabled before report K raises its run bit, or no
 * neutral frame goes out.
 */
#include "adapter/adapter_model.h"

#include <algorithm>

namespace zav::adapter {
namespace {

// Report IDs and the lengths they are moved with, ID byte included.
constexpr std::uint8_t kControl = 0x40;      // set: 2 opens/closes the link, 1 backs out
constexpr std::uint8_t kActivate = 0x41;     // set
constexpr std::uint8_t kState = 0x42;        // get
constexpr std::uint8_t kReportC = 0x43;      // get
constexpr std::uint8_t kReportD = 0x44;      // get
constexpr std::uint8_t kEnable = 0x45;       // set
constexpr std::uint8_t kLineConfig = 0x46;   // set, get
constexpr std::uint8_t kReportG = 0x47;      // get
constexpr std::uint8_t kReportH = 0x48;      // set
constexpr std::uint8_t kReportI = 0x49;      // set, get
constexpr std::uint8_t kReportJ = 0x4A;      // get
constexpr std::uint8_t kReportK = 0x4B;      // set

constexpr std::uint8_t kDataReportBase = 0x80;
constexpr std::uint8_t kStrayByte = 0x55;
// Bit 2 of report K holds the console side in reset while it is clear; when
// it is set again, the console side comes up and announces itself.
constexpr std::uint8_t kConsoleRunBit = 0x04;

// Unknown IDs get 2 as well, so it is the switch in GetFeature or SetFeature that refuses them,
// not the length check.
std::uint32_t FeatureLength(std::uint8_t id) {
    switch (id) {
        case kReportK: return 3;
        case kReportG:
        case kReportI: return 5;
        case kLineConfig: return 9;
        default: return 2;
    }
}

}  // namespace

AdapterModel::AdapterModel(AdapterOptions options) : options_(options) {}

// The frame log, the counters, the decoded console state and the clock are left alone; zeroing
// framesSincePlug_ makes the silence and unplug knobs count afresh.
void AdapterModel::PowerOn() {
    state_ = 0;
    linkOpen_ = false;
    enabled_ = false;
    line_ = {};
    reportI_ = {};
    reportK_ = 0;
    reportH_ = 0;
    pendingCount_ = 0;
    framesSincePlug_ = 0;
    queueHead_ = 0;
    queueCount_ = 0;
}

void AdapterModel::Replug() {
    PowerOn();
    attached_ = true;
}

bool AdapterModel::GetFeature(std::uint8_t* buffer, std::uint32_t length) {
    if (!attached_ || length < FeatureLength(buffer[0])) return false;
    std::fill_n(buffer + 1, length - 1, std::uint8_t{0});
    switch (buffer[0]) {
        case kState:
            buffer[1] = state_;
            return true;
        case kReportC:
        case kReportD:
        case kReportJ:
        case kReportG:
            return true;
        case kLineConfig:
            // Lowest byte first: 115200 is 0x0001C200 and goes out as 00 C2 01 00.
            for (int i = 0; i < 4; ++i) {
                buffer[1 + i] = static_cast<std::uint8_t>(line_.baudRate >> (8 * i));
            }
            std::copy(line_.lineSettings.begin(), line_.lineSettings.end(), buffer + 5);
            return true;
        case kReportI:
            std::copy(reportI_.begin(), reportI_.end(), buffer + 1);
            return true;
        default:
            return false;
    }
}

bool AdapterModel::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    if (!attached_ || length < FeatureLength(buffer[0])) return false;
    switch (buffer[0]) {
        case kControl:
            // Opening takes two steps: this only sets the state byte, and kActivate then opens the
            // link if that byte is 0. The same value 2 sent while the link is open closes it.
            if (buffer[1] == 2 && !linkOpen_) {
                state_ = options_.stateAtOpen;
            } else if (buffer[1] == 1 || buffer[1] == 2) {
                state_ = 0;
                linkOpen_ = false;
                enabled_ = false;
            } else {
                return false;
            }
            return true;
        case kActivate:
            // With any other state the request is still accepted but changes nothing, so success
            // here does not prove that the link opened.
            if (state_ == 0) {
                state_ = 1;
                linkOpen_ = true;
            }
            return true;
        case kEnable:
            if (options_.refuseEnable || !linkOpen_) return false;
            enabled_ = buffer[1] != 0;
            return true;
        case kLineConfig:
            // Only the top byte needs the cast before its shift: the others fit in an int, while
            // 0xFF << 24 would not.
            line_.baudRate = static_cast<std::uint32_t>(buffer[1]) | buffer[2] << 8 |
                             buffer[3] << 16 | static_cast<std::uint32_t>(buffer[4]) << 24;
            std::copy_n(buffer + 5, 4, line_.lineSettings.begin());
            return true;
        case kReportH:
            if (buffer[1] > 2) return false;
            reportH_ = buffer[1];
            return true;
        case kReportI:
            std::copy_n(buffer + 1, 4, reportI_.begin());
            return true;
        case kReportK: {
            // Only a change from clear to set counts: 0x00 then 0x04 announces, a second 0x04 does
            // not. The new value is stored even with the link down, so a bit raised too early must
            // be cleared and set again.
            const bool comesUp = (reportK_ & kConsoleRunBit) == 0 && (buffer[1] & kConsoleRunBit) != 0;
            reportK_ = buffer[1];
            if (comesUp && linkOpen_ && enabled_ && !Silent()) {
                Send(options_.neutral.data(), options_.neutral.size());
            }
            return true;
        }
        default:
            return false;
    }
}

bool AdapterModel::WriteOutput(const std::uint8_t* buffer, std::uint32_t length) {
    if (!attached_ || length < 2) return false;
    // An ID below the base wraps to a huge count, but the next line rejects it before the count is
    // used. ID 0x86 carries 6 bytes and so needs a length of at least 7.
    const std::uint32_t count = buffer[0] - kDataReportBase;
    if (buffer[0] <= kDataReportBase || count > length - 1) return false;
    // Bytes that arrive while the serial link is down are lost.
    if (!enabled_) return true;
    for (std::uint32_t i = 1; i <= count; ++i) ReceiveByte(buffer[i]);
    return true;
}

void AdapterModel::ReceiveByte(std::uint8_t byte) {
    // Frames are delimited by count alone, so one may span several reports and one report may
    // finish several frames.
    pending_[pendingCount_++] = byte;
    if (pendingCount_ == pending_.size()) {
        pendingCount_ = 0;
        ReceiveFrame();
    }
}

void AdapterModel::ReceiveFrame() {
    // Read before the counter goes up, so that with silentAfter at 3 the third frame is still
    // echoed and the fourth is not.
    const bool silent = Silent();
    console_ = DecodeWireFrame(pending_);
    log_[counters_.framesReceived % kFrameLogDepth] = {pending_, console_};
    ++counters_.framesReceived;
    ++framesSincePlug_;
    if (!silent) {
        // One byte longer than a frame, to leave room for the stray byte.
        std::array<std::uint8_t, 7> echo{};
        std::copy(pending_.begin(), pending_.end(), echo.begin());
        std::size_t count = pending_.size();
        bool injected = false;
        if (options_.corruptEchoByte && *options_.corruptEchoByte < pending_.size()) {
            echo[*options_.corruptEchoByte] = static_cast<std::uint8_t>(~echo[*options_.corruptEchoByte]);
            injected = true;
        }
        if (options_.extraByteAfterEcho) {
            echo[count++] = kStrayByte;
            injected = true;
        }
        if (injected) ++counters_.echoFailuresInjected;
        Send(echo.data(), count);
    }
    // Needed here for a frame that queued no echo: with nothing to take, TakeInputReport would not
    // get as far as its own check.
    CheckUnplug();
}

bool AdapterModel::Silent() const {
    return options_.silentAfter && framesSincePlug_ >= *options_.silentAfter;
}

void AdapterModel::Send(const std::uint8_t* bytes, std::size_t count) {
    // A chunk of 0 would keep the loop below from ever advancing, hence the lower bound. With a
    // chunk of 4, a six-byte echo becomes reports 0x84 and 0x82.
    const std::size_t chunk = std::clamp<std::size_t>(options_.chunk, 1, kMaxReportPayload);
    const bool delayed = options_.echoDelayMs != 0 && (!options_.delayOnly || *options_.delayOnly == framesSincePlug_);
    const std::uint64_t due = nowMs_ + (delayed ? options_.echoDelayMs : 0);
    for (std::size_t sent = 0; sent < count;) {
        const std::size_t n = std::min(chunk, count - sent);
        // A dropped chunk still counts as sent, so the PC sees a gap in the bytes, not a late
        // copy.
        if (queueCount_ == queue_.size()) {
            ++counters_.reportsDropped;
        } else {
            QueuedReport& report = queue_[(queueHead_ + queueCount_++) % queue_.size()];
            report.bytes.fill(0);
            report.bytes[0] = static_cast<std::uint8_t>(kDataReportBase + n);
            std::copy_n(bytes + sent, n, report.bytes.begin() + 1);
            report.dueMs = due;
            report.delayed = delayed;
        }
        sent += n;
    }
}

bool AdapterModel::TakeInputReport(std::uint8_t* report, std::uint32_t length) {
    // Only the head's due time is tested, which is what makes later output wait behind a held
    // report.
    if (!attached_ || queueCount_ == 0 || queue_[queueHead_].dueMs > nowMs_) return false;
    const QueuedReport& next = queue_[queueHead_];
    const std::size_t copied = std::min<std::size_t>(length, next.bytes.size());
    std::copy_n(next.bytes.begin(), copied, report);
    std::fill(report + copied, report + length, std::uint8_t{0});
    if (next.delayed) ++counters_.delayedReportsTaken;
    queueHead_ = (queueHead_ + 1) % queue_.size();
    --queueCount_;
    CheckUnplug();
    return true;
}

void AdapterModel::Flush() {
    // Stops at the first held report, so those queued behind it stay too.
    while (queueCount_ != 0 && queue_[queueHead_].dueMs <= nowMs_) {
        queueHead_ = (queueHead_ + 1) % queue_.size();
        --queueCount_;
    }
}

std::optional<std::uint64_t> AdapterModel::HeldUntil() const {
    if (queueCount_ == 0 || queue_[queueHead_].dueMs <= nowMs_) return std::nullopt;
    return queue_[queueHead_].dueMs;
}

void AdapterModel::CheckUnplug() {
    // Gone once the last frame's echo has been taken.
    if (options_.unplugAfter && framesSincePlug_ >= *options_.unplugAfter && queueCount_ == 0) {
        attached_ = false;
    }
}

std::size_t AdapterModel::LoggedFrames() const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(counters_.framesReceived, kFrameLogDepth));
}

// The index must be below LoggedFrames(). After 300 frames the oldest kept is number 44, counting
// from 0, so index 0 reads slot 44 and index 255 wraps to slot 43. The reference is to a slot that
// later frames overwrite.
const ReceivedFrame& AdapterModel::LoggedFrame(std::size_t index) const {
    const std::uint64_t oldest = counters_.framesReceived - LoggedFrames();
    return log_[(oldest + index) % kFrameLogDepth];
}

}  // namespace zav::adapter
