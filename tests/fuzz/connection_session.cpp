/*
 * Sets up a fake platform from the input's header and drives connect, sends and disconnect against
 * a device that answers from the remaining bytes. Transfer scripts, feature and output requests
 * and polled reports all draw on one shared stream, so each answer shifts the meaning of those
 * after it. Session wraps the calls and collects broken rules as text. After a good connect, a
 * model-backed adapter replaces the first one and the library must work again without a reload.
 */
#include "tests/fuzz/connection_session.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/connection.h"
#include "tests/fakes/fake_hid_platform.h"
#include "tests/fakes/model_device.h"
#include "zavcore.h"

namespace zav::testing {
namespace {

// These masks split header byte 4: 0x2B, for example, asks for three sends on the NT 5.1 platform
// with the queue flush refused.
constexpr std::uint8_t kSendCountMask = 0x07;
constexpr std::uint8_t kNt51Platform = 0x08;
constexpr std::uint8_t kCapsUnreadable = 0x10;
constexpr std::uint8_t kFlushRefused = 0x20;
constexpr std::uint8_t kEventsFail = 0x40;
constexpr std::uint8_t kForeignDeviceFirst = 0x80;

constexpr platform::OsVersion kNt51{2, 5, 1};

// Far beyond what any one export needs, far short of for ever: more means
// the library keeps going against an adapter that keeps answering.
constexpr std::size_t kMaxTransfersPerCall = 256;
// Measured on the fake's virtual clock, so reaching the limit costs a fuzzing run no real waiting.
constexpr std::uint64_t kMaxWaitPerCallMs = 10000;

constexpr std::array<std::int32_t, 6> kConnectStatuses = {
    STATUS_OK, STATUS_ADAPTER_NOT_FOUND, STATUS_ADAPTER_OPEN_FAILED, STATUS_ADAPTER_NOT_READY,
    STATUS_ECHO_READ_FAILED, STATUS_ECHO_MISMATCH};
// Applies once connect has returned 0. STATUS_NOT_CONNECTED is absent, so a failed send or an
// unplugged adapter must not make later sends report that there is no connection.
constexpr std::array<std::int32_t, 4> kSendStatuses = {STATUS_OK, STATUS_ECHO_READ_FAILED, STATUS_SEND_FAILED,
                                                       STATUS_ECHO_MISMATCH};

// The answers after the header, in the order asked for, repeating.
class AnswerStream {
public:
    AnswerStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Next() {
        // An input of just the header has no answers. Zero then stands for each one, and the
        // remainder below never divides by zero.
        if (size_ == 0) return 0;
        const std::uint8_t value = data_[position_];
        position_ = (position_ + 1) % size_;
        return value;
    }
    std::vector<std::uint8_t> Counted() {
        // The count is one byte, so at most 255 bytes follow. The stream may wrap on the way: with
        // the answers 03 AA BB, the first call returns AA BB 03.
        std::vector<std::uint8_t> bytes(Next());
        for (std::uint8_t& byte : bytes) byte = Next();
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// An adapter that answers every report from the stream.
class StreamAdapter final : public FakeDeviceBehavior {
public:
    StreamAdapter(AnswerStream& answers, FakeHidPlatform& fake, std::size_t index)
        : answers_(answers), fake_(fake), index_(index) {}

    bool GetFeature(std::uint8_t* buffer, std::uint32_t length) override {
        if (!Accepted()) return false;
        // Byte 0 keeps the report ID as handed in, and a length of 0 or 1 draws no further
        // answers.
        for (std::uint32_t i = 1; i < length; ++i) buffer[i] = answers_.Next();
        return true;
    }
    bool SetFeature(const std::uint8_t*, std::uint32_t) override { return Accepted(); }
    bool WriteOutput(const std::uint8_t*, std::uint32_t) override { return Accepted(); }
    ReportRead ReadInput(std::uint8_t* report, std::uint32_t length) override {
        switch (answers_.Next() % 8) {
        case 1: return ReportRead::Empty;
        case 2: fake_.Unplug(index_); return ReportRead::Failed;
        default: break;
        }
        std::fill_n(report, length, std::uint8_t{0});
        const std::uint8_t id = answers_.Next();
        const std::uint32_t payload = answers_.Next();
        report[0] = id;
        // The payload is cut to the room after the ID: a count of 200 in a report of length 4
        // takes three answers, and the next question continues from there.
        for (std::uint32_t i = 0; i < payload && i + 1 < length; ++i) report[i + 1] = answers_.Next();
        return ReportRead::Report;
    }
    void Flush() override {}

private:
    bool Accepted() {
        switch (answers_.Next() % 8) {
        case 1: return false;
        // Unlike the single refusal above, this lasts: later transfers and report requests on the
        // device's open handles fail too.
        case 2: fake_.Unplug(index_); return false;
        default: return true;
        }
    }

    AnswerStream& answers_;
    FakeHidPlatform& fake_;
    std::size_t index_;
};

// How the transfer that is starting ends, when the stream decides it.
void ScriptTransfer(AnswerStream& answers, FakeHidPlatform& fake, FakeOp op) {
    ScriptedTransfer transfer;
    switch (answers.Next() % 16) {
    case 1: transfer.outcome = TransferOutcome::CompleteAtOnce; break;
    case 2: transfer.outcome = TransferOutcome::PendingThenFinish; break;
    case 3: transfer.outcome = TransferOutcome::TimeOut; break;
    case 4: transfer.outcome = TransferOutcome::Fail; break;
    case 5: transfer.outcome = TransferOutcome::WaitFails; break;
    case 6: transfer = {TransferOutcome::LateCompletion, answers.Counted()}; break;
    // The raw bytes need not form whole reports. A count of 0 leaves the data empty, and a read
    // then gets the device's own reports. For a write the count and bytes are still drawn, which
    // keeps the stream's layout the same for both directions.
    case 7: transfer = {TransferOutcome::CompleteAtOnce, answers.Counted()}; break;
    case 8: transfer = {TransferOutcome::PendingThenFinish, answers.Counted()}; break;
    default: return;
    }
    if (op == FakeOp::StartRead) {
        fake.ScriptRead(std::move(transfer));
    } else {
        fake.ScriptWrite(std::move(transfer));
    }
}

template <std::size_t N>
bool OneOf(std::int32_t status, const std::array<std::int32_t, N>& statuses) {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// Runs the exports one at a time and checks what each leaves behind.
class Session {
public:
    explicit Session(FakeHidPlatform& fake) : fake_(fake) {}

    template <typename Call>
    auto Make(const char* name, Call call) {
        const std::uint64_t startMs = fake_.NowMs();
        // Kept in a member, not a local, because the transfer-start hook calls Overrun while the
        // export is still running.
        callTransfers_ = Transfers();
        const auto result = call();
        if (fake_.OpenEventCount() != 0) Fault(name, "left a transfer event open");
        // Cancelled transfers not yet waited for count as well, so an export must cancel and then
        // wait before it returns.
        if (fake_.TransfersInFlight() != 0) Fault(name, "left a transfer in flight");
        if (fake_.NowMs() - startMs > kMaxWaitPerCallMs) Fault(name, "waited without bound");
        if (Overrun()) Fault(name, "kept reading or writing");
        return result;
    }
    // True once the call in progress has made more transfers than any needs.
    bool Overrun() const { return Transfers() - callTransfers_ > kMaxTransfersPerCall; }
    void Fault(const std::string& call, const std::string& what) { result.faults.push_back(call + ": " + what); }
    void Status(const char* call, std::int32_t status, const char* expected) {
        Fault(call, "returned " + std::to_string(status) + ", not " + expected);
    }

    ConnectionSession result;

private:
    std::size_t Transfers() const { return fake_.CallCount(FakeOp::StartRead) + fake_.CallCount(FakeOp::StartWrite); }

    FakeHidPlatform& fake_;
    std::size_t callTransfers_ = 0;
};

}  // namespace

Xbox360InputState SessionState(std::size_t send) {
    Xbox360InputState state{};
    // Neighbouring sends always differ: 0, 3 and 6 are released, 1 and 4 press a few controls, 2
    // and 5 press every button.
    switch (send % 3) {
    case 1:
        state.digital[0] = 1;
        state.digital[12] = 1;
        state.axis[0] = 100;
        state.axis[1] = -100;
        state.axis[3] = 127;
        break;
    case 2:
        std::fill(std::begin(state.digital), std::end(state.digital), 1);
        state.axis[0] = -127;
        state.axis[1] = 127;
        state.axis[2] = -1;
        state.axis[3] = 1;
        break;
    default: break;
    }
    return state;
}

ConnectionSession RunConnectionSession(const std::uint8_t* data, std::size_t size) {
    // A short input is no fault: the result keeps kNotMade and an empty fault list. The check also
    // protects the header reads and the subtraction that sizes the stream.
    if (size < kSessionHeaderSize) return {};
    const std::uint8_t flags = data[4];
    // Declared before the fake, and so destroyed after it, because the fake's device and transfer
    // hook hold references to the stream.
    AnswerStream answers(data + kSessionHeaderSize, size - kSessionHeaderSize);
    FakeHidPlatform fake;
    // Call counts are still kept, and Overrun depends on them.
    fake.SetRecording(false);
    if (flags & kNt51Platform) fake.SetOsVersion(kNt51);
    platform::ScopedHidPlatform scoped(fake);
    // The library as freshly loaded on this platform.
    ReloadConnectionForTesting();

    if (flags & kForeignDeviceFirst) fake.AddInterface(FakeInterface::Other(u"keyboard"));
    FakeInterface adapter = FakeInterface::Adapter(u"adapter");
    adapter.caps = {data[0], data[1], data[2]};
    adapter.driverQueueDepth = data[3];
    adapter.capsReadable = (flags & kCapsUnreadable) == 0;
    const std::size_t index = fake.AddInterface(std::move(adapter));
    // Attached after the interface is added, since the device needs its own index to unplug
    // itself. That index is 1 when the foreign device is listed first.
    fake.Interface(index).behavior = std::make_shared<StreamAdapter>(answers, fake, index);
    fake.Refuse(FakeOp::FlushQueue, (flags & kFlushRefused) != 0);
    fake.FailEventCreation((flags & kEventsFail) != 0);
    Session session(fake);
    ConnectionSession& result = session.result;
    // Past the bound the adapter goes away, so that a call that would go on
    // for ever ends and its fault is reported.
    fake.OnTransferStart([&](FakeOp op) {
        if (session.Overrun()) {
            fake.Unplug(index);
        } else {
            ScriptTransfer(answers, fake, op);
        }
    });
    result.connect = session.Make("connect", [] { return ZAVConnect(); });
    if (!OneOf(result.connect, kConnectStatuses)) session.Status("connect", result.connect, "a connect status");
    const bool connected = result.connect == STATUS_OK;
    // Sends are made even after a failed connect; the outcome only decides which statuses are
    // accepted. A failed connect must leave nothing half open that a send could use.
    for (std::size_t send = 0; send < (flags & kSendCountMask); ++send) {
        const Xbox360InputState state = SessionState(send);
        const std::int32_t status = session.Make("send", [&] { return ZAVSendXbox360Input(&state); });
        result.sends.push_back(status);
        if (connected && !OneOf(status, kSendStatuses)) session.Status("send", status, "a send status");
        if (!connected && status != STATUS_NOT_CONNECTED) session.Status("send", status, "106 (not connected)");
    }
    // Make stores and returns the call's result, so the lambda supplies a 0 for an export that has
    // none. This also runs after a failed connect.
    session.Make("disconnect", [] {
        ZAVDisconnect();
        return 0;
    });

    if (connected) {
        const Xbox360InputState neutral{};
        if (fake.OpenHandleCount() != 0) session.Fault("disconnect", "kept the adapter open");
        if (ZAVSendXbox360Input(&neutral) != STATUS_NOT_CONNECTED) session.Fault("disconnect", "left it connected");
        // A sound adapter takes the place of the stream's.
        fake.OnTransferStart(nullptr);
        // The header's refusals are lifted so that a failure from here on points to state the
        // library kept. The OS version stays as chosen.
        fake.Refuse(FakeOp::FlushQueue, false);
        fake.FailEventCreation(false);
        fake.Unplug(index);
        fake.AddInterface(ModelAdapterInterface(u"sound adapter", std::make_shared<ModelDevice>()));
        result.reconnect = session.Make("reconnect", [] { return ZAVConnect(); });
        if (result.reconnect != STATUS_OK) session.Status("reconnect", result.reconnect, "0");
        const std::int32_t sent = session.Make("send after reconnect", [&] { return ZAVSendXbox360Input(&neutral); });
        // A failed reconnect has already been reported, so the send that fails because of it adds
        // no second fault.
        if (result.reconnect == STATUS_OK && sent != STATUS_OK) session.Status("send after reconnect", sent, "0");
        ZAVDisconnect();
    }

    // Lets a held adapter go, as unloading the library would.
    ReloadConnectionForTesting();
    // Read after the final reload, so that misuse of the platform during that clean-up is reported
    // too.
    for (const std::string& violation : fake.Violations()) session.Fault("platform", violation);
    return result;
}

}  // namespace zav::testing
