// Whatever a program sends to the virtual adapter's socket: the stream is
// cut into messages and each request is answered by the adapter model.
#include <cstddef>
#include <cstdint>

#include "adapter/adapter_model.h"
#include "platform/virtual_link/virtual_link_protocol.h"
#include "request_handler.h"

namespace {

class CheckingSink final : public zav::virtual_adapter::MessageSink {
public:
    bool Send(zav::platform::virtual_link::MessageType, const std::uint8_t* payload, std::size_t length) override {
        std::uint8_t out[zav::platform::virtual_link::kHeaderSize + zav::platform::virtual_link::kMaxPayload];
        if (zav::platform::virtual_link::Encode(zav::platform::virtual_link::MessageType::Reply, payload, length,
                                                out) == 0) {
            __builtin_trap();  // the adapter never answers more than a message holds
        }
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace vl = zav::platform::virtual_link;
    zav::adapter::AdapterModel model;
    vl::MessageReader reader;
    CheckingSink sink;
    // The first byte picks how the stream arrives: in pieces of 1..256 bytes.
    if (size == 0) return 0;
    const std::size_t piece = std::size_t{data[0]} + 1;
    for (std::size_t offset = 1; offset < size;) {
        const std::size_t chunk = std::min(piece, size - offset);
        std::size_t done = 0;
        while (done < chunk) {
            std::size_t used = 0;
            const auto status = reader.Feed(data + offset + done, chunk - done, used);
            done += used;
            if (status == vl::MessageReader::Status::Malformed) return 0;
            if (status == vl::MessageReader::Status::Ready &&
                !zav::virtual_adapter::HandleRequest(model, reader.Current(), sink)) {
                return 0;
            }
            if (used == 0) break;
        }
        offset += chunk;
    }
    return 0;
}
