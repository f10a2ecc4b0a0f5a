/*
 * Packs and unpacks the messages on the socket, and finds the directory the socket lives in. The
 * reader keeps its fill counts between calls, because a stream may cut a message anywhere or join
 * several. A caller feeds bytes, handles the message on Ready, and feeds the bytes that were not
 * used again.
 */
#include "platform/virtual_link/virtual_link_protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/virtual_link/socket_name.h"

namespace zav::platform::virtual_link {
namespace {

// Bytes are placed one by one, so the order does not depend on the host: 0x1234 becomes 34 12.
void PutU16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetU16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

// A directory we own, that is not a link, and that no one else may enter.
bool IsPrivateDirectory(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    // The mask covers group and other: mode 0700 passes, 0750 does not.
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

bool IsKnownType(std::uint8_t type) {
    return type >= static_cast<std::uint8_t>(MessageType::Hello) &&
           type <= static_cast<std::uint8_t>(MessageType::Input);
}

std::size_t Encode(MessageType type, const std::uint8_t* payload, std::size_t length, std::uint8_t* out) {
    // Checked before anything is written; it also keeps the length within the 16-bit header field.
    if (length > kMaxPayload) return 0;
    out[0] = static_cast<std::uint8_t>(type);
    out[1] = 0;
    PutU16(out + 2, static_cast<std::uint16_t>(length));
    if (length > 0) std::memcpy(out + kHeaderSize, payload, length);
    return kHeaderSize + length;
}

void EncodeHello(const Hello& hello, std::uint8_t (&payload)[kHelloSize]) {
    PutU16(payload + 0, hello.vendorId);
    PutU16(payload + 2, hello.productId);
    PutU16(payload + 4, hello.inputReportLength);
    PutU16(payload + 6, hello.outputReportLength);
    PutU16(payload + 8, hello.featureReportLength);
}

bool DecodeHello(const Message& message, Hello& hello) {
    if (message.type != MessageType::Hello || message.length != kHelloSize) return false;
    const std::uint8_t* p = message.payload.data();
    hello = {GetU16(p), GetU16(p + 2), GetU16(p + 4), GetU16(p + 6), GetU16(p + 8)};
    return true;
}

// Stops at the end of a message: of 10 bytes that hold a 6-byte message and 4 bytes of the next,
// it uses 6 and returns Ready.
MessageReader::Status MessageReader::Feed(const std::uint8_t* data, std::size_t size, std::size_t& used) {
    used = 0;
    if (malformed_) return Status::Malformed;
    // The finished message stays readable until this call, which starts over even when size is 0.
    if (ready_) Reset();
    while (headerFill_ < kHeaderSize && used < size) header_[headerFill_++] = data[used++];
    if (headerFill_ < kHeaderSize) return Status::NeedMore;
    if (!headerDecoded_) {
        const std::uint16_t length = GetU16(header_.data() + 2);
        if (!IsKnownType(header_[0]) || header_[1] != 0 || length > kMaxPayload) {
            malformed_ = true;
            return Status::Malformed;
        }
        message_.type = static_cast<MessageType>(header_[0]);
        message_.length = length;
        headerDecoded_ = true;
    }
    // The length was limited when the header was decoded, so the copy stays inside the payload
    // array. A message without payload takes nothing and is ready at once.
    const std::size_t take = std::min<std::size_t>(message_.length - payloadFill_, size - used);
    if (take > 0) std::memcpy(message_.payload.data() + payloadFill_, data + used, take);
    payloadFill_ += take;
    used += take;
    if (payloadFill_ < message_.length) return Status::NeedMore;
    ready_ = true;
    return Status::Ready;
}

// Leaves malformed_ set, so a reset does not revive a poisoned reader.
void MessageReader::Reset() {
    headerFill_ = 0;
    headerDecoded_ = false;
    payloadFill_ = 0;
    ready_ = false;
}

std::string RuntimeDirectory(bool create) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        if (IsPrivateDirectory(runtime)) return runtime;
    }
    const std::string fallback = "/tmp/zav-" + std::to_string(geteuid());
    // An existing directory is accepted here, since the check below decides whether it is private,
    // whoever made it.
    if (create && mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateDirectory(fallback) ? fallback : std::string{};
}

std::string SocketPath(const std::string& runtimeDirectory, std::string_view name) {
    return runtimeDirectory + "/" + SocketFileName(name);
}

}  // namespace zav::platform::virtual_link
