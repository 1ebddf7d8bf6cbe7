/*
** echo.cpp - user text made safe and short for a message (echo.h).
*/
#include "tools/common/echo.h"

#include <cstdio>

namespace zel {

// Reads the sequence length from the lead byte's high bits, then adds six bits from each
// continuation byte. For example, C3 A9 gives len 2 and cp (0x03<<6)|0x29 = 0xE9, which is at
// least the minimum 0x80. The caller must keep pos below text.size().
size_t Utf8SequenceLength(const std::string& text, size_t pos, uint32_t* codePoint) {
    const size_t n = text.size();
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t len;
    uint32_t cp, min;
    if (c < 0x80) {
        len = 1, cp = c, min = 0;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1Fu, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0Fu, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as malformed, so nothing past the string
    // is read.
    if (pos + len > n) return 0;
    for (size_t i = 1; i < len; ++i) {
        const unsigned char t = static_cast<unsigned char>(text[pos + i]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3Fu);
    }
    /* Overlong forms, surrogates and values past U+10FFFF are not UTF-8. */
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    if (codePoint) *codePoint = cp;
    return len;
}

std::string EchoText(const std::string& text, size_t maxChars) {
    std::string out;
    size_t chars = 0, pos = 0;
    while (pos < text.size()) {
        // The check runs before each character, so exactly maxChars characters are kept, and N is
        // the byte length of the whole input.
        if (maxChars != 0 && chars == maxChars) {
            char tail[48];
            std::snprintf(tail, sizeof tail, "... (%zu bytes)", text.size());
            return out + tail;
        }
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        uint32_t cp = 0;
        const size_t len = Utf8SequenceLength(text, pos, &cp);
        /* C1 controls (U+0080-U+009F) are escaped byte by byte: a terminal
        ** reads U+009B as CSI, as it reads ESC [. */
        const bool c1 = len == 2 && cp >= 0x80 && cp <= 0x9F;
        // A malformed byte is escaped alone, and the scan resumes at the very next byte.
        if (len == 0 || c < 0x20 || c == 0x7F || c1) {
            for (size_t i = 0; i < (c1 ? 2u : 1u); ++i) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X",
                              static_cast<unsigned char>(text[pos + i]));
                out += hex;
            }
            pos += c1 ? 2 : 1;
        } else {
            out.append(text, pos, len);
            pos += len;
        }
        // An escape counts as one character toward maxChars, and so does a two-byte C1 pair.
        ++chars;
    }
    return out;
}

} // namespace zel
