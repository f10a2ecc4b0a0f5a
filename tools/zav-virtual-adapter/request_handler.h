// Answers one request from the program with the adapter model: first the
// input reports the request made the adapter send, then the reply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapter/adapter_model.h"
#include "platform/virtual_link/virtual_link_protocol.h"

namespace zav::virtual_adapter {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // False when the message could not be delivered.
    virtual bool Send(platform::virtual_link::MessageType type, const std::uint8_t* payload,
                      std::size_t length) = 0;
};

// Sends every input report the program may read now; false when one could
// not be delivered.
bool SendQueuedInput(adapter::AdapterModel& model, MessageSink& sink);

// False when the message is not a request a program may send: the
// connection is then to be closed.
bool HandleRequest(adapter::AdapterModel& model, const platform::virtual_link::Message& request,
                   MessageSink& sink);

}  // namespace zav::virtual_adapter
