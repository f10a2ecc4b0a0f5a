/*
 * Turns one message from the program into a call on the model, then sends the input that is queued
 * and a closing Reply or Refused through the sink.
 */
#include "request_handler.h"

#include <cstring>

namespace zav::virtual_adapter {
namespace vl = platform::virtual_link;

bool SendQueuedInput(adapter::AdapterModel& model, MessageSink& sink) {
    std::uint8_t input[adapter::kInputReportLength];
    while (model.TakeInputReport(input, sizeof input)) {
        if (!sink.Send(vl::MessageType::Input, input, sizeof input)) return false;
    }
    return true;
}

bool HandleRequest(adapter::AdapterModel& model, const vl::Message& request, MessageSink& sink) {
    std::uint8_t report[vl::kMaxPayload];
    const std::uint32_t length = request.length;
    // A copy, because a get writes its answer into the same buffer. Nothing reads `request` after
    // the first Send, which may drop the client.
    std::memcpy(report, request.payload.data(), length);
    bool ok = false;
    bool answer = false;  // a get returns the report
    switch (request.type) {
        case vl::MessageType::GetFeature:
            ok = length >= 1 && model.GetFeature(report, length);
            answer = true;
            break;
        case vl::MessageType::SetFeature: ok = length >= 1 && model.SetFeature(report, length); break;
        case vl::MessageType::Output: ok = length >= 1 && model.WriteOutput(report, length); break;
        case vl::MessageType::Flush:
            model.Flush();
            ok = true;
            break;
        case vl::MessageType::GetInput: break;  // the adapter has no polled input report
        // Closes the connection, whereas GetInput above is merely refused.
        default: return false;
    }
    // The client is gone, so no reply follows; the request itself was valid, hence true.
    if (!SendQueuedInput(model, sink)) return true;
    if (ok) {
        sink.Send(vl::MessageType::Reply, report, answer ? length : 0);
    } else {
        sink.Send(vl::MessageType::Refused, nullptr, 0);
    }
    return true;
}

}  // namespace zav::virtual_adapter
