// Text the kernel hands over in UTF-8 (a device's serial string), as the
// UTF-16 that the Windows HID calls deliver.
#pragma once

#include <string>
#include <string_view>

namespace zav::platform {

// Each ill-formed part (a stray or missing continuation byte, an overlong
// form, a surrogate, a value above U+10FFFF) becomes one U+FFFD per maximal
// subpart, as Unicode recommends; the bytes after it are read afresh.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace zav::platform
