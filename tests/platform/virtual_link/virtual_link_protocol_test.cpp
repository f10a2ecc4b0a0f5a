/*
 * Checks the link's framing and its hello payload purely in memory, with no socket involved.
 * Encode puts a header before a payload in the caller's buffer, and MessageReader recovers the
 * messages from the byte stream however it is cut. A malformed header ends a reader's use for
 * good, while a hello that does not fit is refused by DecodeHello on its own.
 */
#include "platform/virtual_link/virtual_link_protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace zav::platform::virtual_link {
namespace {

// The buffer is exactly header plus payload, and Encode must report having filled all of it.
std::vector<std::uint8_t> Encoded(MessageType type, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> out(kHeaderSize + payload.size());
    EXPECT_EQ(Encode(type, payload.data(), payload.size(), out.data()), out.size());
    return out;
}

TEST(VirtualLinkProtocol, MessagesSurviveAnySplitOfTheStream) {
    std::vector<std::uint8_t> stream = Encoded(MessageType::SetFeature, {0x40, 0x02});
    const auto second = Encoded(MessageType::Output, std::vector<std::uint8_t>(64, 0x86));
    const auto third = Encoded(MessageType::Flush, {});
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());

    // One-byte pieces cut through every header and payload, 3 and 5 put the cuts at shifting
    // places, and the full size hands over all three messages at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}, stream.size()}) {
        MessageReader reader;
        std::vector<std::pair<MessageType, std::uint16_t>> seen;
        for (std::size_t offset = 0; offset < stream.size();) {
            const std::size_t size = std::min(piece, stream.size() - offset);
            std::size_t done = 0;
            // Feed may stop at the end of a message with bytes of the piece left over, so it is
            // called again from where `used` says it stopped.
            while (done < size) {
                std::size_t used = 0;
                const auto status = reader.Feed(stream.data() + offset + done, size - done, used);
                done += used;
                ASSERT_NE(status, MessageReader::Status::Malformed);
                if (status == MessageReader::Status::Ready) {
                    seen.emplace_back(reader.Current().type, reader.Current().length);
                }
                // Without this a reader that takes nothing would loop forever; the messages it
                // missed then fail the comparison below.
                if (used == 0) break;
            }
            offset += size;
        }
        const std::vector<std::pair<MessageType, std::uint16_t>> expected = {
            {MessageType::SetFeature, 2}, {MessageType::Output, 64}, {MessageType::Flush, 0}};
        EXPECT_EQ(seen, expected) << "pieces of " << piece;
    }
}

TEST(VirtualLinkProtocol, MalformedHeadersPoisonTheReader) {
    // The bytes are type, pad, then length with the low byte first: 0x01, 0x04 is 0x0401, or 1025,
    // one over the limit.
    const struct {
        const char* what;
        std::vector<std::uint8_t> header;
    } cases[] = {
        {"unknown type 0", {0, 0, 0, 0}},
        {"unknown type 11", {11, 0, 0, 0}},
        {"nonzero pad byte", {4, 1, 0, 0}},
        {"payload over 1024 bytes", {4, 0, 0x01, 0x04}},
        {"payload of 65535 bytes", {4, 0, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        MessageReader reader;
        std::size_t used = 0;
        EXPECT_EQ(reader.Feed(c.header.data(), c.header.size(), used), MessageReader::Status::Malformed) << c.what;
        // Even a valid message is refused now: after a bad header the reader cannot tell where the
        // next message starts.
        const auto good = Encoded(MessageType::Flush, {});
        EXPECT_EQ(reader.Feed(good.data(), good.size(), used), MessageReader::Status::Malformed) << c.what;
    }
}

TEST(VirtualLinkProtocol, EncodeRefusesOversizedPayloads) {
    // The output has room for the oversized message too, so an Encode that failed to refuse it
    // would fail the check rather than overrun the buffer.
    std::vector<std::uint8_t> payload(kMaxPayload + 1), out(kHeaderSize + kMaxPayload + 1);
    // Zero can only mean refusal, since even an empty message returns the header size.
    EXPECT_EQ(Encode(MessageType::Output, payload.data(), payload.size(), out.data()), 0u);
    EXPECT_EQ(Encode(MessageType::Output, payload.data(), kMaxPayload, out.data()), kHeaderSize + kMaxPayload);
}

TEST(VirtualLinkProtocol, HelloRoundTripsAndWrongSizesAreRefused) {
    // The two bytes of each id differ, so a swapped byte order would show: 0x10C4 would come back
    // as 0xC410.
    const Hello hello{0x10C4, 0x8253, 64, 64, 9};
    std::uint8_t payload[kHelloSize];
    EncodeHello(hello, payload);
    Message message;
    message.type = MessageType::Hello;
    message.length = kHelloSize;
    std::copy(std::begin(payload), std::end(payload), message.payload.begin());
    Hello decoded;
    ASSERT_TRUE(DecodeHello(message, decoded));
    EXPECT_EQ(decoded.vendorId, 0x10C4);
    EXPECT_EQ(decoded.productId, 0x8253);
    EXPECT_EQ(decoded.featureReportLength, 9);
    message.length = kHelloSize - 1;
    EXPECT_FALSE(DecodeHello(message, decoded));
    // The length is put right again so that the type alone is the reason for the refusal.
    message.length = kHelloSize;
    message.type = MessageType::Reply;
    EXPECT_FALSE(DecodeHello(message, decoded));
}

}  // namespace
}  // namespace zav::platform::virtual_link
