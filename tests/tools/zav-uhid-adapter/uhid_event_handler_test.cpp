/*
 * Feeds hand-built uhid events to HandleUhidEvent and checks the events it appends in answer.
 * GetReport, SetReport and Output build the requests, Handle runs one of them, and Connect brings
 * a model to the point where frames are echoed. The AdapterModel carries the state from one call
 * to the next, so the order of the writes matters, and tests that expect an echo call Connect
 * first.
 */
#include "uhid_event_handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zav::uhid {
namespace {

uhid_event GetReport(std::uint8_t id, std::uint8_t type = UHID_FEATURE_REPORT) {
    uhid_event event{};
    event.type = UHID_GET_REPORT;
    // The request number differs from the 78 used for writes, so a reply that carries the wrong
    // one shows up in the tests.
    event.u.get_report.id = 77;
    event.u.get_report.rnum = id;
    event.u.get_report.rtype = type;
    return event;
}

uhid_event SetReport(std::initializer_list<std::uint8_t> bytes, std::uint8_t type = UHID_FEATURE_REPORT) {
    uhid_event event{};
    event.type = UHID_SET_REPORT;
    event.u.set_report.id = 78;
    // The first byte serves as the report number and also stays in the data, so the list must not
    // be empty. The size counts it too: {0x40, 2} is sent with size 2.
    event.u.set_report.rnum = *bytes.begin();
    event.u.set_report.rtype = type;
    event.u.set_report.size = static_cast<std::uint16_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), event.u.set_report.data);
    return event;
}

uhid_event Output(std::initializer_list<std::uint8_t> payload) {
    uhid_event event{};
    event.type = UHID_OUTPUT;
    event.u.output.rtype = UHID_OUTPUT_REPORT;
    event.u.output.size = 64;  // hidraw passes the full report as written
    // The report ID encodes the payload length: six bytes give 0x86. With IDs ending at 0xBF, a
    // payload holds at most 63 bytes, which together with the ID fill the 64-byte report.
    event.u.output.data[0] = static_cast<std::uint8_t>(0x80 + payload.size());
    std::copy(payload.begin(), payload.end(), event.u.output.data + 1);
    return event;
}

// Each call starts with an empty vector, so the result holds what this one event caused and
// nothing from earlier ones.
std::vector<uhid_event> Handle(adapter::AdapterModel& model, const uhid_event& event) {
    std::vector<uhid_event> out;
    HandleUhidEvent(event, model, out);
    return out;
}

// The set-up that the library sends, up to the point where the console side
// comes up and the neutral frame goes out.
std::vector<uhid_event> Connect(adapter::AdapterModel& model) {
    for (const uhid_event& event : {SetReport({0x40, 2}), SetReport({0x41, 0}), SetReport({0x45, 1}),
                                    SetReport({0x4B, 0xFB, 0x04})}) {
        Handle(model, event);
    }
    // Only the answer to this last write is returned. The answers to the writes above are dropped,
    // so a caller sees the reply and the neutral frame without the set-up replies before them.
    return Handle(model, SetReport({0x4B, 0x04, 0x04}));
}

std::vector<std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) { return {data, data + size}; }

TEST(UhidEventHandler, AnswersAFeatureReadWithTheIdFirstAndTheDeclaredLength) {
    adapter::AdapterModel model;
    const std::vector<uhid_event> out = Handle(model, GetReport(0x46));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(out[0].u.get_report_reply.id, 77u);
    EXPECT_EQ(out[0].u.get_report_reply.err, 0);
    // Report 0x46 declares eight data bytes, and the ID in front makes nine. The assertion stops
    // the test before the data is looked at if the size is wrong.
    ASSERT_EQ(out[0].u.get_report_reply.size, 9);
    EXPECT_EQ(out[0].u.get_report_reply.data[0], 0x46);
}

TEST(UhidEventHandler, ReportsTheStateThroughTheOpenHandshake) {
    adapter::AdapterModel model;
    Handle(model, SetReport({0x40, 2}));
    // The write of 0x40 alone leaves the state byte at 0. It becomes 1 only after the write of
    // 0x41 that follows.
    std::vector<uhid_event> out = Handle(model, GetReport(0x42));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Bytes(out[0].u.get_report_reply.data, out[0].u.get_report_reply.size),
              (std::vector<std::uint8_t>{0x42, 0x00}));
    Handle(model, SetReport({0x41, 0}));
    out = Handle(model, GetReport(0x42));
    EXPECT_EQ(Bytes(out[0].u.get_report_reply.data, out[0].u.get_report_reply.size),
              (std::vector<std::uint8_t>{0x42, 0x01}));
}

TEST(UhidEventHandler, RefusesUnknownFeaturesAndInputReadsWithAnError) {
    adapter::AdapterModel model;
    // Three different refusals: 0x50 is not a declared feature, 0x40 is declared but cannot be
    // read back, and 0x86 is asked for as an input report. Each still gets one reply, with an
    // error and no data, so the request is not left open.
    for (const uhid_event& event : {GetReport(0x50), GetReport(0x40), GetReport(0x86, UHID_INPUT_REPORT)}) {
        const std::vector<uhid_event> out = Handle(model, event);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].u.get_report_reply.err, EIO) << int{event.u.get_report.rnum};
        EXPECT_EQ(out[0].u.get_report_reply.size, 0);
    }
}

TEST(UhidEventHandler, RepliesToAFeatureWriteWithTheModelsVerdict) {
    adapter::AdapterOptions options;
    // The option affects only the later write of 0x45. The first write must still succeed, which
    // shows that the error comes from the model's answer to that report and not from a general
    // refusal.
    options.refuseEnable = true;
    adapter::AdapterModel model(options);
    std::vector<uhid_event> out = Handle(model, SetReport({0x40, 2}));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(out[0].u.set_report_reply.id, 78u);
    EXPECT_EQ(out[0].u.set_report_reply.err, 0);
    Handle(model, SetReport({0x41, 0}));
    out = Handle(model, SetReport({0x45, 1}));
    EXPECT_EQ(out[0].u.set_report_reply.err, EIO);
}

TEST(UhidEventHandler, SendsTheNeutralFrameAfterTheReplyAsOneFullLengthInputReport) {
    adapter::AdapterModel model;
    const std::vector<uhid_event> out = Connect(model);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(out[1].type, UHID_INPUT2);
    // The frame has only six bytes, but the report goes out at its full declared length, the ID
    // and 63 data bytes, with zeros after the frame.
    ASSERT_EQ(out[1].u.input2.size, 64);
    std::vector<std::uint8_t> expected(64, 0);
    const std::vector<std::uint8_t> neutral = {0x86, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01};
    std::copy(neutral.begin(), neutral.end(), expected.begin());
    EXPECT_EQ(Bytes(out[1].u.input2.data, 64), expected);
}

TEST(UhidEventHandler, EchoesAnOutputReportsFrame) {
    adapter::AdapterModel model;
    Connect(model);
    const std::vector<uhid_event> out = Handle(model, Output({1, 2, 3, 4, 5, 6}));
    // An output event asks for no reply, so the echo is the only event.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, UHID_INPUT2);
    ASSERT_EQ(out[0].u.input2.size, 64);
    EXPECT_EQ(Bytes(out[0].u.input2.data, 8), (std::vector<std::uint8_t>{0x86, 1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(model.Counters().framesReceived, 1u);
}

TEST(UhidEventHandler, AnOutputReportSentAsSetReportIsTakenLikeAWrite) {
    adapter::AdapterModel model;
    Connect(model);
    // Here the size is 7, the bytes actually given, and not the padded 64 of Output. Unlike an
    // output event, this request needs a reply, so two events come back, the reply before the
    // echo.
    const std::vector<uhid_event> out = Handle(model, SetReport({0x86, 1, 2, 3, 4, 5, 6}, UHID_OUTPUT_REPORT));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].u.set_report_reply.err, 0);
    EXPECT_EQ(out[1].type, UHID_INPUT2);
    EXPECT_EQ(model.Counters().framesReceived, 1u);
}

TEST(UhidEventHandler, SplitsTheEchoIntoSeveralFullLengthReportsWhenTheChunkIsSmall) {
    adapter::AdapterOptions options;
    // Six bytes in chunks of four become 4 + 2. Each part gets the ID for its own length, 0x84 and
    // then 0x82, and is padded to 64 bytes. The zero compared after each part shows that no bytes
    // of the other part are left there.
    options.chunk = 4;
    adapter::AdapterModel model(options);
    Connect(model);
    const std::vector<uhid_event> out = Handle(model, Output({1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].u.input2.size, 64);
    EXPECT_EQ(out[1].u.input2.size, 64);
    EXPECT_EQ(Bytes(out[0].u.input2.data, 6), (std::vector<std::uint8_t>{0x84, 1, 2, 3, 4, 0}));
    EXPECT_EQ(Bytes(out[1].u.input2.data, 4), (std::vector<std::uint8_t>{0x82, 5, 6, 0}));
}

TEST(UhidEventHandler, LifecycleEventsNeedNoAnswer) {
    adapter::AdapterModel model;
    for (std::uint32_t type : {UHID_START, UHID_OPEN, UHID_CLOSE, UHID_STOP}) {
        uhid_event event{};
        event.type = type;
        EXPECT_TRUE(Handle(model, event).empty()) << type;
    }
}

}  // namespace
}  // namespace zav::uhid
