/*
 * Scripts an adapter's answers as bytes, runs one session of the library over them and compares
 * the status of its calls with what those answers should lead to. Answers appends the bytes in the
 * order in which they are asked for, and Session puts a five-byte header in front, with the number
 * of sends last. An answer carries no label, so one too many or too few shifts the meaning of
 * those that follow. The sound session is also the fuzzer's seed, so the seed file has to change
 * with it.
 */
#include "tests/fuzz/connection_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>

#include "core/controller_frame.h"

namespace zav::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The values overlap, since a byte means only what the question at its place makes of it: 0 is
// accept, reports decide or idle, and 1 is refuse, none queued or active.
constexpr std::uint8_t kAccept = 0;
constexpr std::uint8_t kRefuse = 1;
constexpr std::uint8_t kUnplug = 2;
constexpr std::uint8_t kReportsDecide = 0;
constexpr std::uint8_t kTimesOut = 3;
constexpr std::uint8_t kNoneQueued = 1;
constexpr std::uint8_t kStateIdle = 0;
constexpr std::uint8_t kStateActive = 1;

// Answers in the session's format, in the order the library asks for them.
class Answers {
public:
    Answers& Set(std::uint8_t reply = kAccept) { return Add({reply}); }
    Answers& Get(std::uint8_t value) { return Add({kAccept, value}); }
    Answers& Write() { return Add({kReportsDecide, kAccept}); }
    // One read that finds the bytes in one data report.
    Answers& Read(std::span<const std::uint8_t> payload) {
        // Six bytes of payload become 0, 0, 0x86, 6, the six bytes and a closing 1, eleven in all.
        // A payload over 127 bytes would wrap the 0x80 + size byte.
        Add({kReportsDecide, kAccept, static_cast<std::uint8_t>(0x80 + payload.size()),
             static_cast<std::uint8_t>(payload.size())});
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return Add({kNoneQueued});
    }
    Answers& Add(std::initializer_list<std::uint8_t> more) {
        bytes.insert(bytes.end(), more);
        return *this;
    }

    Bytes bytes;
};

// The open handshake and the set-up up to report 'E'.
Answers UpToEnable() { return std::move(Answers().Set().Get(kStateIdle).Set().Get(kStateActive).Set()); }

// The first of these four answers report 'E'; the refused and unplugged cases below put another
// answer in its place.
Answers OpenAndSetUp() { return std::move(UpToEnable().Set().Set().Set().Set()); }

Bytes Session(std::uint8_t sends, const Answers& answers) {
    Bytes bytes = answers.bytes;
    bytes.insert(bytes.begin(), {64, 64, 9, 32, sends});
    return bytes;
}

// Connect, three sends echoed in full, and the close handshake.
Bytes SoundSession() {
    Answers answers = OpenAndSetUp();
    answers.Read(NeutralWireFrame);
    for (std::size_t send = 0; send < 3; ++send) {
        answers.Write().Read(ToWireForm(EncodeControllerFrame(SessionState(send))));
    }
    answers.Set().Get(kStateIdle);
    return Session(3, answers);
}

Bytes ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    // A file that can't be opened reads as empty, so the seed test fails on it rather than
    // passing.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ConnectionSession, SoundAdapterConnectsSendsAndConnectsAgain) {
    const Bytes bytes = SoundSession();
    const ConnectionSession session = RunConnectionSession(bytes.data(), bytes.size());
    EXPECT_EQ(session.connect, STATUS_OK);
    EXPECT_EQ(session.sends, (std::vector<std::int32_t>{STATUS_OK, STATUS_OK, STATUS_OK}));
    EXPECT_EQ(session.reconnect, STATUS_OK);
    EXPECT_EQ(session.faults, std::vector<std::string>{});
}

// The fuzzer starts from the sound session, so that it explores from a
// whole connection rather than from its first refusal.
TEST(ConnectionSession, SeedIsTheSoundSession) {
    EXPECT_EQ(ReadFile(ZAV_CONNECTION_SEED), SoundSession());
}

TEST(ConnectionSession, EachKindOfAnswerReachesTheLibrary) {
    const Bytes neutralSixthWrong = {0xFF, 0xFF, 0x01, 0x01, 0x01, 0x02};
    const struct {
        const char* name;
        Bytes bytes;
        std::int32_t connect;
    } cases[] = {
        {"no answers at all", Session(2, Answers()), STATUS_ADAPTER_OPEN_FAILED},
        {"report 'E' refused", Session(2, UpToEnable().Set(kRefuse).Set().Set().Set()), STATUS_ADAPTER_NOT_READY},
        {"unplugged at report 'E'", Session(2, UpToEnable().Set(kUnplug)), STATUS_ADAPTER_NOT_READY},
        {"neutral frame wrong", Session(2, OpenAndSetUp().Read(neutralSixthWrong)), STATUS_ECHO_MISMATCH},
        {"neutral frame read times out", Session(2, OpenAndSetUp().Add({kTimesOut})), STATUS_ECHO_READ_FAILED},
    };
    for (const auto& c : cases) {
        const ConnectionSession session = RunConnectionSession(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(session.connect, c.connect) << c.name;
        // Both sends are still tried after the failed connect, while the second connect isn't
        // made.
        EXPECT_EQ(session.sends, (std::vector<std::int32_t>{STATUS_NOT_CONNECTED, STATUS_NOT_CONNECTED})) << c.name;
        EXPECT_EQ(session.reconnect, kNotMade) << c.name;
        EXPECT_EQ(session.faults, std::vector<std::string>{}) << c.name;
    }
}

// One byte short of the header that Session writes: the number of sends is missing.
TEST(ConnectionSession, InputShorterThanTheHeaderMakesNoCall) {
    const Bytes bytes = {64, 64, 9, 32};
    EXPECT_EQ(RunConnectionSession(bytes.data(), bytes.size()).connect, kNotMade);
}

}  // namespace
}  // namespace zav::testing
