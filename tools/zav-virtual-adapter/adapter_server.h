// Puts an AdapterModel behind a Unix stream socket, where the library's Linux
// platform layer finds it as an attached adapter. One program holds it at a
// time; a second connection is told it is busy.
#pragma once

#include <string>

#include "adapter/adapter_model.h"
#include "platform/linux/unique_fd.h"
#include "platform/virtual_link/virtual_link_protocol.h"
#include "request_handler.h"

namespace zav::virtual_adapter {

class AdapterServer final : private MessageSink {
public:
    // `name` picks the socket (see socket_name.h); empty: the unnamed adapter.
    explicit AdapterServer(adapter::AdapterModel& model, std::string name = {});
    ~AdapterServer();
    AdapterServer(const AdapterServer&) = delete;
    AdapterServer& operator=(const AdapterServer&) = delete;

    // Makes the socket; an empty result means it listens.
    std::string Listen();
    // Serves requests for up to `timeoutMs`, and sends held input once it is
    // due; returns early after any work.
    void Serve(int timeoutMs);

    const std::string& SocketPath() const { return socketPath_; }
    bool ClientConnected() const { return client_.Valid(); }
    // Connections dropped because the peer broke the protocol.
    unsigned long ProtocolErrors() const { return protocolErrors_; }

private:
    void Accept();
    void ReadClient();
    // How long a poll may wait: at most until held input falls due.
    int PollTimeout(int timeoutMs);
    void SendDueInput();
    void Handle(const platform::virtual_link::Message& request);
    bool Send(platform::virtual_link::MessageType type, const std::uint8_t* payload, std::size_t length) override;
    void DropClient();

    adapter::AdapterModel& model_;
    platform::UniqueFd listener_;
    platform::UniqueFd client_;
    platform::virtual_link::MessageReader reader_;
    std::string name_;
    std::string socketPath_;
    bool ownsSocket_ = false;
    unsigned long protocolErrors_ = 0;
};

}  // namespace zav::virtual_adapter
