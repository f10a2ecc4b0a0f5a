// A scripted HID platform for tests: a list of interfaces that are or are not
// the adapter, transfers that complete, go pending, time out or fail as a
// test asks, virtual time, and a record of every call with its bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/hid_platform.h"
#include "tests/fakes/fake_device_behavior.h"

namespace zav::testing {

inline constexpr std::uint32_t kInfiniteWait = 0xFFFFFFFF;

// One HID interface as the enumeration shows it.
struct FakeInterface {
    std::u16string path;
    std::uint16_t vendorId = 0x10C4;
    std::uint16_t productId = 0x8253;
    bool openable = true;            // false: the open fails (held elsewhere, no access)
    bool attributesReadable = true;  // false: the attributes request fails
    bool capsReadable = true;        // false: descriptor or capabilities unreadable
    bool detailReadable = true;      // false: the walk's lookup fails at this index
    platform::HidCaps caps{64, 64, 9};
    std::uint32_t driverQueueDepth = 32;  // what the input-buffer count reads back
    std::u16string serial;                // empty: no serial string
    // Answers the device's reports; none: reads find nothing, writes and
    // report requests succeed, and gets leave the buffer as handed in.
    std::shared_ptr<FakeDeviceBehavior> behavior;

    static FakeInterface Adapter(std::u16string path);
    static FakeInterface Other(std::u16string path, std::uint16_t vendorId = 0x045E,
                               std::uint16_t productId = 0x028E);
};

enum class FakeOp : std::uint8_t {
    GetInterfacePath,
    OpenDevice,
    CloseDevice,
    GetAttributes,
    GetCaps,
    SetNumInputBuffers,
    GetNumInputBuffers,
    GetSerialNumberString,
    GetFeature,
    SetFeature,
    GetInputReport,
    SetOutputReport,
    FlushQueue,
    CreateTransferEvent,
    CloseTransferEvent,
    StartRead,
    StartWrite,
    WaitForTransfer,
    GetTransferResult,
    CancelIo,
    GetOsVersion,
    Sleep,
};
inline constexpr std::size_t kFakeOpCount = static_cast<std::size_t>(FakeOp::Sleep) + 1;

// One platform call as it was made.
struct FakeCall {
    FakeOp op;
    platform::Handle handle = 0;
    std::uint32_t length = 0;  // byte count handed in
    // GetInterfacePath: index; SetNumInputBuffers: count; WaitForTransfer:
    // time-out; GetTransferResult: wait flag; Sleep: milliseconds.
    std::uint32_t value = 0;
    std::vector<std::uint8_t> bytes;  // the buffer as handed in (requests, writes)
    std::u16string path;              // OpenDevice
};

enum class TransferOutcome {
    CompleteAtOnce,     // the start completes the transfer
    PendingThenFinish,  // pending; the wait sees it finished
    TimeOut,            // pending; the wait runs out (after its time-out, in virtual time)
    Fail,               // the start fails
    WaitFails,          // pending; the wait itself fails
    LateCompletion,     // times out; after the cancel it still finishes, writing `data`
};

struct ScriptedTransfer {
    TransferOutcome outcome = TransferOutcome::CompleteAtOnce;
    // Reads: the bytes delivered (empty: the behaviour's reports). Late
    // completion: the bytes the cancelled request writes when it finishes.
    std::vector<std::uint8_t> data;
};

class FakeHidPlatform final : public platform::HidPlatform {
public:
    FakeHidPlatform();
    ~FakeHidPlatform() override;
    FakeHidPlatform(const FakeHidPlatform&) = delete;
    FakeHidPlatform& operator=(const FakeHidPlatform&) = delete;

    // Set-up. Interfaces are enumerated in the order added.
    std::size_t AddInterface(FakeInterface interface);
    FakeInterface& Interface(std::size_t index) { return interfaces_.at(index).interface; }
    // The device is gone: it leaves the enumeration, and its open handles'
    // transfers and report requests fail from now on.
    void Unplug(std::size_t index);
    void SetOsVersion(platform::OsVersion version) { osVersion_ = version; }
    // Scripted outcomes are used by the next reads / writes, in order, on any
    // handle; with none queued the behaviour decides.
    void ScriptRead(ScriptedTransfer transfer) { readScript_.push_back(std::move(transfer)); }
    void ScriptWrite(ScriptedTransfer transfer) { writeScript_.push_back(std::move(transfer)); }
    // Called with StartRead or StartWrite as each transfer starts, before its
    // scripted outcome is looked up: a test may script transfers one at a time.
    void OnTransferStart(std::function<void(FakeOp)> hook) { transferStart_ = std::move(hook); }
    // Refused report requests (GetFeature, SetFeature, GetInputReport,
    // SetOutputReport, FlushQueue, GetSerialNumberString) return false.
    void Refuse(FakeOp op, bool refused = true) { refused_[Index(op)] = refused; }
    void FailEventCreation(bool fails = true) { failEvents_ = fails; }

    // Records. With recording off nothing is kept but the counts, and the
    // transfer and report paths make no heap allocation.
    void SetRecording(bool on) { recording_ = on; }
    void ClearCalls();
    const std::vector<FakeCall>& Calls() const { return calls_; }
    std::vector<FakeCall> CallsOf(FakeOp op) const;
    std::size_t CallCount(FakeOp op) const { return counts_[Index(op)]; }
    std::vector<std::uint32_t> Sleeps() const;
    std::uint64_t NowMs() const { return nowMs_; }

    std::size_t OpenHandleCount() const { return handles_.size(); }
    bool IsHeld(std::size_t index) const;
    std::size_t OpenEventCount() const;
    // Transfers that the platform may still touch (pending, or cancelled but
    // not yet waited for).
    std::size_t TransfersInFlight() const;
    // Lets every abandoned transfer finish now, as the OS would some time
    // after the caller gave up: late completions write their bytes into the
    // buffer they were given. Returns how many bytes were written.
    std::size_t FinishAbandonedTransfers();
    // Misuse seen by the fake (an event closed under a live transfer, ...).
    const std::vector<std::string>& Violations() const { return violations_; }

    // platform::HidPlatform
    platform::InterfaceLookup GetInterfacePath(std::uint32_t index, std::u16string& path) override;
    platform::Handle OpenDevice(const char16_t* path) override;
    void CloseDevice(platform::Handle handle) override;
    bool GetAttributes(platform::Handle handle, platform::HidAttributes& attributes) override;
    bool GetCaps(platform::Handle handle, platform::HidCaps& caps) override;
    void SetNumInputBuffers(platform::Handle handle, std::uint32_t count) override;
    bool GetNumInputBuffers(platform::Handle handle, std::uint32_t& count) override;
    bool GetSerialNumberString(platform::Handle handle, void* buffer, std::uint32_t length) override;
    bool GetFeature(platform::Handle handle, std::uint8_t* buffer, std::uint32_t length) override;
    bool SetFeature(platform::Handle handle, const std::uint8_t* buffer, std::uint32_t length) override;
    bool GetInputReport(platform::Handle handle, std::uint8_t* buffer, std::uint32_t length) override;
    bool SetOutputReport(platform::Handle handle, const std::uint8_t* buffer,
                         std::uint32_t length) override;
    bool FlushQueue(platform::Handle handle) override;
    platform::Event CreateTransferEvent() override;
    void CloseTransferEvent(platform::Event event) override;
    platform::TransferStart StartRead(platform::Handle handle, std::uint8_t* buffer, std::uint32_t length,
                                      platform::Transfer& transfer, std::uint32_t& transferred) override;
    platform::TransferStart StartWrite(platform::Handle handle, const std::uint8_t* buffer,
                                       std::uint32_t length, platform::Transfer& transfer,
                                       std::uint32_t& transferred) override;
    platform::WaitResult WaitForTransfer(platform::Transfer& transfer, std::uint32_t timeoutMs) override;
    std::uint32_t GetTransferResult(platform::Handle handle, platform::Transfer& transfer,
                                    bool wait) override;
    void CancelIo(platform::Handle handle) override;
    platform::OsVersion GetOsVersion() override;
    void Sleep(std::uint32_t milliseconds) override;

private:
    struct Slot {
        bool present = true;
        bool held = false;
        FakeInterface interface;
    };
    enum class SlotState { Free, Pending, Finished, Cancelled };
    struct InFlight {
        SlotState state = SlotState::Free;
        platform::Transfer* transfer = nullptr;
        platform::Handle handle = 0;
        std::uint8_t* readBuffer = nullptr;
        const std::uint8_t* writeBuffer = nullptr;
        std::uint32_t length = 0;
        platform::Event event = 0;
        TransferOutcome outcome = TransferOutcome::CompleteAtOnce;
        bool scripted = false;
        std::vector<std::uint8_t> data;
        std::uint32_t transferred = 0;
    };

    static std::size_t Index(FakeOp op) { return static_cast<std::size_t>(op); }
    FakeCall* Record(FakeOp op, platform::Handle handle, std::uint32_t length = 0,
                     std::uint32_t value = 0, const void* bytes = nullptr);
    // The live device behind a handle; null for unknown or unplugged handles.
    Slot* Device(platform::Handle handle);
    InFlight* Find(const platform::Transfer& transfer);
    InFlight* FreeEntry();
    std::uint32_t DeliverReports(Slot& device, std::uint8_t* buffer, std::uint32_t length,
                                 bool& failed);
    static void Begin(InFlight& entry, platform::Transfer& transfer, platform::Handle handle,
                      std::uint8_t* readBuffer, const std::uint8_t* writeBuffer, std::uint32_t length);
    void Finish(InFlight& entry);
    platform::TransferStart Start(InFlight& entry, std::uint32_t& transferred);

    std::vector<Slot> interfaces_;
    std::map<platform::Handle, std::size_t> handles_;  // handle -> interface index
    platform::Handle nextHandle_ = 0x100;
    platform::OsVersion osVersion_{2, 6, 1};
    std::deque<ScriptedTransfer> readScript_;
    std::deque<ScriptedTransfer> writeScript_;
    std::function<void(FakeOp)> transferStart_;
    std::array<bool, kFakeOpCount> refused_{};
    bool failEvents_ = false;
    std::array<platform::Event, 16> events_{};  // 0: free
    platform::Event nextEvent_ = 0x1000;
    std::array<InFlight, 4> inFlight_{};
    bool recording_ = true;
    std::vector<FakeCall> calls_;
    std::array<std::size_t, kFakeOpCount> counts_{};
    std::uint64_t nowMs_ = 0;
    std::vector<std::string> violations_;
};

}  // namespace zav::testing
