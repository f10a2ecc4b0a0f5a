// How virtual adapters' sockets are named in the user's private runtime
// directory: the unnamed adapter's "zav-virtual-adapter.sock" (as before
// adapters had names), a named one's "zav-virtual-adapter-NAME.sock".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zav::platform::virtual_link {

inline constexpr std::size_t kMaxAdapterNameLength = 32;

// 1 to kMaxAdapterNameLength ASCII letters, digits, '-' or '_', starting
// with a letter or digit: the name becomes part of a path, and one starting
// with '-' reads as an option.
bool IsValidAdapterName(std::string_view name);

// The socket's file name for `name`; an empty name is the unnamed adapter.
std::string SocketFileName(std::string_view name);

// The adapter whose socket `fileName` is ("" for the unnamed one), or
// nothing when it is no file name of ours.
std::optional<std::string> AdapterNameOf(std::string_view fileName);

}  // namespace zav::platform::virtual_link
