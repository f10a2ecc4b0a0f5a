/*
 * Copies the text byte by byte, turning each control byte into four characters, so that a tab
 * becomes \x09.
 */
#include "printable.h"

namespace zav::padmap {

std::string Printable(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control characters below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            printable.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xF]);
        } else {
            printable += c;
        }
    }
    return printable;
}

}  // namespace zav::padmap
