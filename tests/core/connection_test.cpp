/*
 * Drives the library's connect, send and disconnect exports against a modelled adapter on a fake
 * platform with virtual time, and checks the status returned, the calls made and the handles left
 * open. Connect is checked first, with a fault placed at each of its requests in turn; then the
 * echo a send reads back, what a failed send leaves for the next one, misuse, and an unplugged
 * adapter. The connection is process-wide, so table tests build a new ConnectionRig for each case,
 * and an adapter still held by one case cannot change the next. Faults come from three places: the
 * model's options, reads and writes scripted on the fake platform, and device behaviours wrapped
 * round the model. Scripted results are used up by the next transfers, so they are set after the
 * connect and just before the send they are meant for.
 */
#include "core/connection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/connection_rig.h"
#include "tests/fakes/fake_trace.h"
#include "tests/fakes/report_bytes.h"
#include "tests/support/export_sends.h"

namespace zav {
namespace {

using testing::FakeOp;
using testing::Bytes;
using testing::Report;
using testing::Reports;
using testing::Trace;
using testing::ExpectUsableAgain;
using testing::Pressed;
using testing::SendFrames;
using testing::TransferOutcome;

// These limits are written out here instead of being taken from the library, so a changed time-out
// there shows up as a failing test. A send may take the write and the read limit together, 100 +
// 200 = 300 ms.
constexpr std::uint32_t kReadTimeoutMs = 200;
constexpr std::uint32_t kWriteTimeoutMs = 100;
constexpr std::uint32_t kNeutralFrameTimeoutMs = 1000;
// The two 50 ms sleeps of the set-up, one on each side of the first report K. With the neutral
// frame's wait they bound a connect at 100 + 1000 = 1100 ms.
constexpr std::uint32_t kSetUpWaitsMs = 2 * 50;
const Xbox360InputState kNeutral{};

// A state whose fields differ enough to show a swapped or dropped one: two buttons far apart, axes
// of both signs, one at its upper limit, and axis 2 left at 0.
Xbox360InputState SomeState() {
    Xbox360InputState state{};
    state.digital[0] = 1;
    // Any nonzero value is a press, negative ones too; the send test below expects button 12 to be
    // down.
    state.digital[12] = -5;
    state.axis[0] = 100;
    state.axis[1] = -100;
    state.axis[3] = 127;
    return state;
}

// How long a fault took in virtual time, beside its bound.
void PrintTime(const char* name, std::uint64_t tookMs, std::uint64_t boundMs) {
    // The casts are needed because std::uint64_t is unsigned long on some platforms, which does
    // not match %llu.
    std::printf("  %-44s %6llu ms (bound %llu ms)\n", name, static_cast<unsigned long long>(tookMs),
                static_cast<unsigned long long>(boundMs));
}

class ConnectionTest : public ::testing::Test, public ConnectionRig {};

// --- the happy path -----------------------------------------------------------

TEST_F(ConnectionTest, ConnectRunsTheHandshakeAndSetUpInOrder) {
    AddAdapter();
    EXPECT_EQ(ZAVConnect(), STATUS_OK);
    // The flush falls between the two 4B reports: while the console is held nothing new should
    // arrive, so stale bytes can be dropped, and the neutral frame that follows the release is not
    // dropped with them. Moving the flush after the second 4B could throw away the very frame the
    // last read waits for.
    EXPECT_EQ(Trace(fake), (std::vector<std::string>{
                               "set 40 02", "get 42 00", "set 41 00", "get 42 00",
                               "set 49 00 00 00 00", "set 45 01", "set 46 00 C2 01 00 00 00 08 00",
                               "sleep 50", "set 4B FB 04", "sleep 50", "flush", "set 4B 04 04", "read"}));
    EXPECT_TRUE(Model().Enabled());
    // Checks the byte order of report 46: its bytes 00 C2 01 00, lowest first, are 0x0001C200,
    // which is 115200.
    EXPECT_EQ(Model().Line().baudRate, 115200u);
}

TEST_F(ConnectionTest, SendWritesOneReportAndMatchesTheEcho) {
    AddAdapter();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    fake.ClearCalls();
    const Xbox360InputState state = SomeState();
    EXPECT_EQ(ZAVSendXbox360Input(&state), STATUS_OK);

    const ControllerFrame wire = ToWireForm(EncodeControllerFrame(state));
    // The first byte of a data report is 0x80 plus the number of payload bytes, so a six-byte
    // frame goes out under 0x86.
    Bytes expected = {0x86};
    expected.insert(expected.end(), wire.begin(), wire.end());
    const auto writes = fake.CallsOf(FakeOp::StartWrite);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, Report(expected));
    // One write and one read, with no discarding reads ahead of them: those are made only after a
    // send has failed.
    EXPECT_EQ(Trace(fake), (std::vector<std::string>{"write", "read"}));

    ASSERT_EQ(Model().LoggedFrames(), 1u);
    EXPECT_EQ(Model().LoggedFrame(0).wire, wire);
    // Checks the far end as well as the bytes on the wire: the model decodes the frame by itself,
    // so an encoder mistake repeated in the expected bytes above would still be noticed here.
    EXPECT_TRUE(adapter::IsDigitalPressed(Model().Console(), 0));
    EXPECT_TRUE(adapter::IsDigitalPressed(Model().Console(), 12));
    EXPECT_EQ(Model().Console().axis, (std::array<std::int16_t, 4>{100, -100, 0, 127}));
}

TEST_F(ConnectionTest, DisconnectClosesTheAdapter) {
    AddAdapter();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    fake.ClearCalls();
    ZAVDisconnect();
    // Closing repeats the first two requests of a connect: the link is switched with report 40,
    // then the state is read back. The handle count and the model's link below show that both
    // sides have let go.
    EXPECT_EQ(Trace(fake), (std::vector<std::string>{"set 40 02", "get 42 00"}));
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
    EXPECT_FALSE(Model().LinkOpen());
    EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_NOT_CONNECTED);

    fake.ClearCalls();
    ZAVDisconnect();
    EXPECT_TRUE(fake.Calls().empty()) << "a second disconnect does nothing";
    EXPECT_EQ(ZAVConnect(), STATUS_OK) << "and the adapter can be connected again";
}

// --- connect failures and the state they leave ----------------------------------

TEST(Connect, FailuresAndTheStateTheyLeave) {
    // One way for a connect to end, and what it leaves behind. A failure either closes the
    // adapter, and the next connect starts from the beginning, or keeps it held, and then each
    // further connect fails without a request to it.
    struct Case {
        const char* name;
        std::function<void(ConnectionRig&)> arrange;
        std::int32_t status;
        bool held;                  // the adapter stays open
        std::int32_t nextConnect;   // a second ZAVConnect, knobs unchanged
    };
    // Sets the model's option before the adapter is added, so that the fault is in place from the
    // first request. The knob is copied into the returned function, which outlives this call.
    const auto withAdapter = [](auto knob) {
        return [knob](ConnectionRig& rig) {
            knob(rig.Model().Options());
            rig.AddAdapter();
        };
    };
    using Options = adapter::AdapterOptions;
    // States 1 and 2 at open give the same status and differ only in whether the handle is kept.
    // Later failures keep it, and a second connect then reports a failed open whatever the first
    // one reported. The wrong neutral frame differs only in its last byte, so the whole frame has
    // to be compared; the two-byte reports show that it may arrive in three pieces.
    const Case cases[] = {
        {"no adapter", [](ConnectionRig&) {}, STATUS_ADAPTER_NOT_FOUND, false, STATUS_ADAPTER_NOT_FOUND},
        {"state 1 at open", withAdapter([](Options& o) { o.stateAtOpen = 1; }), STATUS_ADAPTER_OPEN_FAILED,
         false, STATUS_ADAPTER_OPEN_FAILED},
        {"state 2 at open", withAdapter([](Options& o) { o.stateAtOpen = 2; }), STATUS_ADAPTER_OPEN_FAILED,
         true, STATUS_ADAPTER_OPEN_FAILED},
        {"enable refused", withAdapter([](Options& o) { o.refuseEnable = true; }), STATUS_ADAPTER_NOT_READY,
         true, STATUS_ADAPTER_OPEN_FAILED},
        {"wrong neutral frame",
         withAdapter([](Options& o) { o.neutral = {0xFF, 0xFF, 0x01, 0x01, 0x01, 0x02}; }),
         STATUS_ECHO_MISMATCH, true, STATUS_ADAPTER_OPEN_FAILED},
        {"silent", withAdapter([](Options& o) { o.silentAfter = 0; }), STATUS_ECHO_READ_FAILED, true,
         STATUS_ADAPTER_OPEN_FAILED},
        {"neutral frame in two-byte reports", withAdapter([](Options& o) { o.chunk = 2; }), STATUS_OK, true,
         STATUS_ALREADY_CONNECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        c.arrange(rig);
        EXPECT_EQ(ZAVConnect(), c.status);
        EXPECT_EQ(rig.fake.OpenHandleCount(), c.held ? 1u : 0u);
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), c.status == STATUS_OK ? STATUS_OK : STATUS_NOT_CONNECTED);
        // Drops the calls of the first connect and of the send, so that the check after the second
        // connect sees only what that one did.
        if (c.held) rig.fake.ClearCalls();
        EXPECT_EQ(ZAVConnect(), c.nextConnect);
        if (c.held) {
            EXPECT_TRUE(rig.fake.Calls().empty()) << "a held adapter is not asked again";
        }
    }
}

// The model adapter with one fault at the k-th request the library makes of
// it, counted from 0 over feature reports, flushes and input polls: the
// request is carried out but reported as failed, or the adapter is unplugged
// just before it.
class FaultAtStep final : public testing::FakeDeviceBehavior {
public:
    // Refused still lets a feature report act on the model and only the answer is bad; Unplugged
    // removes the interface from the platform first, so that requests after it fail as well.
    enum class Fault { Refused, Unplugged };

    FaultAtStep(ConnectionRig& rig, std::size_t slot, Fault fault, int step)
        : rig_(rig), slot_(slot), fault_(fault), step_(step) {}

    bool GetFeature(std::uint8_t* buffer, std::uint32_t length) override {
        const Now now = Next();
        // The order of the operands matters: the model is asked before the answer is turned into a
        // failure, so a refused request has taken effect. Only an unplugged device keeps the
        // request from the model.
        return now != Now::Gone && rig_.device->GetFeature(buffer, length) && now == Now::Answer;
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        const Now now = Next();
        return now != Now::Gone && rig_.device->SetFeature(buffer, length) && now == Now::Answer;
    }
    bool WriteOutput(const std::uint8_t* buffer, std::uint32_t length) override {
        // Passed on without being counted. A connect makes no output reports, so the step numbers
        // stay those of ConnectStep.
        return rig_.device->WriteOutput(buffer, length);
    }
    testing::ReportRead ReadInput(std::uint8_t* report, std::uint32_t length) override {
        // Unlike a feature report, a faulted poll does not reach the model at all, so no queued
        // report is used up by it.
        if (Next() != Now::Answer) return testing::ReportRead::Failed;
        return rig_.device->ReadInput(report, length);
    }
    void Flush() override {
        if (Next() != Now::Gone) rig_.device->Flush();
    }

private:
    enum class Now { Answer, Refuse, Gone };
    Now Next() {
        // The counter moves on at every call, whether or not the fault is due, so the fault
        // strikes once. With a step of -1 it never strikes, because the count starts at 0.
        if (step_ != next_++) return Now::Answer;
        if (fault_ == Fault::Refused) return Now::Refuse;
        rig_.fake.Unplug(slot_);
        return Now::Gone;
    }

    ConnectionRig& rig_;
    std::size_t slot_;
    Fault fault_;
    int step_;
    int next_ = 0;
};

// What the library asks of the adapter while connecting, in order.
enum ConnectStep {
    // The values are the request numbers FaultAtStep counts, 0 for opening the link up to 10 for
    // the neutral frame's read, so the order here must stay that of the library's calls. The
    // sleeps between them are not requests and have no entry.
    kOpenLink, kFirstState, kActivate, kSecondState, kReportI, kEnable, kLineConfig, kHoldConsole, kFlush,
    kRunConsole, kNeutralRead,
};
constexpr int kNoFault = -1;

std::size_t AddFaultyAdapter(ConnectionRig& rig, FaultAtStep::Fault fault, int step) {
    testing::FakeInterface adapter = testing::ModelAdapterInterface(u"adapter", rig.device);
    const std::size_t slot = rig.fake.AddInterface(std::move(adapter));
    // The behaviour needs the slot it will unplug, and that is known only once the interface has
    // been added, so it is put in place afterwards. It refers to the rig without owning it, and
    // the rig's fake platform owns the behaviour.
    rig.fake.Interface(slot).behavior = std::make_shared<FaultAtStep>(rig, slot, fault, step);
    return slot;
}

// Only the enable's outcome counts (through the enabled flag); the other
// set-up reports may fail without stopping the connect.
TEST(Connect, SetUpReportsResultsAreIgnored) {
    struct Case {
        const char* name;
        ConnectStep step;
        std::int32_t status;
    };
    const Case cases[] = {
        {"report I", kReportI, STATUS_OK},
        {"enable", kEnable, STATUS_ADAPTER_NOT_READY},
        {"line config", kLineConfig, STATUS_OK},
        {"report K, console held", kHoldConsole, STATUS_OK},
        {"flush", kFlush, STATUS_OK},
        {"report K, console running", kRunConsole, STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        // The platform refuses a flush without asking the device.
        const bool flush = c.step == kFlush;
        // A refused flush cannot be played by the device, whose Flush returns nothing. That case
        // therefore runs the wrapper without a fault and has the platform refuse instead.
        AddFaultyAdapter(rig, FaultAtStep::Fault::Refused, flush ? kNoFault : c.step);
        if (flush) rig.fake.Refuse(FakeOp::FlushQueue);
        EXPECT_EQ(ZAVConnect(), c.status);
    }
}

TEST(Connect, UnpluggedAtEachStep) {
    struct Case {
        const char* name;
        int step;  // kNoFault: gone before the walk
        std::int32_t status;
    };
    // The status tells which check notices the loss first, not where it happened. Report I's own
    // result is ignored, so losing the device there shows up at the enable, as not ready; from the
    // line config on nothing is checked until the neutral frame is read, so those cases end as a
    // failed echo read.
    const Case cases[] = {
        {"before the walk", kNoFault, STATUS_ADAPTER_NOT_FOUND},
        {"opening the link", kOpenLink, STATUS_ADAPTER_OPEN_FAILED},
        {"first state", kFirstState, STATUS_ADAPTER_OPEN_FAILED},
        {"activating", kActivate, STATUS_ADAPTER_OPEN_FAILED},
        {"second state", kSecondState, STATUS_ADAPTER_OPEN_FAILED},
        {"report I", kReportI, STATUS_ADAPTER_NOT_READY},
        {"enable", kEnable, STATUS_ADAPTER_NOT_READY},
        {"line config", kLineConfig, STATUS_ECHO_READ_FAILED},
        {"report K, console held", kHoldConsole, STATUS_ECHO_READ_FAILED},
        {"flush", kFlush, STATUS_ECHO_READ_FAILED},
        {"report K, console running", kRunConsole, STATUS_ECHO_READ_FAILED},
        {"reading the neutral frame", kNeutralRead, STATUS_ECHO_READ_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        const std::size_t slot = AddFaultyAdapter(rig, FaultAtStep::Fault::Unplugged, c.step);
        if (c.step == kNoFault) rig.fake.Unplug(slot);
        EXPECT_EQ(ZAVConnect(), c.status);
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_NOT_CONNECTED);
    }
}

// A device that drops off the bus once it has answered `requests` requests
// of any kind (feature reports, output reports).
class DropOffDevice final : public testing::FakeDeviceBehavior {
public:
    explicit DropOffDevice(std::shared_ptr<testing::ModelDevice> model) : model_(std::move(model)) {}

    void DropAfter(std::uint32_t requests) { left_ = requests; }
    void Heal() { left_ = ~0u; }

    bool GetFeature(std::uint8_t* buffer, std::uint32_t length) override {
        return Take() && model_->GetFeature(buffer, length);
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        return Take() && model_->SetFeature(buffer, length);
    }
    bool WriteOutput(const std::uint8_t* buffer, std::uint32_t length) override {
        return Take() && model_->WriteOutput(buffer, length);
    }
    testing::ReportRead ReadInput(std::uint8_t* report, std::uint32_t length) override {
        // Polls do not use up the count, because how many the platform makes is not fixed by the
        // connect. They fail as soon as the count has run out.
        return left_ == 0 ? testing::ReportRead::Failed : model_->ReadInput(report, length);
    }
    void Flush() override { model_->Flush(); }

private:
    // Takes one request from the allowance and says whether the device still answers. After
    // DropAfter(2), two requests return true and the third false, as do those after it until Heal.
    // The value ~0u stands for no limit and is not counted down.
    bool Take() {
        if (left_ == 0) return false;
        if (left_ != ~0u) --left_;
        return true;
    }
    std::shared_ptr<testing::ModelDevice> model_;
    std::uint32_t left_ = ~0u;
};

// The adapter goes away after each request of the connect in turn: every
// connect ends in a status within the set-up waits and the neutral frame's
// wait, the held ones only until an unload, and the adapter connects again
// once it is back.
TEST(Connect, GoneAfterEachRequestEndsInTimeAndConnectsAgainOnceBack) {
    // Requests a whole connect makes: 4 handshake, 3 set-up, 2 console.
    constexpr std::uint32_t kConnectRequests = 9;
    std::printf("unplugged mid-connect (virtual time):\n");
    for (std::uint32_t step = 0; step <= kConnectRequests; ++step) {
        const std::string name = "unplugged after " + std::to_string(step) + " requests";
        SCOPED_TRACE(name);
        ConnectionRig rig;
        auto device = std::make_shared<DropOffDevice>(rig.device);
        // Set before the connect, so step 0 is a device that is listed but answers nothing, and
        // step 9 one that answers every request and then never delivers the neutral frame.
        device->DropAfter(step);
        testing::FakeInterface adapter = testing::ModelAdapterInterface(u"adapter", rig.device);
        adapter.behavior = device;
        rig.fake.AddInterface(std::move(adapter));

        const std::int32_t status = ZAVConnect();
        const std::uint64_t bound = kSetUpWaitsMs + kNeutralFrameTimeoutMs;
        PrintTime(name.c_str(), rig.fake.NowMs(), bound);
        EXPECT_LE(rig.fake.NowMs(), bound);
        if (step < kConnectRequests) {
            EXPECT_TRUE(status == STATUS_ADAPTER_OPEN_FAILED || status == STATUS_ADAPTER_NOT_READY ||
                        status == STATUS_ECHO_READ_FAILED || status == STATUS_ADAPTER_NOT_FOUND)
                << status;
        } else {
            EXPECT_EQ(status, STATUS_ECHO_READ_FAILED) << "the neutral frame never arrives";
        }

        // Ends a connection but does not let go of an adapter held after a failed connect, which
        // is why the open handles are looked at next.
        ZAVDisconnect();
        device->Heal();
        rig.Model().Replug();
        // Not every step leaves the adapter held: an early failure may already have closed it.
        // Only a held one needs the connection rebuilt before it can be opened again.
        if (rig.fake.OpenHandleCount() > 0) {
            EXPECT_EQ(ZAVConnect(), STATUS_ADAPTER_OPEN_FAILED) << "held until unloaded";
            ReloadConnectionForTesting();
            EXPECT_EQ(rig.fake.OpenHandleCount(), 0u) << "an unload lets the adapter go";
        }
        ExpectUsableAgain("back on the bus");
    }
}

TEST_F(ConnectionTest, AdapterThatBacksOutIsClosedAndALaterConnectStartsAfresh) {
    // State 1 is the failure that closes the handle. Once the option is back at 0, the same
    // process can connect without a reload, which a held adapter would not allow.
    Model().Options().stateAtOpen = 1;
    AddAdapter();
    EXPECT_EQ(ZAVConnect(), STATUS_ADAPTER_OPEN_FAILED);
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
    Model().Options().stateAtOpen = 0;
    EXPECT_EQ(ZAVConnect(), STATUS_OK);
}

// A connect that fails leaves the adapter held, so it waits longer for the
// neutral frame than a send waits for its echo.
TEST_F(ConnectionTest, SilentAdapterEndsConnectWithinTheNeutralFrameWait) {
    Model().Options().silentAfter = 0;
    AddAdapter();
    EXPECT_EQ(ZAVConnect(), STATUS_ECHO_READ_FAILED);
    const auto waits = fake.CallsOf(FakeOp::WaitForTransfer);
    // A single wait for the full second: the time-out ends the connect and is not followed by
    // another read. The clock then stands at exactly 100 + 1000 = 1100 ms.
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].value, kNeutralFrameTimeoutMs);
    EXPECT_EQ(fake.NowMs(), kSetUpWaitsMs + kNeutralFrameTimeoutMs);
}

TEST_F(ConnectionTest, SilentAdapterEndsASendWithinTheReadTimeout) {
    AddAdapter();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    // Silenced only now, since the connect itself needs the neutral frame.
    Model().Options().silentAfter = 0;
    fake.ClearCalls();
    EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_ECHO_READ_FAILED);
    const auto waits = fake.CallsOf(FakeOp::WaitForTransfer);
    // The write completes without a wait, so the one wait recorded is the read's.
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].value, kReadTimeoutMs);
}

// --- the echo check -------------------------------------------------------------

// The neutral frame's echo (FF FF 01 01 01 01) delivered read by read as each
// case says; every read holds the listed reports.
TEST(EchoCheck, CarriesTheComparisonAcrossReads) {
    using Read = std::vector<Bytes>;
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::int32_t status;
        std::size_t readsUsed;
    };
    const Read whole = {{0x86, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01}};
    const Read empty = {{0x80}};
    // The check gives up after 16 reads even if none of them times out. Fifteen empty reads
    // followed by the frame use exactly 16 and pass; sixteen empty ones use up the allowance and
    // fail.
    std::vector<Read> capReached(16, empty);
    std::vector<Read> belowCap(15, empty);
    belowCap.push_back(whole);
    // The comparison keeps its place from read to read and stops at the first wrong byte or once
    // six have matched. A seventh byte counts against the echo only if it came in the same read:
    // after 5 + 1 bytes in two reads, the stray 0x55 waiting in a third is not fetched, so two
    // reads are used and the send passes.
    const Case cases[] = {
        {"whole", {whole}, STATUS_OK, 1},
        {"3 + 3 over two reads", {{{0x83, 0xFF, 0xFF, 0x01}}, {{0x83, 0x01, 0x01, 0x01}}}, STATUS_OK, 2},
        {"one byte per read",
         {{{0x81, 0xFF}}, {{0x81, 0xFF}}, {{0x81, 0x01}}, {{0x81, 0x01}}, {{0x81, 0x01}}, {{0x81, 0x01}}},
         STATUS_OK, 6},
        {"3 + 3 in two reports of one read", {{{0x83, 0xFF, 0xFF, 0x01}, {0x80}, {0x83, 0x01, 0x01, 0x01}}},
         STATUS_OK, 1},
        {"seven bytes in one report", {{{0x87, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01, 0x55}}}, STATUS_ECHO_MISMATCH, 1},
        {"seven bytes in one read", {{whole[0], {0x81, 0x55}}}, STATUS_ECHO_MISMATCH, 1},
        {"empty read, then six", {empty, whole}, STATUS_OK, 2},
        {"fifth byte wrong", {{{0x86, 0xFF, 0xFF, 0x01, 0x01, 0x00, 0x01}}}, STATUS_ECHO_MISMATCH, 1},
        {"first byte wrong", {{{0x81, 0x7F}}, whole}, STATUS_ECHO_MISMATCH, 1},
        {"sixth byte ends a read", {{{0x85, 0xFF, 0xFF, 0x01, 0x01, 0x01}}, {{0x81, 0x01}}, {{0x81, 0x55}}},
         STATUS_OK, 2},
        {"empty reads below the cap", belowCap, STATUS_OK, 16},
        {"empty reads up to the cap", capReached, STATUS_ECHO_READ_FAILED, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        rig.AddAdapter();
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        rig.Model().Options().silentAfter = 0;  // the script answers instead
        for (const Read& read : c.reads) {
            // The reports of one read are joined into one buffer, each built to a report by
            // itself, as a driver hands over several queued reports at once.
            Bytes data;
            for (const Bytes& report : read) {
                const Bytes whole = Report(report);
                data.insert(data.end(), whole.begin(), whole.end());
            }
            rig.fake.ScriptRead({TransferOutcome::CompleteAtOnce, data});
        }
        rig.fake.ClearCalls();
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), c.status);
        EXPECT_EQ(rig.fake.CallCount(FakeOp::StartRead), c.readsUsed);
    }
}

TEST(EchoCheck, ReadFailuresEndTheCheck) {
    struct Case {
        const char* name;
        std::vector<testing::ScriptedTransfer> reads;
    };
    // Three correct bytes and then silence is a missing echo, not a wrong one, so the status is
    // the same as for no bytes at all.
    const Bytes half = Report({0x83, 0xFF, 0xFF, 0x01});
    const Case cases[] = {
        {"time-out", {{TransferOutcome::TimeOut, {}}}},
        {"failed read", {{TransferOutcome::Fail, {}}}},
        {"half, then time-out", {{TransferOutcome::CompleteAtOnce, half}, {TransferOutcome::TimeOut, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        rig.AddAdapter();
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        rig.Model().Options().silentAfter = 0;
        for (const auto& read : c.reads) rig.fake.ScriptRead(read);
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_ECHO_READ_FAILED);
    }
}

// The adapter's own faults; the connection stays and the next send succeeds.
TEST(EchoCheck, AdapterFaultsThroughTheModel) {
    struct Case {
        const char* name;
        std::function<void(adapter::AdapterOptions&)> knob;
        std::int32_t status;
    };
    // The model's byte index counts from 0, so 4 is the fifth byte. Splitting the echo into small
    // reports is no fault, and those two cases must pass.
    const Case cases[] = {
        {"fifth byte corrupted", [](auto& o) { o.corruptEchoByte = 4; }, STATUS_ECHO_MISMATCH},
        {"stray byte after the echo", [](auto& o) { o.extraByteAfterEcho = true; }, STATUS_ECHO_MISMATCH},
        {"echo in three-byte reports", [](auto& o) { o.chunk = 3; }, STATUS_OK},
        {"echo in one-byte reports", [](auto& o) { o.chunk = 1; }, STATUS_OK},
        {"no echo", [](auto& o) { o.silentAfter = 0; }, STATUS_ECHO_READ_FAILED},
    };
    const Xbox360InputState state = SomeState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        rig.AddAdapter();
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        c.knob(rig.Model().Options());
        EXPECT_EQ(ZAVSendXbox360Input(&state), c.status);
        // Puts the model's options back to their defaults, so the second send shows that the fault
        // left nothing behind in the connection.
        rig.Model().Options() = {};
        EXPECT_EQ(ZAVSendXbox360Input(&state), STATUS_OK);
    }
}

// A deterministic stream of bytes of every value.
Bytes Garbage(std::size_t length, std::uint32_t seed) {
    Bytes bytes(length);
    for (std::uint8_t& byte : bytes) {
        // A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits. The
        // top byte is taken because the low bits of such a sequence repeat after short periods.
        // The same seed gives the same bytes on every run.
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// The neutral frame's echo arrives as scripted, read by read: each bad read
// ends the send in a status within the write and read time-outs, breaks no
// rule of the platform, and leaves the connection usable.
TEST(EchoCheck, BadReadsEndInAStatusWithinTheTimeOutsAndTheNextSendWorks) {
    struct Case {
        const char* name;
        std::vector<testing::ScriptedTransfer> reads;
        std::int32_t status;
    };
    // First bytes on both sides of what counts as data: 0x80 announces no payload and 0xC1 would
    // announce 65 bytes. The 0xFF bytes behind them must not be taken for the start of the echo.
    const Bytes notData = Reports({{0x00, 0xFF, 0xFF}, {0x7F, 0xFF}, {0x80, 0xFF}, {0xC1, 0xFF}, {0xFF, 0xFF}});
    // Sixteen such reads reach the limit on reads, so the send fails without any time-out.
    std::vector<testing::ScriptedTransfer> onlyNotData(16, {TransferOutcome::CompleteAtOnce, notData});
    Bytes cutGarbage = Garbage(100, 11);
    cutGarbage[0] = 0x9F;  // a data report of 31 bytes of garbage, the next one cut short
    // 0xC0 announces 0x80 + 64 bytes, and the six correct bytes are only the beginning of them. It
    // still counts as data, so the extra bytes make a mismatch; were the report skipped, the send
    // would end as a failed read.
    Bytes claims64 = {0xC0};
    claims64.insert(claims64.end(), {0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01});
    const Case cases[] = {
        {"garbage reports", {{TransferOutcome::CompleteAtOnce, Garbage(32 * adapter::kInputReportLength, 7)}},
         STATUS_ECHO_MISMATCH},
        {"garbage cut inside a report", {{TransferOutcome::CompleteAtOnce, cutGarbage}}, STATUS_ECHO_MISMATCH},
        {"reports that are no data reports", onlyNotData, STATUS_ECHO_READ_FAILED},
        {"a report claiming 64 payload bytes", {{TransferOutcome::CompleteAtOnce, Reports({claims64})}},
         STATUS_ECHO_MISMATCH},
        {"an echo one byte long", {{TransferOutcome::CompleteAtOnce, Reports({{0x81, 0xFF}})}},
         STATUS_ECHO_READ_FAILED},
        {"an echo one byte short", {{TransferOutcome::CompleteAtOnce, Reports({{0x85, 0xFF, 0xFF, 0x01, 0x01, 0x01}})}},
         STATUS_ECHO_READ_FAILED},
        {"a read that fails", {{TransferOutcome::Fail, {}}}, STATUS_ECHO_READ_FAILED},
        {"a read that never completes", {{TransferOutcome::TimeOut, {}}}, STATUS_ECHO_READ_FAILED},
        {"a read that completes after its cancel",
         {{TransferOutcome::LateCompletion, Reports({{0x86, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01}})}},
         STATUS_ECHO_READ_FAILED},
    };
    std::printf("scripted echo faults (virtual time):\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        rig.AddAdapter();
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        rig.Model().Options().silentAfter = 0;  // the script answers instead
        for (const auto& read : c.reads) rig.fake.ScriptRead(read);

        const std::uint64_t before = rig.fake.NowMs();
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), c.status);
        const std::uint64_t took = rig.fake.NowMs() - before;
        // The write and the read may each run into their limit once, 100 + 200 = 300 ms; a
        // scripted fault must not add a further wait.
        const std::uint64_t bound = kWriteTimeoutMs + kReadTimeoutMs;
        PrintTime(c.name, took, bound);
        EXPECT_LE(took, bound);
        EXPECT_TRUE(rig.fake.Violations().empty());
        // Lets transfers that were cancelled but not yet finished come to their end now, before
        // the next send, so a late completion that touched memory still in use would meet the
        // following checks.
        rig.fake.FinishAbandonedTransfers();

        rig.Model().Options() = {};
        rig.Model().Flush();
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_OK) << "the connection stays usable";
        ZAVDisconnect();
        ExpectUsableAgain("connected again");
    }
}

// --- after a failed send ------------------------------------------------------------

// What a failed send leaves queued (its late echo, an echo behind a stray
// byte, the echo of a write given up on) is taken without waiting before the
// next frame goes out: each check reads its own frame's echo, and one
// failure costs one send.
TEST(EchoResync, AFailedSendCostsOnlyItself) {
    struct Case {
        const char* name;
        std::function<void(ConnectionRig&)> arrange;     // before the failing send
        std::function<void(ConnectionRig&)> afterwards;  // after it
        std::int32_t status;
    };
    const Xbox360InputState failing = SomeState();
    // Hands the failed frame straight to the device, past the platform, as if the abandoned write
    // had arrived after the send returned. The model then queues an echo that no send is waiting
    // for.
    const auto reachesTheAdapter = [&failing](ConnectionRig& rig) {
        const ControllerFrame wire = ToWireForm(EncodeControllerFrame(failing));
        Bytes report = {0x86};
        report.insert(report.end(), wire.begin(), wire.end());
        report.resize(adapter::kOutputReportLength, 0);
        rig.device->WriteOutput(report.data(), static_cast<std::uint32_t>(report.size()));
    };
    // In the first two cases the scripted read takes the place of the real one, so the model's
    // genuine echo stays queued behind the failure. In the third the write is scripted away and
    // the model sees nothing until the frame is handed over afterwards. An empty function means
    // there is nothing to do.
    const Case cases[] = {
        {"echo later than the read time-out",
         [](ConnectionRig& rig) { rig.fake.ScriptRead({TransferOutcome::TimeOut, {}}); }, {},
         STATUS_ECHO_READ_FAILED},
        {"a stray byte before the echo",
         [](ConnectionRig& rig) { rig.fake.ScriptRead({TransferOutcome::CompleteAtOnce, Report({0x81, 0x55})}); },
         {}, STATUS_ECHO_MISMATCH},
        {"a write given up on that reached the adapter after all",
         [](ConnectionRig& rig) { rig.fake.ScriptWrite({TransferOutcome::TimeOut, {}}); }, reachesTheAdapter,
         STATUS_SEND_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        rig.AddAdapter();
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        c.arrange(rig);
        EXPECT_EQ(ZAVSendXbox360Input(&failing), c.status);
        if (c.afterwards) c.afterwards(rig);
        ASSERT_EQ(rig.Model().QueuedReports(), 1u) << "the failed frame's echo waits to be read";

        rig.fake.ClearCalls();
        const std::uint64_t before = rig.fake.NowMs();
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_OK);
        // The first read takes the stale echo and the second finds the queue empty; only then does
        // the frame go out, and the last read brings its own echo.
        EXPECT_EQ(Trace(rig.fake), (std::vector<std::string>{"read", "read", "write", "read"}))
            << "discard until nothing is queued, then send";
        EXPECT_EQ(rig.fake.NowMs(), before) << "discarding does not wait";

        rig.fake.ClearCalls();
        EXPECT_EQ(ZAVSendXbox360Input(&failing), STATUS_OK);
        EXPECT_EQ(Trace(rig.fake), (std::vector<std::string>{"write", "read"})) << "in step again";
    }
}

// Echoes of frames whose sends failed may come ahead of a send's own, and
// the check reads past them: the earlier frames are those written since the
// last echo that can only have been a send's own, the newest eight kept.
// Here the adapter is silent and each send's reads are scripted as its
// frame goes out (so the discard before it finds nothing).
TEST(EchoCheck, ReadsPastEchoesOfEarlierFrames) {
    // One send and what it meets: each entry of reads is the data of one read, delivered after the
    // frame is written. With writeGivenUp the write times out and the reads are not used.
    struct Step {
        Xbox360InputState state;
        std::vector<Bytes> reads;  // none: the echo never comes
        std::int32_t status;
        bool writeGivenUp = false;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const auto wire = [](const Xbox360InputState& state) { return ToWireForm(EncodeControllerFrame(state)); };
    // Bytes [from, to) of a frame's echo in one report.
    const auto part = [&wire](const Xbox360InputState& state, std::size_t from, std::size_t to) {
        const ControllerFrame bytes = wire(state);
        // The length byte follows the slice: bytes 3 to 6 of a frame give 0x80 + 3 = 0x83.
        Bytes report = {static_cast<std::uint8_t>(0x80 + (to - from))};
        report.insert(report.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes.begin() + static_cast<std::ptrdiff_t>(to));
        return report;
    };
    const auto echo = [&part](const Xbox360InputState& state) { return part(state, 0, 6); };
    const auto read = [](std::vector<Bytes> reports) { return Reports(reports); };
    // The states must encode to different frames, since the check can tell one frame's echo from
    // another's only by its bytes.
    const Xbox360InputState a = Pressed(1), b = Pressed(2), c = Pressed(3);
    const Step aLate = {a, {}, STATUS_ECHO_READ_FAILED};
    const Step cLate = {c, {}, STATUS_ECHO_READ_FAILED};
    std::vector<Step> nineLate;
    // Nine sends without an echo, of buttons 4 to 12, one more than the eight frames that are
    // remembered. The frame of button 4 is the one pushed out, so its echo is a mismatch, while
    // that of button 5 is still recognised.
    for (int i = 4; i < 13; ++i) nineLate.push_back({Pressed(i), {}, STATUS_ECHO_READ_FAILED});
    std::vector<Step> oldestDropped = nineLate;
    oldestDropped.push_back({b, {read({echo(Pressed(4)), echo(b)})}, STATUS_ECHO_MISMATCH});
    std::vector<Step> newestKept = nineLate;
    newestKept.push_back({b, {read({echo(Pressed(5)), echo(b)})}, STATUS_OK});
    // Echoes come in the order the frames were written, so one may be missing but none may come
    // late: after the echo of c, that of the older a is a mismatch. With the same frame sent
    // twice, one echo is enough to pass but may belong to the first, so the frame stays remembered
    // for the next send. Frames older than it are dropped even so: in the case with one before it,
    // c was written before both copies of a, and its echo can no longer follow.
    const Case cases[] = {
        {"late echo and own in one read", {aLate, {b, {read({echo(a), echo(b)})}, STATUS_OK}}},
        {"late echo and own in two reads", {aLate, {b, {read({echo(a)}), read({echo(b)})}, STATUS_OK}}},
        {"late echo split across reads",
         {aLate, {b, {read({part(a, 0, 3)}), read({part(a, 3, 6), echo(b)})}, STATUS_OK}}},
        {"two late echoes", {aLate, cLate, {b, {read({echo(a), echo(c), echo(b)})}, STATUS_OK}}},
        {"the older of two lost", {aLate, cLate, {b, {read({echo(c), echo(b)})}, STATUS_OK}}},
        {"earlier echoes out of order",
         {aLate, cLate, {b, {read({echo(c), echo(a), echo(b)})}, STATUS_ECHO_MISMATCH}}},
        {"an earlier echo twice", {aLate, {b, {read({echo(a), echo(a), echo(b)})}, STATUS_ECHO_MISMATCH}}},
        {"an echo of a frame never sent", {aLate, {b, {read({echo(c), echo(b)})}, STATUS_ECHO_MISMATCH}}},
        {"half an earlier echo before its own", {aLate, {b, {read({part(a, 3, 6), echo(b)})}, STATUS_ECHO_MISMATCH}}},
        {"an earlier echo, then nothing", {aLate, {b, {read({echo(a)})}, STATUS_ECHO_READ_FAILED}}},
        {"an echo after a stray byte", {aLate, {b, {read({{0x81, 0x55}, echo(a), echo(b)})}, STATUS_ECHO_MISMATCH}}},
        {"a write given up on that reached the adapter",
         {{a, {}, STATUS_SEND_FAILED, true}, {b, {read({echo(a), echo(b)})}, STATUS_OK}}},
        {"a confirmed echo ends the earlier frames",
         {aLate, {b, {read({echo(b)})}, STATUS_OK}, {c, {read({echo(a), echo(c)})}, STATUS_ECHO_MISMATCH}}},
        {"a failed send is earlier for every send up to the next confirmed one",
         {aLate, {b, {read({{0x81, 0x55}})}, STATUS_ECHO_MISMATCH}, {c, {read({echo(a), echo(b), echo(c)})}, STATUS_OK}}},
        // The same frame twice: an echo of it may be the earlier one's, and
        // then its own still comes.
        {"an identical earlier frame, own echo in the same read",
         {aLate, {a, {read({echo(a), echo(a)})}, STATUS_OK}, {b, {read({echo(b)})}, STATUS_OK}}},
        {"an identical earlier frame, own echo with the next send",
         {aLate, {a, {read({echo(a)})}, STATUS_OK}, {b, {read({echo(a), echo(b)})}, STATUS_OK}}},
        {"an identical earlier frame, own echo never",
         {aLate, {a, {read({echo(a)})}, STATUS_OK}, {b, {read({echo(b)})}, STATUS_OK},
          {c, {read({echo(a), echo(c)})}, STATUS_ECHO_MISMATCH}}},
        {"an identical earlier frame, and one before it",
         {cLate, aLate, {a, {read({echo(a)})}, STATUS_OK}, {b, {read({echo(c), echo(b)})}, STATUS_ECHO_MISMATCH}}},
        {"the ninth oldest is dropped", oldestDropped},
        {"the eighth oldest is kept", newestKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        rig.AddAdapter();
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        rig.Model().Options().silentAfter = 0;  // the script answers instead
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("send " + std::to_string(i));
            // Scripted before the send, as the time-out has to meet this step's own write.
            if (step.writeGivenUp) rig.fake.ScriptWrite({TransferOutcome::TimeOut, {}});
            // The reads are scripted when the write starts, not before the send. After a failure
            // the send first discards what is queued, and reads scripted earlier would be
            // swallowed there instead of reaching the echo check.
            rig.fake.OnTransferStart([&rig, &step](FakeOp op) {
                if (op != FakeOp::StartWrite || step.writeGivenUp) return;
                for (const Bytes& data : step.reads) rig.fake.ScriptRead({TransferOutcome::CompleteAtOnce, data});
            });
            const std::uint64_t before = rig.fake.NowMs();
            EXPECT_EQ(ZAVSendXbox360Input(&step.state), step.status);
            // Leaves out the two outcomes that do spend time: an echo that never comes uses the
            // read limit, and an abandoned write the write limit.
            if (step.status != STATUS_ECHO_READ_FAILED && !step.writeGivenUp) {
                EXPECT_EQ(rig.fake.NowMs(), before) << "reads that bring data do not wait";
            }
        }
        // Removes the last step's script before the rig is torn down, so that nothing more is
        // scripted by it.
        rig.fake.OnTransferStart({});
    }
}

// Earlier frames belong to one connection.
TEST(EchoCheck, FramesFromBeforeAReconnectAreNotEarlier) {
    ConnectionRig rig;
    rig.AddAdapter();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    const Xbox360InputState a = Pressed(1);
    // The read is made to time out although the model has answered, so the frame of a is one that
    // an echo may still follow when the connection is closed.
    rig.fake.ScriptRead({TransferOutcome::TimeOut, {}});
    ASSERT_EQ(ZAVSendXbox360Input(&a), STATUS_ECHO_READ_FAILED);
    ZAVDisconnect();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);

    rig.Model().Options().silentAfter = 0;
    const ControllerFrame wire = ToWireForm(EncodeControllerFrame(a));
    Bytes echo = {0x86};
    echo.insert(echo.end(), wire.begin(), wire.end());
    // The echo comes twice on purpose. Were the frame still remembered, the first would pass as
    // the earlier one's and the second as its own, giving STATUS_OK; in a new connection only six
    // bytes are expected, and the other six make a mismatch.
    rig.fake.ScriptRead({TransferOutcome::CompleteAtOnce, Reports({echo, echo})});
    EXPECT_EQ(ZAVSendXbox360Input(&a), STATUS_ECHO_MISMATCH);
}

// An adapter that never stops sending cannot hold a send: a few reads are
// discarded, then the frame goes out and meets what follows.
TEST(EchoResync, DiscardingIsBounded) {
    ConnectionRig rig;
    rig.AddAdapter();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    rig.fake.ScriptRead({TransferOutcome::TimeOut, {}});
    ASSERT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_ECHO_READ_FAILED);
    // More stray reads than a send takes: four are discarded ahead of the write and the fifth is
    // met by the echo check as a mismatch, leaving five unused.
    for (int i = 0; i < 10; ++i) rig.fake.ScriptRead({TransferOutcome::CompleteAtOnce, Report({0x81, 0x55})});

    rig.fake.ClearCalls();
    EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_ECHO_MISMATCH);
    EXPECT_EQ(Trace(rig.fake), (std::vector<std::string>{"read", "read", "read", "read", "write", "read"}));
}

// --- send failures ------------------------------------------------------------------

TEST_F(ConnectionTest, FailedWriteReadsNoEchoAndKeepsTheConnection) {
    AddAdapter();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    fake.ScriptWrite({TransferOutcome::Fail, {}});
    fake.ClearCalls();
    EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_SEND_FAILED);
    // Counted before the next send, because that one begins with discarding reads.
    EXPECT_EQ(fake.CallCount(FakeOp::StartRead), 0u);
    EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_OK);
}

TEST_F(ConnectionTest, StuckWriteEndsWithinTheWriteTimeout) {
    AddAdapter();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    fake.ScriptWrite({TransferOutcome::TimeOut, {}});
    fake.ClearCalls();
    EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_SEND_FAILED);
    const auto waits = fake.CallsOf(FakeOp::WaitForTransfer);
    // One wait of the write's limit and no other: once the write is given up on, no time is spent
    // waiting for an echo.
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].value, kWriteTimeoutMs);
}

// --- misuse through the exports ----------------------------------------------------

TEST_F(ConnectionTest, MisuseSendsNothing) {
    AddAdapter();
    EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_NOT_CONNECTED);
    // The connection is checked before the pointer, so a null state gives this status here and
    // STATUS_NULL_STATE only once connected.
    EXPECT_EQ(ZAVSendXbox360Input(nullptr), STATUS_NOT_CONNECTED);
    ZAVDisconnect();
    EXPECT_TRUE(fake.Calls().empty());

    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    fake.ClearCalls();
    EXPECT_EQ(ZAVConnect(), STATUS_ALREADY_CONNECTED);
    EXPECT_EQ(ZAVSendXbox360Input(nullptr), STATUS_NULL_STATE);
    for (int axis = 0; axis < 4; ++axis) {
        Xbox360InputState state{};
        // The one value of a signed byte outside the range -127 to 127, which is the same on both
        // sides of zero. Each axis is tried alone, so a check that skips one of them is noticed.
        state.axis[axis] = -128;
        EXPECT_EQ(ZAVSendXbox360Input(&state), STATUS_STICK_VALUE_INVALID) << axis;
    }
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(ConnectionTest, EveryLegalAxisValueIsSent) {
    AddAdapter();
    ASSERT_EQ(ZAVConnect(), STATUS_OK);
    for (int value : {-127, -1, 0, 1, 127}) {
        Xbox360InputState state{};
        // The axes are set to the same value, so both limits, zero and its two neighbours are
        // tried on every axis in five sends.
        for (std::int8_t& axis : state.axis) axis = static_cast<std::int8_t>(value);
        EXPECT_EQ(ZAVSendXbox360Input(&state), STATUS_OK) << value;
        EXPECT_EQ(Model().Console().axis, (std::array<std::int16_t, 4>{
                                              static_cast<std::int16_t>(value), static_cast<std::int16_t>(value),
                                              static_cast<std::int16_t>(value), static_cast<std::int16_t>(value)}));
    }
}

// --- the adapter going away -----------------------------------------------------------

TEST(Unplug, SendFailsInTimeAndTheAdapterConnectsAgainOnceBack) {
    struct Case {
        const char* name;
        bool modelDropsOff;  // else the platform loses the device between sends
    };
    for (const Case& c : {Case{"adapter drops off", true}, Case{"device removed", false}}) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig;
        // Set before the connect, yet three sends still succeed below and the fourth is the first
        // to fail: the neutral frame of the connect does not count towards the three.
        if (c.modelDropsOff) rig.Model().Options().unplugAfter = 3;
        const std::size_t slot = rig.AddAdapter();
        ASSERT_EQ(ZAVConnect(), STATUS_OK);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_OK) << i;
        if (!c.modelDropsOff) rig.fake.Unplug(slot);

        const std::uint64_t before = rig.fake.NowMs();
        const std::int32_t status = ZAVSendXbox360Input(&kNeutral);
        // Either status is accepted, since the loss may be noticed while writing or while waiting
        // for the echo.
        EXPECT_TRUE(status == STATUS_SEND_FAILED || status == STATUS_ECHO_READ_FAILED) << status;
        EXPECT_LE(rig.fake.NowMs() - before, kReadTimeoutMs + kWriteTimeoutMs);
        // The model has only stopped answering so far, and the platform would still list its
        // interface. Removing it makes the next connect report that no adapter was found.
        if (c.modelDropsOff) rig.fake.Unplug(slot);  // the system notices it is gone

        ZAVDisconnect();
        EXPECT_EQ(rig.fake.OpenHandleCount(), 0u);
        EXPECT_EQ(ZAVConnect(), STATUS_ADAPTER_NOT_FOUND);

        rig.Model().Replug();
        rig.Model().Options().unplugAfter.reset();
        // The old interface stays unplugged, so the adapter returns as a new one. Unlike after a
        // failed connect, no reload is needed: the disconnect has closed the handle.
        rig.AddAdapter();
        EXPECT_EQ(ZAVConnect(), STATUS_OK);
        EXPECT_EQ(ZAVSendXbox360Input(&kNeutral), STATUS_OK);
    }
}

}  // namespace
}  // namespace zav
