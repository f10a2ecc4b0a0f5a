#include "uhid_event_handler.h"

#include <cerrno>
#include <cstdint>

#include "adapter/adapter_reports.h"

namespace zav::uhid {
namespace {

bool IsFeatureReportId(std::uint8_t id) {
    return id >= adapter::kFirstFeatureReportId && id <= adapter::kLastFeatureReportId;
}

uhid_event GetReportReply(const uhid_get_report_req& request, adapter::AdapterModel& model) {
    uhid_event reply{};
    reply.type = UHID_GET_REPORT_REPLY;
    uhid_get_report_reply_req& answer = reply.u.get_report_reply;
    answer.id = request.id;
    answer.err = EIO;
    // Input reports are only ever sent as they happen; only features are read.
    if (request.rtype != UHID_FEATURE_REPORT || !IsFeatureReportId(request.rnum)) return reply;
    const std::uint32_t length = adapter::FeatureReportLength(request.rnum);
    answer.data[0] = request.rnum;
    if (model.GetFeature(answer.data, length)) {
        answer.err = 0;
        answer.size = static_cast<std::uint16_t>(length);
    }
    return reply;
}

uhid_event SetReportReply(const uhid_set_report_req& request, adapter::AdapterModel& model) {
    uhid_event reply{};
    reply.type = UHID_SET_REPORT_REPLY;
    reply.u.set_report_reply.id = request.id;
    bool accepted = false;
    if (request.size >= 1 && request.size <= sizeof request.data) {
        if (request.rtype == UHID_FEATURE_REPORT) {
            accepted = model.SetFeature(request.data, request.size);
        } else if (request.rtype == UHID_OUTPUT_REPORT) {
            accepted = model.WriteOutput(request.data, request.size);
        }
    }
    reply.u.set_report_reply.err = accepted ? 0 : EIO;
    return reply;
}

}  // namespace

void CollectInputReports(adapter::AdapterModel& model, std::vector<uhid_event>& out) {
    constexpr std::uint16_t kLength = adapter::kInputReportLength;
    uhid_event input{};
    input.type = UHID_INPUT2;
    input.u.input2.size = kLength;
    while (model.TakeInputReport(input.u.input2.data, kLength)) out.push_back(input);
}

void HandleUhidEvent(const uhid_event& event, adapter::AdapterModel& model, std::vector<uhid_event>& out) {
    switch (event.type) {
        case UHID_GET_REPORT:
            out.push_back(GetReportReply(event.u.get_report, model));
            break;
        case UHID_SET_REPORT:
            out.push_back(SetReportReply(event.u.set_report, model));
            break;
        case UHID_OUTPUT:
            if (event.u.output.rtype == UHID_OUTPUT_REPORT && event.u.output.size <= sizeof event.u.output.data) {
                model.WriteOutput(event.u.output.data, event.u.output.size);
            }
            break;
        default:  // start, stop, open, close: nothing to answer
            break;
    }
    CollectInputReports(model, out);
}

}  // namespace zav::uhid
