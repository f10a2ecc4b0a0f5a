// The wire between the library and a virtual adapter process: a Unix stream
// socket carrying small framed messages. Each message is a 4-byte header
// (type, zero byte, payload length little-endian 16-bit) and its payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zav::platform::virtual_link {

enum class MessageType : std::uint8_t {
    Hello = 1,        // adapter -> PC: vendor, product, input, output, feature lengths (5 x u16)
    Busy = 2,         // adapter -> PC: already held by another program
    GetFeature = 3,   // PC -> adapter: report ID and zeros, at the requested length
    SetFeature = 4,   // PC -> adapter: the report
    Output = 5,       // PC -> adapter: one output report
    GetInput = 6,     // PC -> adapter: report ID and zeros, at the requested length
    Flush = 7,        // PC -> adapter: discard queued input reports
    Reply = 8,        // adapter -> PC: the request succeeded; payload: report for gets
    Refused = 9,      // adapter -> PC: the request was refused
    Input = 10,       // adapter -> PC: one input report, unasked
};

inline constexpr std::size_t kHeaderSize = 4;
// Larger than any report of a HID device we talk to; anything bigger is a
// broken or hostile peer.
inline constexpr std::size_t kMaxPayload = 1024;
inline constexpr std::size_t kHelloSize = 10;

struct Message {
    MessageType type{};
    std::uint16_t length = 0;
    std::array<std::uint8_t, kMaxPayload> payload{};
};

struct Hello {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
};

bool IsKnownType(std::uint8_t type);

// Writes header and payload into `out` (room for kHeaderSize + length).
// Returns the byte count, or 0 when the payload is too long.
std::size_t Encode(MessageType type, const std::uint8_t* payload, std::size_t length, std::uint8_t* out);

void EncodeHello(const Hello& hello, std::uint8_t (&payload)[kHelloSize]);
bool DecodeHello(const Message& message, Hello& hello);

// Collects a byte stream into whole messages. A malformed header (unknown
// type, nonzero pad byte, oversized length) poisons the reader for good:
// the connection must then be closed.
class MessageReader {
public:
    enum class Status { NeedMore, Ready, Malformed };

    // Takes bytes from `data`, at most up to the end of the current message;
    // `used` tells how many were taken.
    Status Feed(const std::uint8_t* data, std::size_t size, std::size_t& used);
    // The complete message after Feed returned Ready; the next Feed starts anew.
    const Message& Current() const { return message_; }
    void Reset();

private:
    std::array<std::uint8_t, kHeaderSize> header_{};
    std::size_t headerFill_ = 0;
    bool headerDecoded_ = false;
    std::size_t payloadFill_ = 0;
    bool ready_ = false;
    bool malformed_ = false;
    Message message_;
};

// The directory private to the user that holds the socket: $XDG_RUNTIME_DIR
// when it is a directory of ours closed to others, else /tmp/zav-<uid>.
// Empty when neither is safe to use. `create` makes the fallback directory.
std::string RuntimeDirectory(bool create);
// The socket of the adapter called `name` (see socket_name.h) in that
// directory; an empty name is the unnamed adapter.
std::string SocketPath(const std::string& runtimeDirectory, std::string_view name = {});

}  // namespace zav::platform::virtual_link
