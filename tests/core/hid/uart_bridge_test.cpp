/*
 * Checks UartBridge by the feature and data reports it sends through its HidDevice to a fake
 * adapter. A rig holds the fake platform, two adapter behaviors and a bridge built on first use,
 * after the test has arranged its adapter. One behavior models a device and the other replays
 * answers a test writes down, which makes refusals and unusual states possible. Tests then compare
 * the status, the traced feature reports or output writes, and the bridge's state. The order
 * follows a bridge's life: the opening handshake, feature reports, data in both directions, and
 * closing.
 */
#include "core/hid/uart_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/fakes/fake_hid_platform.h"
#include "tests/fakes/hex_bytes.h"
#include "tests/fakes/model_device.h"

namespace zav {
namespace {

using testing::FakeHidPlatform;
using testing::FakeInterface;
using testing::FakeOp;
using testing::ModelDevice;
using testing::ScriptedTransfer;
using testing::TransferOutcome;
using Bytes = std::vector<std::uint8_t>;

// An adapter whose answers a test writes down: state bytes for 0x42 in turn,
// fixed answers for other get reports, every set accepted but those that
// begin with one of `refused`.
class ScriptedAdapter final : public testing::FakeDeviceBehavior {
public:
    // Each request for report 0x42 uses up one entry. A test therefore lists the states in the
    // order the bridge will ask, and an empty queue refuses the request.
    std::deque<std::uint8_t> states;
    // Keyed by report ID. An answer is the whole report and repeats the ID as its first byte; a
    // request for an ID without an entry is refused.
    std::map<std::uint8_t, Bytes> answers;
    std::vector<Bytes> refused;

    bool GetFeature(std::uint8_t* buffer, std::uint32_t length) override {
        // Only byte 1 is written for a state request. The ID in byte 0 stays as the bridge sent
        // it.
        if (buffer[0] == 0x42) {
            if (states.empty()) return false;
            buffer[1] = states.front();
            states.pop_front();
            return true;
        }
        const auto answer = answers.find(buffer[0]);
        if (answer == answers.end()) return false;
        std::copy_n(answer->second.begin(), std::min<std::size_t>(length, answer->second.size()), buffer);
        return true;
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        // An entry is compared with the start of the report. {0x41} refuses any report with that
        // ID, while {0x40, 0x01} refuses this one value and lets 40 02 pass. An entry longer than
        // the report cannot match, and the length test keeps the comparison inside the buffer.
        return std::none_of(refused.begin(), refused.end(), [&](const Bytes& head) {
            return head.size() <= length && std::equal(head.begin(), head.end(), buffer);
        });
    }
    bool WriteOutput(const std::uint8_t*, std::uint32_t) override { return true; }
    // No report ever arrives by itself, so a read against this adapter gets data only from a
    // scripted transfer.
    testing::ReportRead ReadInput(std::uint8_t*, std::uint32_t) override { return testing::ReportRead::Empty; }
    void Flush() override {}
};

// One whole report: ID, payload, zero fill to `length`.
Bytes Report(Bytes head, std::size_t length) {
    head.resize(length, 0);
    return head;
}

// A fake platform with one bridge built under it.
class BridgeRig {
public:
    std::size_t AddAdapter(std::shared_ptr<testing::FakeDeviceBehavior> behavior,
                           platform::HidCaps caps = {64, 64, 9}) {
        // The capabilities are input, output and feature report length in this order, each
        // counting the ID byte. The bridge sizes its buffers from them.
        FakeInterface adapter = FakeInterface::Adapter(u"adapter");
        adapter.caps = caps;
        adapter.behavior = std::move(behavior);
        return fake.AddInterface(std::move(adapter));
    }
    std::size_t AddModel(platform::HidCaps caps = {64, 64, 9}) { return AddAdapter(model, caps); }

    // Built under the fake, so that its device reads the fake's OS version.
    UartBridge& Bridge() {
        if (bridge == nullptr) bridge = std::make_unique<UartBridge>();
        return *bridge;
    }

    // The feature reports, in order: "set 40 02", "get 42 00".
    std::vector<std::string> FeatureTrace() const {
        // The bytes are those handed to the platform at the time of the call. A get therefore
        // shows the ID and the zeroed rest, not the adapter's answer. Other platform calls are
        // left out.
        std::vector<std::string> trace;
        for (const testing::FakeCall& call : fake.Calls()) {
            if (call.op == FakeOp::SetFeature) trace.push_back("set " + Hex(call.bytes));
            if (call.op == FakeOp::GetFeature) trace.push_back("get " + Hex(call.bytes));
        }
        return trace;
    }
    std::vector<Bytes> Writes() const {
        std::vector<Bytes> writes;
        for (const testing::FakeCall& call : fake.CallsOf(FakeOp::StartWrite)) writes.push_back(call.bytes);
        return writes;
    }

    // The bridge is declared last and so is destroyed first, while the fake it closes its device
    // on is still installed.
    FakeHidPlatform fake;
    platform::ScopedHidPlatform scoped{fake};
    std::shared_ptr<ModelDevice> model = std::make_shared<ModelDevice>();
    std::shared_ptr<ScriptedAdapter> scripted = std::make_shared<ScriptedAdapter>();
    std::unique_ptr<UartBridge> bridge;
};

// Inheriting the rig lets a test use its members directly. The table tests create a separate
// BridgeRig per case instead, whose fake takes the place of this one while the case runs.
class UartBridgeTest : public ::testing::Test, public BridgeRig {};

// --- opening ----------------------------------------------------------------

TEST_F(UartBridgeTest, OpenOutcomes) {
    struct Case {
        const char* name;
        // Runs before the bridge exists. It receives the rig as an argument because each case gets
        // its own.
        std::function<void(BridgeRig&)> arrange;
        HidStatus result;
        std::vector<std::string> trace;
        bool deviceOpen;
    };
    // The opening exchange when nothing goes wrong: send control value 2, read the state and
    // expect 0, activate, then read the state again and expect 1.
    const std::vector<std::string> handshake = {"set 40 02", "get 42 00", "set 41 00", "get 42 00"};
    // Two kinds of trouble are kept apart. A state that answers against the handshake, 1 at the
    // start or 0 after activating, makes the bridge back out with control value 1 and close the
    // device, which gives HID_IO_FAILED. A refused request or a state of 2 gives HID_TIMEOUT and
    // leaves the device open. Backing out that is itself refused counts as the second kind.
    const Case cases[] = {
        {"ready", [](BridgeRig& t) { t.AddModel(); }, HID_OK, handshake, true},
        {"no adapter", [](BridgeRig&) {}, HID_ALREADY_OPEN, {}, false},
        {"state 1 at the start",
         [](BridgeRig& t) {
             t.model->Model().Options().stateAtOpen = 1;
             t.AddModel();
         },
         HID_IO_FAILED, {"set 40 02", "get 42 00", "set 40 01"}, false},
        {"state 2 at the start",
         [](BridgeRig& t) {
             t.model->Model().Options().stateAtOpen = 2;
             t.AddModel();
         },
         HID_TIMEOUT, {"set 40 02", "get 42 00"}, true},
        {"still state 0 after activating",
         [](BridgeRig& t) {
             t.scripted->states = {0, 0};
             t.AddAdapter(t.scripted);
         },
         HID_IO_FAILED, {"set 40 02", "get 42 00", "set 41 00", "get 42 00", "set 40 01"}, false},
        {"state request refused",
         [](BridgeRig& t) { t.AddAdapter(t.scripted); },
         HID_TIMEOUT, {"set 40 02", "get 42 00"}, true},
        {"activation refused",
         [](BridgeRig& t) {
             t.scripted->states = {0, 1};
             t.scripted->refused = {{0x41}};
             t.AddAdapter(t.scripted);
         },
         HID_TIMEOUT, {"set 40 02", "get 42 00", "set 41 00"}, true},
        {"state 1 at the start, backing out refused",
         [](BridgeRig& t) {
             t.scripted->states = {1};
             t.scripted->refused = {{0x40, 0x01}};
             t.AddAdapter(t.scripted);
         },
         HID_TIMEOUT, {"set 40 02", "get 42 00", "set 40 01"}, true},
        {"still state 0 after activating, backing out refused",
         [](BridgeRig& t) {
             t.scripted->states = {0, 0};
             t.scripted->refused = {{0x40, 0x01}};
             t.AddAdapter(t.scripted);
         },
         HID_TIMEOUT, {"set 40 02", "get 42 00", "set 41 00", "get 42 00", "set 40 01"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig t;
        c.arrange(t);
        EXPECT_EQ(t.Bridge().Open(), c.result);
        EXPECT_EQ(t.FeatureTrace(), c.trace);
        EXPECT_EQ(t.Bridge().IsOpen(), c.deviceOpen);
        // The handle count backs up IsOpen: a device reported as closed must really have released
        // its handle.
        EXPECT_EQ(t.fake.OpenHandleCount(), c.deviceOpen ? 1u : 0u);
    }
}

TEST_F(UartBridgeTest, OpenOnAnOpenBridgeSendsNothing) {
    for (std::uint8_t stateAtOpen : {std::uint8_t{0}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{stateAtOpen});
        BridgeRig t;
        t.model->Model().Options().stateAtOpen = stateAtOpen;
        t.AddModel();
        // The result is ignored because it differs by state: 0 opens fully and 2 ends in a
        // timeout. Both leave the device open, and that alone makes the second Open refuse without
        // sending a report.
        t.Bridge().Open();
        t.fake.ClearCalls();
        EXPECT_EQ(t.Bridge().Open(), HID_BAD_HANDLE);
        EXPECT_TRUE(t.fake.Calls().empty());
    }
}

TEST_F(UartBridgeTest, RefusedBridgeOpensAfreshLater) {
    model->Model().Options().stateAtOpen = 1;
    AddModel();
    ASSERT_EQ(Bridge().Open(), HID_IO_FAILED);
    // The refusal closed the device, so the same bridge can run the whole handshake again and
    // succeeds now that the adapter starts in state 0.
    model->Model().Options().stateAtOpen = 0;
    EXPECT_EQ(Bridge().Open(), HID_OK);
    EXPECT_TRUE(Bridge().IsOpen());
}

TEST_F(UartBridgeTest, BuffersFollowTheDeviceReportLengths) {
    fake.SetOsVersion({2, 5, 1});  // the driver queues 512 reports
    AddModel({64, 5, 9});
    ASSERT_EQ(Bridge().Open(), HID_OK);
    EXPECT_EQ(Bridge().featureReportLength, 9);
    EXPECT_EQ(Bridge().outputReportLength, 5);
    EXPECT_EQ(Bridge().inputReportLength, 64);
    // Each report loses one byte to its ID, which leaves 63 bytes of payload. Times 512 queued
    // reports, that makes 32256 bytes.
    EXPECT_EQ(Bridge().ReadCapacity(), 63 * 512);
}

// --- feature reports ----------------------------------------------------------

TEST_F(UartBridgeTest, FeatureReportsOnTheWire) {
    struct Case {
        const char* name;
        std::function<HidStatus(UartBridge&)> call;
        HidStatus result;
        std::vector<std::string> trace;
    };
    // The lambdas below take these by reference, so they have to outlive the loop. The output
    // variables are shared between the cases because this test compares the requests and not the
    // decoded values.
    const std::array<std::uint8_t, 4> four = {1, 2, 3, 4};
    const LineConfig line = {115200, {0, 0, 8, 0}};
    std::uint8_t byte = 0;
    std::array<std::uint16_t, 2> pair{};
    std::array<std::uint8_t, 4> bytes{};
    LineConfig config;
    // A report is its ID followed by the payload. The baud rate goes out with the low byte first:
    // 115200 is 0x0001C200 and becomes 00 C2 01 00, followed by the four settings. K sends its
    // value and then the complement, FB and 04. Enable and Disable send only when the remembered
    // state changes, so a second Enable sends nothing. H turns its two flags into 00, 01 or 02 and
    // stays silent when neither is set. Bad arguments are refused before anything is sent.
    const Case cases[] = {
        {"control 1", [](UartBridge& b) { return b.SetControl(1); }, HID_OK, {"set 40 01"}},
        {"control 3", [](UartBridge& b) { return b.SetControl(3); }, HID_BAD_ARGUMENT, {}},
        {"enable", [](UartBridge& b) { return b.Enable(); }, HID_OK, {"set 45 01"}},
        {"enable twice", [](UartBridge& b) { b.Enable(); return b.Enable(); }, HID_OK, {"set 45 01"}},
        {"enable, disable", [](UartBridge& b) { b.Enable(); return b.Disable(); }, HID_OK,
         {"set 45 01", "set 45 00"}},
        {"disable never enabled", [](UartBridge& b) { return b.Disable(); }, HID_OK, {}},
        {"line config", [&](UartBridge& b) { return b.SetLineConfig(&line); }, HID_OK,
         {"set 46 00 C2 01 00 00 00 08 00"}},
        {"H none", [](UartBridge& b) { return b.SetReportH(false, false); }, HID_OK, {}},
        {"H first", [](UartBridge& b) { return b.SetReportH(true, false); }, HID_OK, {"set 48 00"}},
        {"H second", [](UartBridge& b) { return b.SetReportH(false, true); }, HID_OK, {"set 48 01"}},
        {"H both", [](UartBridge& b) { return b.SetReportH(true, true); }, HID_OK, {"set 48 02"}},
        {"I", [&](UartBridge& b) { return b.SetReportI(&four); }, HID_OK, {"set 49 01 02 03 04"}},
        {"K", [](UartBridge& b) { return b.SetReportK(0xFB); }, HID_OK, {"set 4B FB 04"}},
        {"get C", [&](UartBridge& b) { return b.GetReportC(&byte); }, HID_OK, {"get 43 00"}},
        {"get D", [&](UartBridge& b) { return b.GetReportD(&byte); }, HID_OK, {"get 44 00"}},
        {"get J", [&](UartBridge& b) { return b.GetReportJ(&byte); }, HID_OK, {"get 4A 00"}},
        {"get G", [&](UartBridge& b) { return b.GetReportG(&pair); }, HID_OK, {"get 47 00 00 00 00"}},
        {"get I", [&](UartBridge& b) { return b.GetReportI(&bytes); }, HID_OK, {"get 49 00 00 00 00"}},
        {"get line config", [&](UartBridge& b) { return b.GetLineConfig(&config); }, HID_OK,
         {"get 46 00 00 00 00 00 00 00 00"}},
        {"null state", [](UartBridge& b) { return b.GetState(nullptr); }, HID_BAD_ARGUMENT, {}},
        {"null line config", [](UartBridge& b) { return b.SetLineConfig(nullptr); }, HID_BAD_ARGUMENT, {}},
        {"null G", [](UartBridge& b) { return b.GetReportG(nullptr); }, HID_BAD_ARGUMENT, {}},
        {"null I", [](UartBridge& b) { return b.SetReportI(nullptr); }, HID_BAD_ARGUMENT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig t;
        t.AddModel();
        ASSERT_EQ(t.Bridge().Open(), HID_OK);
        // Drops the opening handshake from the record, so that the trace holds the reports of the
        // tested call alone.
        t.fake.ClearCalls();
        EXPECT_EQ(c.call(t.Bridge()), c.result);
        EXPECT_EQ(t.FeatureTrace(), c.trace);
    }
}

TEST_F(UartBridgeTest, RefusedDisableLeavesTheBridgeEnabled) {
    // These are the two states Open reads. Later calls need none.
    scripted->states = {0, 1};
    scripted->refused = {{0x45, 0x00}};
    AddAdapter(scripted);
    ASSERT_EQ(Bridge().Open(), HID_OK);
    ASSERT_EQ(Bridge().Enable(), HID_OK);
    // The enabled flag changes only once the adapter has accepted the report. After the refusal it
    // still says enabled, so a later Disable would send the report again.
    EXPECT_EQ(Bridge().Disable(), HID_TIMEOUT);
    EXPECT_EQ(Bridge().enabled, 1);
    EXPECT_TRUE(Bridge().IsEnabled());
}

TEST_F(UartBridgeTest, GetReportsDecodeTheAnswers) {
    scripted->states = {0, 1};
    scripted->answers = {
        {0x43, {0x43, 0x7A}},
        {0x46, {0x46, 0x00, 0xC2, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {0x47, {0x47, 0x01, 0x02, 0x03, 0x04}},
        {0x49, {0x49, 0x0A, 0x0B, 0x0C, 0x0D}},
    };
    AddAdapter(scripted);
    ASSERT_EQ(Bridge().Open(), HID_OK);

    std::uint8_t c = 0;
    EXPECT_EQ(Bridge().GetReportC(&c), HID_OK);
    EXPECT_EQ(c, 0x7A);
    LineConfig line;
    EXPECT_EQ(Bridge().GetLineConfig(&line), HID_OK);
    // The answer bytes 00 C2 01 00 are read with the low byte first and give 0x0001C200, which is
    // 115200.
    EXPECT_EQ(line.baudRate, 115200u);
    EXPECT_EQ(line.lineSettings, (std::array<std::uint8_t, 4>{0, 0, 8, 0}));
    std::array<std::uint16_t, 2> g{};
    EXPECT_EQ(Bridge().GetReportG(&g), HID_OK);
    // G is decoded the other way round from the baud rate, high byte first: 01 02 gives 258 and 03
    // 04 gives 772.
    EXPECT_EQ(g, (std::array<std::uint16_t, 2>{258, 772}));
    std::array<std::uint8_t, 4> i{};
    EXPECT_EQ(Bridge().GetReportI(&i), HID_OK);
    EXPECT_EQ(i, (std::array<std::uint8_t, 4>{0x0A, 0x0B, 0x0C, 0x0D}));
    // No answer is listed for 0x44, so the adapter refuses. The output must keep its earlier value
    // of 0x55, since a caller could not tell a written 0 from a real answer.
    std::uint8_t d = 0x55;
    EXPECT_EQ(Bridge().GetReportD(&d), HID_TIMEOUT) << "refused by the adapter";
    EXPECT_EQ(d, 0x55);
}

TEST_F(UartBridgeTest, FeatureReportsOnAClosedBridgeSendNothing) {
    std::uint8_t byte = 0;
    const std::array<std::uint8_t, 4> four{};
    const LineConfig line{};
    const std::function<HidStatus(UartBridge&)> calls[] = {
        [](UartBridge& b) { return b.SetControl(2); },
        [](UartBridge& b) { return b.Activate(); },
        [&](UartBridge& b) { return b.GetState(&byte); },
        [](UartBridge& b) { return b.Enable(); },
        [&](UartBridge& b) { return b.SetLineConfig(&line); },
        [](UartBridge& b) { return b.SetReportH(true, false); },
        [&](UartBridge& b) { return b.SetReportI(&four); },
        [](UartBridge& b) { return b.SetReportK(4); },
    };
    AddModel();
    // The bridge does not pass on the device's own answer for a closed device here. A feature
    // request that does not get through comes back as HID_TIMEOUT.
    for (const auto& call : calls) EXPECT_EQ(call(Bridge()), HID_TIMEOUT);
    // Arguments are checked before the device is touched, so a bad one is reported as such even on
    // a closed bridge. Control accepts 1 and 2.
    EXPECT_EQ(Bridge().SetControl(0), HID_BAD_ARGUMENT);
    EXPECT_EQ(Bridge().GetState(nullptr), HID_BAD_ARGUMENT);
    EXPECT_TRUE(FeatureTrace().empty());
}

// A device with short feature reports takes the reports that fit and
// refuses the rest without writing past its buffer.
TEST_F(UartBridgeTest, FeatureReportLongerThanTheDeviceTakesIsRefused) {
    AddModel({64, 64, 5});
    ASSERT_EQ(Bridge().Open(), HID_OK);
    fake.ClearCalls();
    const LineConfig line = {115200, {0, 0, 8, 0}};
    EXPECT_EQ(Bridge().SetLineConfig(&line), HID_BAD_BUFFER_SIZE);
    LineConfig readBack;
    EXPECT_EQ(Bridge().GetLineConfig(&readBack), HID_BAD_BUFFER_SIZE);
    EXPECT_TRUE(FeatureTrace().empty());
    const std::array<std::uint8_t, 4> four = {1, 2, 3, 4};
    EXPECT_EQ(Bridge().SetReportI(&four), HID_OK);
}

// --- data reports ---------------------------------------------------------------

TEST_F(UartBridgeTest, WriteDataSplitsIntoWholeOutputReports) {
    const Bytes data = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    struct Case {
        std::uint16_t outputLength;
        std::vector<Bytes> reports;
    };
    // The first byte of each report is 0x80 plus the number of payload bytes, and the payload room
    // is the report length less one. Six bytes in reports of 5 split into 4 and 2, giving 0x84 and
    // 0x82. The second report is zero filled behind its payload, so nothing of the first one is
    // sent again.
    const Case cases[] = {
        {64, {Report({0x86, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5}, 64)}},
        {5, {{0x84, 0xB0, 0xB1, 0xB2, 0xB3}, {0x82, 0xB4, 0xB5, 0x00, 0x00}}},
        {4, {{0x83, 0xB0, 0xB1, 0xB2}, {0x83, 0xB3, 0xB4, 0xB5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputLength);
        BridgeRig t;
        t.AddModel({64, c.outputLength, 9});
        ASSERT_EQ(t.Bridge().Open(), HID_OK);
        std::uint32_t written = 0;
        EXPECT_EQ(t.Bridge().WriteData(data.data(), 6, &written), HID_OK);
        EXPECT_EQ(written, 6u);
        EXPECT_EQ(t.Writes(), c.reports);
    }
}

TEST_F(UartBridgeTest, WriteDataStopsAtTheFirstFailedReport) {
    AddModel({64, 4, 9});
    ASSERT_EQ(Bridge().Open(), HID_OK);
    // Nine bytes at three per report would take three writes. The first succeeds and the second
    // fails, so the count stops at 3 and the third is not attempted. The caller can use the count
    // to see how much was sent before the failure.
    fake.ScriptWrite({TransferOutcome::CompleteAtOnce, {}});
    fake.ScriptWrite({TransferOutcome::Fail, {}});
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::uint32_t written = 0;
    EXPECT_EQ(Bridge().WriteData(data.data(), 9, &written), HID_TIMEOUT);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(Writes().size(), 2u);
}

TEST_F(UartBridgeTest, WriteDataWithoutPayloadRoomWritesNothing) {
    // With a length of 0 or 1 no payload fits behind the ID. The call has to refuse, since a split
    // into pieces of no bytes would not advance.
    for (std::uint16_t outputLength : {std::uint16_t{0}, std::uint16_t{1}}) {
        SCOPED_TRACE(outputLength);
        BridgeRig t;
        t.AddModel({64, outputLength, 9});
        ASSERT_EQ(t.Bridge().Open(), HID_OK);
        const Bytes data = {1, 2, 3, 4, 5, 6};
        std::uint32_t written = 0;
        EXPECT_EQ(t.Bridge().WriteData(data.data(), 6, &written), HID_BAD_BUFFER_SIZE);
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(t.Writes().empty());
    }
}

TEST_F(UartBridgeTest, DataTransfersOnAClosedBridge) {
    AddModel();
    const Bytes data = {1};
    std::uint8_t destination[4096];
    std::uint16_t count = 0;
    // The count pointer may be null here. Data transfers on a closed bridge answer HID_NOT_OPEN,
    // unlike the feature reports with their HID_TIMEOUT.
    EXPECT_EQ(Bridge().WriteData(data.data(), 1, nullptr), HID_NOT_OPEN);
    EXPECT_EQ(Bridge().ReadData(destination, sizeof destination, &count), HID_NOT_OPEN);
    EXPECT_EQ(fake.CallCount(FakeOp::StartWrite) + fake.CallCount(FakeOp::StartRead), 0u);
}

TEST_F(UartBridgeTest, ReadDataGathersThePayloadOfDataReports) {
    AddModel();
    ASSERT_EQ(Bridge().Open(), HID_OK);
    // Only IDs 0x81 to 0xC0 carry data.
    Bytes reports;
    // The ID gives the payload length: 0x82 carries 2 bytes and 0x83 carries 3. The four reports
    // between them have IDs just outside the range or far from it, and their 0xEE must not reach
    // the destination. The two payloads end up next to each other, 5 bytes in all.
    for (const Bytes& report : {Report({0x82, 0xA1, 0xA2}, 64), Report({0x80, 0xEE}, 64),
                                Report({0xC1, 0xEE}, 64), Report({0xFF, 0xEE}, 64), Report({0x7F, 0xEE}, 64),
                                Report({0x83, 0xB1, 0xB2, 0xB3}, 64)}) {
        reports.insert(reports.end(), report.begin(), report.end());
    }
    fake.ScriptRead({TransferOutcome::CompleteAtOnce, reports});

    // The destination must have room for the largest possible read, whatever actually arrives.
    Bytes destination(Bridge().ReadCapacity(), 0xCC);
    std::uint16_t count = 0;
    ASSERT_EQ(Bridge().ReadData(destination.data(), static_cast<std::uint32_t>(destination.size()), &count),
              HID_OK);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 5), (Bytes{0xA1, 0xA2, 0xB1, 0xB2, 0xB3}));
}

TEST_F(UartBridgeTest, ReadDataRefusesWhatCannotHoldARead) {
    AddModel();
    ASSERT_EQ(Bridge().Open(), HID_OK);
    fake.ClearCalls();
    Bytes destination(Bridge().ReadCapacity());
    std::uint16_t count = 7;
    const auto capacity = static_cast<std::uint32_t>(destination.size());
    // One byte less than the capacity is already refused, as are null pointers. The check comes
    // before the read, so no report is taken from the device and then lost, and the count keeps
    // its 7.
    EXPECT_EQ(Bridge().ReadData(destination.data(), capacity - 1, &count), HID_BAD_BUFFER_SIZE);
    EXPECT_EQ(Bridge().ReadData(destination.data(), capacity, nullptr), HID_BAD_BUFFER_SIZE);
    EXPECT_EQ(Bridge().ReadData(nullptr, capacity, &count), HID_BAD_BUFFER_SIZE);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(fake.CallCount(FakeOp::StartRead), 0u);
}

TEST_F(UartBridgeTest, ReadDataWithoutPayloadRoomReadsNothing) {
    AddModel({1, 64, 9});
    ASSERT_EQ(Bridge().Open(), HID_OK);
    EXPECT_EQ(Bridge().ReadCapacity(), 0);
    std::uint8_t destination[1];
    std::uint16_t count = 0;
    // A capacity of 0 would make a size of 0 look sufficient. The call refuses because a report of
    // one byte has no room for payload.
    EXPECT_EQ(Bridge().ReadData(destination, 0, &count), HID_BAD_BUFFER_SIZE);
    EXPECT_EQ(fake.CallCount(FakeOp::StartRead), 0u);
}

// A report that claims more payload than it holds is cut at its end; a full
// read of such reports still ends within the destination.
TEST_F(UartBridgeTest, ReadDataCutsAnOverlongReportAtItsEnd) {
    AddModel({8, 64, 9});
    ASSERT_EQ(Bridge().Open(), HID_OK);
    const std::uint32_t reports = Bridge().device.GetMaxReportRequest();
    Bytes data;
    for (std::uint32_t r = 0; r < reports; ++r) {
        // 0xC0 claims 64 bytes of payload, but a report of 8 bytes holds 7. Copying by the claim
        // would run into the next report and past the end of the read. Each report is filled with
        // its own number so that the bytes in the destination can be traced to it.
        data.push_back(0xC0);
        data.insert(data.end(), 7, static_cast<std::uint8_t>(r));
    }
    fake.ScriptRead({TransferOutcome::CompleteAtOnce, data});

    const std::uint16_t capacity = Bridge().ReadCapacity();
    ASSERT_EQ(capacity, 7 * reports);
    // Sixteen extra bytes behind the stated capacity keep their filler only if the copy stops
    // where it should.
    Bytes destination(capacity + 16u, 0xCC);
    std::uint16_t count = 0;
    ASSERT_EQ(Bridge().ReadData(destination.data(), capacity, &count), HID_OK);
    EXPECT_EQ(count, capacity);
    // Offset 7 is the first byte of the second report's payload, so the value 1 shows that the
    // first report contributed exactly its 7 bytes.
    EXPECT_EQ(destination[7], 1);
    EXPECT_EQ(Bytes(destination.begin() + capacity, destination.end()), Bytes(16, 0xCC));
}

TEST_F(UartBridgeTest, FailedReadLeavesCountAndDestination) {
    AddModel();
    ASSERT_EQ(Bridge().Open(), HID_OK);
    fake.ScriptRead({TransferOutcome::TimeOut, {}});
    Bytes destination(Bridge().ReadCapacity(), 0xCC);
    // A value the read could not have set. After the timeout it must remain, and the destination
    // must still begin with its filler, so old contents are not passed off as new data.
    std::uint16_t count = 9;
    EXPECT_EQ(Bridge().ReadData(destination.data(), static_cast<std::uint32_t>(destination.size()), &count),
              HID_TIMEOUT);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(destination[0], 0xCC);
}

// --- closing ----------------------------------------------------------------------

TEST_F(UartBridgeTest, CloseOutcomes) {
    struct Case {
        const char* name;
        // Open takes the first two entries, 0 and 1. A third is the state that Close reads; where
        // it is absent, the request is refused.
        std::deque<std::uint8_t> states;  // open handshake, then close
        HidStatus result;
        std::vector<std::string> trace;
        // Has a default so that the cases without refusals can leave it out.
        std::vector<Bytes> refused = {};
    };
    // Close sends control value 2 and reads the state. State 0 is a clean end, state 1 adds the
    // backing out with value 1 and gives HID_IO_FAILED, and state 2, a missing answer or a refusal
    // gives HID_TIMEOUT.
    const Case cases[] = {
        {"state 0", {0, 1, 0}, HID_OK, {"set 40 02", "get 42 00"}},
        {"state 1", {0, 1, 1}, HID_IO_FAILED, {"set 40 02", "get 42 00", "set 40 01"}},
        {"state 2", {0, 1, 2}, HID_TIMEOUT, {"set 40 02", "get 42 00"}},
        {"no answer", {0, 1}, HID_TIMEOUT, {"set 40 02", "get 42 00"}},
        {"state 1, backing out refused", {0, 1, 1}, HID_TIMEOUT, {"set 40 02", "get 42 00", "set 40 01"},
         {{0x40, 0x01}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig t;
        t.scripted->states = c.states;
        t.scripted->refused = c.refused;
        t.AddAdapter(t.scripted);
        ASSERT_EQ(t.Bridge().Open(), HID_OK);
        // The bridge is enabled so that clearing the flag can be seen. Close resets it without
        // sending the disable report, which is why no 45 00 appears in the traces.
        ASSERT_EQ(t.Bridge().Enable(), HID_OK);
        t.fake.ClearCalls();
        EXPECT_EQ(t.Bridge().Close(), c.result);
        EXPECT_EQ(t.FeatureTrace(), c.trace);
        // From here on the expectations are the same for each case: whatever the adapter answered,
        // the device is closed and the buffers are released. A failed Close therefore needs no
        // second attempt.
        EXPECT_FALSE(t.Bridge().IsOpen());
        EXPECT_EQ(t.Bridge().enabled, 0);
        EXPECT_EQ(t.Bridge().featureBuffer, nullptr);
        EXPECT_EQ(t.Bridge().writeBuffer, nullptr);
        EXPECT_EQ(t.Bridge().readBuffer, nullptr);
        EXPECT_EQ(t.fake.OpenHandleCount(), 0u);
    }
}

TEST_F(UartBridgeTest, CloseOnAClosedBridgeChangesNothing) {
    model->Model().Options().stateAtOpen = 1;
    AddModel();
    ASSERT_EQ(Bridge().Open(), HID_IO_FAILED);  // refused: closed, buffers kept
    fake.ClearCalls();
    // Close returns before it touches anything, so the buffers allocated by the refused Open
    // remain. A null buffer is thus no sign of a closed bridge.
    EXPECT_EQ(Bridge().Close(), HID_NOT_OPEN);
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_NE(Bridge().featureBuffer, nullptr);
}

TEST_F(UartBridgeTest, DestructionClosesTheDeviceWithoutAReport) {
    AddModel();
    ASSERT_EQ(Bridge().Open(), HID_OK);
    fake.ClearCalls();
    // Destruction releases the handle but skips the control exchange. A caller who wants the
    // adapter to be told has to call Close first.
    bridge.reset();
    EXPECT_TRUE(FeatureTrace().empty());
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
}

TEST_F(UartBridgeTest, FlushInputAndTheClassLevelForwards) {
    AddModel();
    // A second interface that is no adapter makes sure that the count is of adapters and not of
    // interfaces.
    fake.AddInterface(FakeInterface::Other(u"keyboard"));
    EXPECT_EQ(UartBridge::GetDeviceCount(), 1u);
    ASSERT_EQ(Bridge().Open(), HID_OK);
    EXPECT_EQ(Bridge().FlushInput(), HID_OK);
    fake.Refuse(FakeOp::FlushQueue);
    // The device answers a refused flush with false, which the bridge turns into a status.
    EXPECT_EQ(Bridge().FlushInput(), HID_TIMEOUT);
    std::uint8_t serial[kSerialNumberBytes];
    EXPECT_EQ(UartBridge::GetSerialNumber(5, serial), HID_NOT_FOUND);
}

}  // namespace
}  // namespace zav
