/*
 * Plays HID devices and overlapped transfers in memory. A handle maps to a slot in interfaces_,
 * whose behaviour, if set, answers the reports. Starting a transfer claims an entry in inFlight_,
 * found again by the address of its Transfer; a script or the device decides its outcome, and an
 * entry left pending stays claimed until GetTransferResult or FinishAbandonedTransfers frees it.
 * Sleeps and timed-out waits add to nowMs_ instead of waiting. Misuse is noted in violations_ and
 * the run goes on.
 */
#include "tests/fakes/fake_hid_platform.h"

#include <algorithm>
#include <cstring>

namespace zav::testing {

using platform::Event;
using platform::Handle;
using platform::TransferStart;
using platform::WaitResult;

// Sets only the path, so the IDs, caps and readable flags are FakeInterface's own defaults.
FakeInterface FakeInterface::Adapter(std::u16string path) {
    FakeInterface interface;
    interface.path = std::move(path);
    return interface;
}

FakeInterface FakeInterface::Other(std::u16string path, std::uint16_t vendorId,
                                   std::uint16_t productId) {
    FakeInterface interface;
    interface.path = std::move(path);
    interface.vendorId = vendorId;
    interface.productId = productId;
    return interface;
}

// Reserving up front lets the first 256 calls be logged without the log itself growing.
FakeHidPlatform::FakeHidPlatform() { calls_.reserve(256); }

FakeHidPlatform::~FakeHidPlatform() = default;

// The returned index stays good after Unplug, which keeps the slot; handles_ stores the same
// index.
std::size_t FakeHidPlatform::AddInterface(FakeInterface interface) {
    interfaces_.push_back(Slot{true, false, std::move(interface)});
    return interfaces_.size() - 1;
}

// Open handles stay in handles_, but Device() then yields null for them, so requests on them fail
// while CloseDevice still works. An unknown index throws std::out_of_range.
void FakeHidPlatform::Unplug(std::size_t index) { interfaces_.at(index).present = false; }

// Resets the log and the per-operation counts together; violations, the clock and transfers in
// flight are kept.
void FakeHidPlatform::ClearCalls() {
    calls_.clear();
    counts_.fill(0);
}

std::vector<FakeCall> FakeHidPlatform::CallsOf(FakeOp op) const {
    std::vector<FakeCall> selected;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(selected),
                 [op](const FakeCall& call) { return call.op == op; });
    return selected;
}

// Lists Sleep calls only, in call order; timeouts spent in WaitForTransfer are not included.
std::vector<std::uint32_t> FakeHidPlatform::Sleeps() const {
    std::vector<std::uint32_t> waits;
    for (const FakeCall& call : calls_) {
        if (call.op == FakeOp::Sleep) waits.push_back(call.value);
    }
    return waits;
}

bool FakeHidPlatform::IsHeld(std::size_t index) const { return interfaces_.at(index).held; }

// A closed event leaves 0 in its place, so the nonzero entries are the open ones.
std::size_t FakeHidPlatform::OpenEventCount() const {
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(),
                                                  [](Event event) { return event != 0; }));
}

// Finished and cancelled transfers still count here until their result is collected.
std::size_t FakeHidPlatform::TransfersInFlight() const {
    return static_cast<std::size_t>(std::count_if(inFlight_.begin(), inFlight_.end(), [](const InFlight& entry) {
        return entry.state != SlotState::Free;
    }));
}

// Acts out requests that complete after the caller stopped tracking them: a late read writes into
// its buffer now, so that buffer must still exist. Each occupied entry is freed, whatever its
// outcome. The return value counts the bytes written; 64 bytes of data for a 16-byte read add 16.
std::size_t FakeHidPlatform::FinishAbandonedTransfers() {
    std::size_t written = 0;
    for (InFlight& entry : inFlight_) {
        if (entry.state == SlotState::Free) continue;
        if (entry.outcome == TransferOutcome::LateCompletion && entry.readBuffer != nullptr) {
            const std::size_t count = std::min<std::size_t>(entry.data.size(), entry.length);
            std::copy_n(entry.data.begin(), count, entry.readBuffer);
            written += count;
        }
        entry = InFlight{};
    }
    return written;
}

// The count goes up even when recording is off, but then there is no call to return, so callers
// must check for null before adding to it. The pointer leads into calls_ and should not be kept
// past the next recorded call. When `bytes` is given, `length` bytes must be readable there.
FakeCall* FakeHidPlatform::Record(FakeOp op, Handle handle, std::uint32_t length, std::uint32_t value,
                                  const void* bytes) {
    ++counts_[Index(op)];
    if (!recording_) return nullptr;
    FakeCall& call = calls_.emplace_back();
    call.op = op;
    call.handle = handle;
    call.length = length;
    call.value = value;
    if (bytes != nullptr) {
        const auto* begin = static_cast<const std::uint8_t*>(bytes);
        call.bytes.assign(begin, begin + length);
    }
    return &call;
}

// Null covers both a handle that is not open and one whose device was unplugged, so callers treat
// the two alike.
FakeHidPlatform::Slot* FakeHidPlatform::Device(Handle handle) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return nullptr;
    Slot& slot = interfaces_[found->second];
    return slot.present ? &slot : nullptr;
}

// Matches by address, so the caller has to pass the very Transfer object it started with, not a
// copy.
FakeHidPlatform::InFlight* FakeHidPlatform::Find(const platform::Transfer& transfer) {
    for (InFlight& entry : inFlight_) {
        if (entry.state != SlotState::Free && entry.transfer == &transfer) return &entry;
    }
    return nullptr;
}

// The entry is not claimed until Begin marks it Pending. Running out is noted as a violation, as
// it means earlier transfers were not collected.
FakeHidPlatform::InFlight* FakeHidPlatform::FreeEntry() {
    for (InFlight& entry : inFlight_) {
        if (entry.state == SlotState::Free) return &entry;
    }
    violations_.push_back("too many transfers in flight");
    return nullptr;
}

// The index counts present interfaces only. With three slots of which the first is unplugged,
// index 0 gives the second, 1 the third and 2 NoInterface.
platform::InterfaceLookup FakeHidPlatform::GetInterfacePath(std::uint32_t index, std::u16string& path) {
    Record(FakeOp::GetInterfacePath, 0, 0, index);
    std::uint32_t position = 0;
    for (const Slot& slot : interfaces_) {
        if (!slot.present) continue;
        if (position++ != index) continue;
        // An interface with unreadable details still takes up its index, so a caller can tell it
        // from the end of the list and go on to the next.
        if (!slot.interface.detailReadable) return platform::InterfaceLookup::Failed;
        path = slot.interface.path;
        return platform::InterfaceLookup::Found;
    }
    return platform::InterfaceLookup::NoInterface;
}

Handle FakeHidPlatform::OpenDevice(const char16_t* path) {
    if (FakeCall* call = Record(FakeOp::OpenDevice, 0)) call->path = path;
    for (std::size_t index = 0; index < interfaces_.size(); ++index) {
        Slot& slot = interfaces_[index];
        if (!slot.present || slot.interface.path != path) continue;
        // Opened without sharing: a held device cannot be opened again.
        if (!slot.interface.openable || slot.held) return platform::kInvalidHandle;
        slot.held = true;
        // Handle numbers are not reused after a close, so a stale handle is recognised instead of
        // reaching a newer open.
        const Handle handle = nextHandle_++;
        handles_[handle] = index;
        return handle;
    }
    return platform::kInvalidHandle;
}

void FakeHidPlatform::CloseDevice(Handle handle) {
    Record(FakeOp::CloseDevice, handle);
    const auto found = handles_.find(handle);
    if (found == handles_.end()) {
        violations_.push_back("close of a handle that is not open");
        return;
    }
    // Each transfer still in flight adds its own violation. The entries are not freed, so they go
    // on showing in TransfersInFlight.
    for (const InFlight& entry : inFlight_) {
        if (entry.state != SlotState::Free && entry.handle == handle) {
            violations_.push_back("device closed with a transfer in flight");
        }
    }
    // Goes through handles_ and not Device(), so closing also releases the hold on an unplugged
    // device.
    interfaces_[found->second].held = false;
    handles_.erase(found);
}

bool FakeHidPlatform::GetAttributes(Handle handle, platform::HidAttributes& attributes) {
    Record(FakeOp::GetAttributes, handle);
    Slot* device = Device(handle);
    if (device == nullptr || !device->interface.attributesReadable) return false;
    attributes.vendorId = device->interface.vendorId;
    attributes.productId = device->interface.productId;
    return true;
}

bool FakeHidPlatform::GetCaps(Handle handle, platform::HidCaps& caps) {
    Record(FakeOp::GetCaps, handle);
    Slot* device = Device(handle);
    if (device == nullptr || !device->interface.capsReadable) return false;
    caps = device->interface.caps;
    return true;
}

// The count is stored as given, without limits, and GetNumInputBuffers reads it back. An unplugged
// device ignores it.
void FakeHidPlatform::SetNumInputBuffers(Handle handle, std::uint32_t count) {
    Record(FakeOp::SetNumInputBuffers, handle, 0, count);
    if (Slot* device = Device(handle)) device->interface.driverQueueDepth = count;
}

bool FakeHidPlatform::GetNumInputBuffers(Handle handle, std::uint32_t& count) {
    Record(FakeOp::GetNumInputBuffers, handle);
    Slot* device = Device(handle);
    if (device == nullptr) return false;
    count = device->interface.driverQueueDepth;
    return true;
}

bool FakeHidPlatform::GetSerialNumberString(Handle handle, void* buffer, std::uint32_t length) {
    Record(FakeOp::GetSerialNumberString, handle, length);
    Slot* device = Device(handle);
    if (device == nullptr || refused_[Index(FakeOp::GetSerialNumberString)] ||
        device->interface.serial.empty()) {
        return false;
    }
    const std::u16string& serial = device->interface.serial;
    // The size is in bytes and includes the terminator: a serial of 8 characters needs 18 bytes,
    // so a 16-byte buffer is refused and left untouched.
    const std::size_t bytes = (serial.size() + 1) * sizeof(char16_t);
    if (bytes > length) return false;
    std::memcpy(buffer, serial.c_str(), bytes);
    return true;
}

bool FakeHidPlatform::GetFeature(Handle handle, std::uint8_t* buffer, std::uint32_t length) {
    // Logged before the device answers, so the recorded bytes are the request as the caller filled
    // it in, not the reply.
    Record(FakeOp::GetFeature, handle, length, 0, buffer);
    Slot* device = Device(handle);
    // A refusal set for the operation stops the request before the behaviour sees it. With no
    // behaviour the request succeeds and the buffer stays as it was.
    if (device == nullptr || refused_[Index(FakeOp::GetFeature)]) return false;
    return device->interface.behavior == nullptr || device->interface.behavior->GetFeature(buffer, length);
}

bool FakeHidPlatform::SetFeature(Handle handle, const std::uint8_t* buffer, std::uint32_t length) {
    Record(FakeOp::SetFeature, handle, length, 0, buffer);
    Slot* device = Device(handle);
    if (device == nullptr || refused_[Index(FakeOp::SetFeature)]) return false;
    return device->interface.behavior == nullptr || device->interface.behavior->SetFeature(buffer, length);
}

bool FakeHidPlatform::GetInputReport(Handle handle, std::uint8_t* buffer, std::uint32_t length) {
    Record(FakeOp::GetInputReport, handle, length, 0, buffer);
    Slot* device = Device(handle);
    if (device == nullptr || refused_[Index(FakeOp::GetInputReport)]) return false;
    if (device->interface.behavior == nullptr) return true;
    // Empty and Failed both come back as false here; the caller cannot tell them apart.
    return device->interface.behavior->ReadInput(buffer, length) == ReportRead::Report;
}

bool FakeHidPlatform::SetOutputReport(Handle handle, const std::uint8_t* buffer, std::uint32_t length) {
    Record(FakeOp::SetOutputReport, handle, length, 0, buffer);
    Slot* device = Device(handle);
    if (device == nullptr || refused_[Index(FakeOp::SetOutputReport)]) return false;
    return device->interface.behavior == nullptr || device->interface.behavior->WriteOutput(buffer, length);
}

bool FakeHidPlatform::FlushQueue(Handle handle) {
    Record(FakeOp::FlushQueue, handle);
    Slot* device = Device(handle);
    if (device == nullptr || refused_[Index(FakeOp::FlushQueue)]) return false;
    if (device->interface.behavior != nullptr) device->interface.behavior->Flush();
    return true;
}

Event FakeHidPlatform::CreateTransferEvent() {
    Record(FakeOp::CreateTransferEvent, 0);
    // A failure asked for by the test is not a violation, unlike running out of places below.
    if (failEvents_) return 0;
    for (Event& event : events_) {
        if (event == 0) {
            // The place is reused but the number is new, so closing an old event twice is noticed.
            event = nextEvent_++;
            return event;
        }
    }
    violations_.push_back("too many events open");
    return 0;
}

void FakeHidPlatform::CloseTransferEvent(Event event) {
    Record(FakeOp::CloseTransferEvent, 0, 0, static_cast<std::uint32_t>(event));
    for (const InFlight& entry : inFlight_) {
        if (entry.state != SlotState::Free && entry.event == event) {
            violations_.push_back("event closed while its transfer is in flight");
        }
    }
    const auto found = std::find(events_.begin(), events_.end(), event);
    // Zero needs its own check, because the search would match a free place, which also holds 0.
    if (event == 0 || found == events_.end()) {
        violations_.push_back("close of an event that is not open");
        return;
    }
    *found = 0;
}

// Packs as many whole reports as fit, back to back. With 8-byte reports and a 20-byte buffer it
// reads at offsets 0 and 8, then stops because 16 + 8 exceeds 20, and returns 16.
std::uint32_t FakeHidPlatform::DeliverReports(Slot& device, std::uint8_t* buffer, std::uint32_t length,
                                              bool& failed) {
    failed = false;
    const std::uint32_t reportLength = device.interface.caps.inputReportByteLength;
    FakeDeviceBehavior* behavior = device.interface.behavior.get();
    if (behavior == nullptr || reportLength == 0) return 0;
    std::uint32_t delivered = 0;
    while (delivered + reportLength <= length) {
        const ReportRead read = behavior->ReadInput(buffer + delivered, reportLength);
        if (read == ReportRead::Failed) {
            // A device that fails after some reports were delivered still yields those; `failed`
            // is set only when there is nothing to hand over.
            failed = delivered == 0;
            break;
        }
        if (read == ReportRead::Empty) break;
        delivered += reportLength;
    }
    return delivered;
}

void FakeHidPlatform::Begin(InFlight& entry, platform::Transfer& transfer, Handle handle,
                            std::uint8_t* readBuffer, const std::uint8_t* writeBuffer, std::uint32_t length) {
    // Clears what an earlier transfer left behind, such as its data and byte count. A null
    // readBuffer is what later marks the entry as a write.
    entry = InFlight{};
    entry.state = SlotState::Pending;
    entry.transfer = &transfer;
    entry.handle = handle;
    entry.readBuffer = readBuffer;
    entry.writeBuffer = writeBuffer;
    entry.length = length;
    entry.event = transfer.event;
}

// Completes a finished read or write: the data reaches the caller's buffer
// or the device.
void FakeHidPlatform::Finish(InFlight& entry) {
    Slot* device = Device(entry.handle);
    if (entry.readBuffer != nullptr) {
        // Scripted data wins over the device and is cut to the caller's length. A scripted read
        // without data falls through to the device's own reports.
        if (entry.scripted && !entry.data.empty()) {
            const std::size_t count = std::min<std::size_t>(entry.data.size(), entry.length);
            std::memcpy(entry.readBuffer, entry.data.data(), count);
            entry.transferred = static_cast<std::uint32_t>(count);
        } else if (device != nullptr && entry.transferred == 0) {
            // Skipped when StartRead has already placed reports in the buffer; delivering again
            // would overwrite them with the next ones.
            bool failed = false;
            entry.transferred = DeliverReports(*device, entry.readBuffer, entry.length, failed);
        }
    } else {
        if (device != nullptr && device->interface.behavior != nullptr) {
            device->interface.behavior->WriteOutput(entry.writeBuffer, entry.length);
        }
        entry.transferred = entry.length;
    }
    entry.state = SlotState::Finished;
}

TransferStart FakeHidPlatform::StartRead(Handle handle, std::uint8_t* buffer, std::uint32_t length,
                                         platform::Transfer& transfer, std::uint32_t& transferred) {
    Record(FakeOp::StartRead, handle, length);
    Slot* device = Device(handle);
    if (device == nullptr) return TransferStart::Failed;
    InFlight* entry = FreeEntry();
    if (entry == nullptr) return TransferStart::Failed;
    Begin(*entry, transfer, handle, buffer, nullptr, length);
    // The hook runs with the entry already claimed but before the script is consulted, so an
    // outcome it queues applies to this very transfer.
    if (transferStart_) transferStart_(FakeOp::StartRead);
    if (!readScript_.empty()) {
        entry->scripted = true;
        entry->outcome = readScript_.front().outcome;
        // The data has to be moved out before pop_front destroys the step.
        entry->data = std::move(readScript_.front().data);
        readScript_.pop_front();
    } else {
        // Unscripted: whatever the device has queued, or a pending read.
        bool failed = false;
        // Asks the device straight away. Reports on hand complete the read at once; none leaves it
        // pending, to be tried again by each wait; a failed device frees the entry, so nothing
        // stays in flight.
        entry->transferred = DeliverReports(*device, buffer, length, failed);
        if (failed) {
            *entry = InFlight{};
            return TransferStart::Failed;
        }
        entry->outcome = entry->transferred > 0 ? TransferOutcome::CompleteAtOnce
                                                : TransferOutcome::PendingThenFinish;
    }
    return Start(*entry, transferred);
}

// How a transfer begins once its outcome is known: done at once, refused,
// or left pending for the wait.
TransferStart FakeHidPlatform::Start(InFlight& entry, std::uint32_t& transferred) {
    switch (entry.outcome) {
    case TransferOutcome::CompleteAtOnce:
        Finish(entry);
        // The count is copied out before the entry is cleared on the next line.
        transferred = entry.transferred;
        entry = InFlight{};
        return TransferStart::Completed;
    case TransferOutcome::Fail:
        entry = InFlight{};
        return TransferStart::Failed;
    default:
        // The entry stays claimed and `transferred` is not touched; the caller gets the count from
        // GetTransferResult.
        return TransferStart::Pending;
    }
}

TransferStart FakeHidPlatform::StartWrite(Handle handle, const std::uint8_t* buffer, std::uint32_t length,
                                          platform::Transfer& transfer, std::uint32_t& transferred) {
    Record(FakeOp::StartWrite, handle, length, 0, buffer);
    Slot* device = Device(handle);
    if (device == nullptr) return TransferStart::Failed;
    InFlight* entry = FreeEntry();
    if (entry == nullptr) return TransferStart::Failed;
    Begin(*entry, transfer, handle, nullptr, buffer, length);
    if (transferStart_) transferStart_(FakeOp::StartWrite);
    if (!writeScript_.empty()) {
        entry->scripted = true;
        entry->outcome = writeScript_.front().outcome;
        writeScript_.pop_front();
    } else {
        FakeDeviceBehavior* behavior = device->interface.behavior.get();
        // Unscripted writes go to the device here and never stay pending, so a refusal can be
        // reported as a failed start.
        const bool accepted = behavior == nullptr || behavior->WriteOutput(buffer, length);
        *entry = InFlight{};
        if (!accepted) return TransferStart::Failed;
        transferred = length;
        return TransferStart::Completed;
    }
    return Start(*entry, transferred);
}

WaitResult FakeHidPlatform::WaitForTransfer(platform::Transfer& transfer, std::uint32_t timeoutMs) {
    Record(FakeOp::WaitForTransfer, 0, 0, timeoutMs);
    InFlight* entry = Find(transfer);
    if (transfer.event == 0 || entry == nullptr) return WaitResult::Failed;
    // Checked before the unplugged test, so a transfer that finished earlier still signals after
    // its device is gone.
    if (entry->state == SlotState::Finished) return WaitResult::Signalled;
    if (Device(entry->handle) == nullptr) return WaitResult::Failed;  // unplugged
    switch (entry->outcome) {
    case TransferOutcome::PendingThenFinish:
        if (entry->scripted || entry->readBuffer == nullptr) {
            Finish(*entry);
            return WaitResult::Signalled;
        }
        // Unscripted read: a report may have arrived since the start.
        Finish(*entry);
        if (entry->transferred > 0) return WaitResult::Signalled;
        // Nothing had arrived, so the read goes back to Pending and a later wait or result call
        // can try the device again; this wait then runs into its timeout.
        entry->state = SlotState::Pending;
        break;
    case TransferOutcome::WaitFails:
        return WaitResult::Failed;
    default:
        break;
    }
    // A real wait would hang here. Recording a violation and failing lets the test end and report
    // it.
    if (timeoutMs == kInfiniteWait) {
        violations_.push_back("endless wait on a transfer that never finishes");
        return WaitResult::Failed;
    }
    // The full timeout is taken as elapsed: with the clock at 1000, a wait of 250 leaves it at
    // 1250.
    nowMs_ += timeoutMs;
    return WaitResult::TimedOut;
}

// Collects the byte count and frees the entry. The one case that keeps the entry is a pending
// transfer asked for without `wait`, so that call can be repeated.
std::uint32_t FakeHidPlatform::GetTransferResult(Handle handle, platform::Transfer& transfer, bool wait) {
    Record(FakeOp::GetTransferResult, handle, 0, wait ? 1 : 0);
    InFlight* entry = Find(transfer);
    if (entry == nullptr) return 0;
    if (entry->state == SlotState::Pending && !wait) return 0;  // still running
    // With `wait` set, a transfer that can finish does so now, even if WaitForTransfer was never
    // called.
    if (entry->state == SlotState::Pending && entry->outcome == TransferOutcome::PendingThenFinish) {
        Finish(*entry);
    }
    if (entry->state == SlotState::Cancelled && entry->outcome == TransferOutcome::LateCompletion &&
        entry->readBuffer != nullptr) {
        // The cancel came too late: the request finished with its data.
        const std::size_t count = std::min<std::size_t>(entry->data.size(), entry->length);
        std::copy_n(entry->data.begin(), count, entry->readBuffer);
        entry->transferred = static_cast<std::uint32_t>(count);
    }
    // A finished transfer reports its bytes and a late completion the bytes copied above; a plain
    // cancel gives 0. A cancelled 32-byte read with 64 bytes of late data therefore returns 32.
    const std::uint32_t count = entry->state == SlotState::Finished ? entry->transferred
                              : entry->outcome == TransferOutcome::LateCompletion ? entry->transferred
                                                                                  : 0;
    *entry = InFlight{};
    return count;
}

// Marks only this handle's pending transfers. Finished ones keep their result, and cancelled ones
// hold their entry until GetTransferResult collects them, as the request may still have completed.
void FakeHidPlatform::CancelIo(Handle handle) {
    Record(FakeOp::CancelIo, handle);
    for (InFlight& entry : inFlight_) {
        if (entry.state == SlotState::Pending && entry.handle == handle) entry.state = SlotState::Cancelled;
    }
}

platform::OsVersion FakeHidPlatform::GetOsVersion() {
    Record(FakeOp::GetOsVersion, 0);
    return osVersion_;
}

// Returns at once; only the simulated clock moves, and the logged value feeds Sleeps().
void FakeHidPlatform::Sleep(std::uint32_t milliseconds) {
    Record(FakeOp::Sleep, 0, 0, milliseconds);
    nowMs_ += milliseconds;
}

}  // namespace zav::testing
