// One line of text at a time from the tracking process to padbridge, through
// the named 1024-byte shared region "IPC_XFER_LIB_SHARED_MEMORY".
//
// Layout: byte 0 readyFlag (a writer holds the region), byte 1 busyFlag (a
// text is being stored), bytes 2-15 reserved, bytes 16-1023 the text with its
// terminator. Every operation returns 0 on success and -1 on failure or when
// no writer is attached. One endpoint of each kind per process.
#pragma once

#include <cstdint>

namespace SharedTextChannel {

inline constexpr const char* kRegionName = "IPC_XFER_LIB_SHARED_MEMORY";
inline constexpr std::uint32_t kRegionSize = 1024;
inline constexpr std::uint32_t kTextOffset = 16;
inline constexpr std::uint32_t kMaxTextLength = 1007;  // characters before the terminator
inline constexpr std::uint32_t kBusyTests = 10000;

std::int32_t OpenWriter();
std::int32_t WriteText(const char* text);
std::int32_t CloseWriter();

std::int32_t OpenReader();
// destination: room for at least kMaxTextLength + 1 bytes.
std::int32_t ReadText(char* destination);
std::int32_t IsWriterReady();
std::int32_t CloseReader();

}  // namespace SharedTextChannel
