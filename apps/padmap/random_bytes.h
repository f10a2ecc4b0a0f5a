// Bytes from the system's random source, for secrets such as the page's
// token. One backend per platform.
#pragma once

#include <span>
#include <string>

namespace zav::padmap {

// Fills bytes; false, error saying why, when the system gives none.
bool FillRandom(std::span<unsigned char> bytes, std::string& error);

}  // namespace zav::padmap
