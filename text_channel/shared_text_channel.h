// One line of text at a time from the tracking process to padbridge, through
// the named 1024-byte shared region "IPC_XFER_LIB_SHARED_MEMORY".
//
// Layout: byte 0 readyFlag (a writer holds the region), byte 1 busyFlag (a
// text is being stored), bytes 2-15 reserved, bytes 16-1023 the text with its
// terminator. Every operation returns 0 on success and -1 on failure or when
// no writer is attached. One endpoint of each kind per process.
#pragma once

#include <chrono>
#include <cstdint>

namespace SharedTextChannel {

inline constexpr const char* kRegionName = "IPC_XFER_LIB_SHARED_MEMORY";
inline constexpr std::uint32_t kRegionSize = 1024;
inline constexpr std::uint32_t kTextOffset = 16;
inline constexpr std::uint32_t kMaxTextLength = 1007;  // characters before the terminator
inline constexpr std::uint32_t kBusyTests = 10000;

// How long a writer stays attached after its last text before it clears
// readyFlag. padbridge takes a text on its next pass, so a text stored while
// a pass is under way is taken one pass later: two passes must fit. A pass is
// one read and at most three sends (a key's two, the line's one); while the
// adapter answers, each send takes well under 10 ms, so two passes take some
// 40 ms even with a busy scheduler in between. Half a second also covers a
// pass in which one send runs into its whole write and read time-outs
// (100 + 200 ms), as a late echo makes it do.
inline constexpr std::chrono::milliseconds kLinger{500};

// Opening stores an empty text before it sets readyFlag: the text that an
// earlier writer left behind is never taken for this writer's.
std::int32_t OpenWriter();
std::int32_t WriteText(const char* text);
// Waits until the last text has stood for kLinger, then clears readyFlag.
std::int32_t CloseWriter();

std::int32_t OpenReader();
// destination: room for at least kMaxTextLength + 1 bytes.
std::int32_t ReadText(char* destination);
std::int32_t IsWriterReady();
std::int32_t CloseReader();

}  // namespace SharedTextChannel
