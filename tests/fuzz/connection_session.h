// One whole connection through the exports (connect, a few sends,
// disconnect) against an adapter whose every answer comes from a byte
// string, over the scripted fake platform. The connection fuzzer runs it on
// every input; a test replays the seed.
//
// The bytes:
//   0-2  input, output and feature report lengths as the device states them
//   3    the driver's input queue depth
//   4    bits 0-2: sends to make (0-7); bit 3: the NT 5.1 platform (the
//        library sets its own queue depth); bit 4: capabilities unreadable;
//        bit 5: queue flush refused; bit 6: transfer events cannot be made;
//        bit 7: a device of another vendor is listed first
//   5-   answers, taken in the order the library asks and repeated from the
//        start when used up (an adapter may talk for ever):
//        - each read or write as it starts: n % 16 = 1 done at once,
//          2 pending then done, 3 times out, 4 fails to start, 5 its wait
//          fails, 6 finishes late after being cancelled, 7 done at once and
//          8 pending then done with raw bytes; 6-8 are followed by a count
//          and that many bytes; anything else lets the reports below decide
//        - each feature report set or get, and each output report: n % 8 =
//          1 refused, 2 the device is unplugged, else accepted; an accepted
//          get is followed by its bytes after the report ID
//        - each input report the device is polled for: n % 8 = 1 none
//          queued, 2 unplugged, else a report: its ID, its payload count and
//          the payload (zero-filled to the report length)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zavcore.h"

namespace zav::testing {

inline constexpr std::size_t kSessionHeaderSize = 5;
inline constexpr std::int32_t kNotMade = -1;

struct ConnectionSession {
    std::int32_t connect = kNotMade;  // not made when the input is shorter than the header
    std::vector<std::int32_t> sends;  // made whatever connect returned
    // After a connect that returned 0 and its disconnect: connect to a sound
    // adapter that takes the stream adapter's place.
    std::int32_t reconnect = kNotMade;
    // Every rule the library broke; empty when it behaved.
    std::vector<std::string> faults;
};

ConnectionSession RunConnectionSession(const std::uint8_t* data, std::size_t size);

// The state of each send, in turn: released, a few buttons and sticks, all
// buttons and the sticks at their ends.
Xbox360InputState SessionState(std::size_t send);

}  // namespace zav::testing
