// zavping: connects to the adapter, sends frames that each differ from the
// last (so every echo is really checked), and reports round-trip times.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "round_trip_histogram.h"
#include "zavcore.h"
#include "zavcore_status.h"

namespace {

constexpr long kDefaultFrames = 1000;
// Also keeps i * 13 in TestFrame within a 32-bit long: 100,000,000 * 13 is 1.3 billion, under the
// limit of about 2.1 billion.
constexpr long kMaxFrames = 100'000'000;

void PrintUsage() {
    std::printf(
        "Usage: zavping [-n N]\n"
        "\n"
        "Connects to the adapter, sends N controller frames (default %ld), each\n"
        "confirmed by the adapter's echo, and prints the round trip of a send\n"
        "(min / median / p99 / max, in microseconds) and the confirmed frames per\n"
        "second. Exit status 0 only when the connection and every send succeeded.\n"
        "\n"
        "  -n N        number of frames to send (1 to %ld)\n"
        "  -h, --help  show this help\n",
        kDefaultFrames, kMaxFrames);
}

void PrintStatus(const char* what, std::int32_t status) {
    std::printf("%s: %d %s: %s\n", what, status, ZAVStatusName(status), ZAVStatusAdvice(status));
}

// The i-th test frame: sticks sweep and one button walks, so consecutive
// frames always differ.
Xbox360InputState TestFrame(long i) {
    // The pressed button moves on each frame, and that alone makes neighbours differ. Each axis
    // stays within -127 to 127, so the casts lose nothing. Since 255 is a multiple of 17, the
    // whole pattern repeats after 255 frames: frame 255 equals frame 0.
    Xbox360InputState state{};
    state.digital[i % 17] = 1;
    state.axis[0] = static_cast<std::int8_t>(i % 255 - 127);
    state.axis[1] = static_cast<std::int8_t>(127 - i % 255);
    state.axis[2] = static_cast<std::int8_t>((i * 7) % 255 - 127);
    state.axis[3] = static_cast<std::int8_t>((i * 13) % 255 - 127);
    return state;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line as it happens, also through a pipe: "connected" while the frames go.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    long frames = kDefaultFrames;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            PrintUsage();
            return 0;
        }
        // A trailing -n with no value fails this test and ends up as an unknown argument below.
        if (!std::strcmp(argv[i], "-n") && i + 1 < argc) {
            char* end = nullptr;
            frames = std::strtol(argv[++i], &end, 10);
            // Text left after the digits, as in "12x", is refused. An empty value parses as 0 and
            // fails the lower bound; a number too big for long is clamped by strtol and fails the
            // upper one.
            if (*end != '\0' || frames < 1 || frames > kMaxFrames) {
                std::fprintf(stderr, "zavping: -n needs a number from 1 to %ld\n", kMaxFrames);
                return 2;
            }
            continue;
        }
        std::fprintf(stderr, "zavping: unknown argument '%s' (see --help)\n", argv[i]);
        return 2;
    }

    const std::int32_t connect = ZAVConnect();
    // Exit status 1 means the connection or a send failed; 2 is kept for bad arguments.
    if (connect != STATUS_OK) {
        PrintStatus("connect failed", connect);
        return 1;
    }
    std::printf("connected; sending %ld frames\n", frames);

    using Clock = std::chrono::steady_clock;
    zavping::RoundTripHistogram roundTrips;
    long failures = 0;
    std::int32_t firstFailure = STATUS_OK;
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < frames; ++i) {
        const Xbox360InputState state = TestFrame(i);
        // The frame is built before this reading, so the measured time covers the send call alone.
        const Clock::time_point before = Clock::now();
        const std::int32_t status = ZAVSendXbox360Input(&state);
        const Clock::time_point after = Clock::now();
        // Failed sends stay out of the histogram, so they don't distort the percentiles. They are
        // counted instead, and just the first is printed, which keeps a long run of failures from
        // flooding the output; the loop carries on either way.
        if (status == STATUS_OK) {
            roundTrips.Add(static_cast<std::uint64_t>(std::chrono::nanoseconds(after - before).count()));
        } else if (failures++ == 0) {
            firstFailure = status;
            PrintStatus("send failed", status);
        }
    }
    // Taken before disconnecting, so teardown doesn't lower the frame rate. Time spent in failed
    // sends is included.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ZAVDisconnect();

    std::printf("%llu of %ld frames confirmed", static_cast<unsigned long long>(roundTrips.Count()), frames);
    // With no confirmed frame there are no times to show, so the line just ends after the count.
    if (roundTrips.Count() != 0) {
        constexpr double kNsPerUs = 1000;
        std::printf(", %.0f frames/s\nround trip (us): min %.1f  median %.1f  p99 %.1f  max %.1f\n",
                    static_cast<double>(roundTrips.Count()) / seconds,
                    static_cast<double>(roundTrips.Min()) / kNsPerUs, roundTrips.Percentile(0.5) / kNsPerUs,
                    roundTrips.Percentile(0.99) / kNsPerUs, static_cast<double>(roundTrips.Max()) / kNsPerUs);
    } else {
        std::printf("\n");
    }
    if (failures > 0) {
        std::printf("%ld sends failed; the first with %d\n", failures, firstFailure);
        return 1;
    }
    return 0;
}
