/*
** dot_label.cpp - text as a quoted Graphviz string (dot_label.h).
*/
#include "tools/cli/shared/dot_label.h"

#include <cstdio>

#include "tools/common/echo.h"

namespace zel::cli {

std::string DotQuote(const std::string& text) {
    std::string q = "\"";
    size_t chars = 0;
    // Each pass writes one character, which is either a whole UTF-8 sequence or one escaped byte,
    // so chars counts what the picture shows. A text of exactly kDotLabelChars characters leaves
    // the loop through its condition and gets no ellipsis.
    for (size_t i = 0; i < text.size(); chars++) {
        if (chars == kDotLabelChars) {
            q += "\xE2\x80\xA6"; /* … */
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : Utf8SequenceLength(text, i);
        if (c == '\n') {
            q += "\\n";
        } else if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c == '&') {
            q += "&amp;";
        } else if (c < 0x20 || c == 0x7F || n == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\\\x%02X", c);
            q += buf;
        } else {
            q.append(text, i, n);
            i += n;
            continue;
        }
        i++;
    }
    return q + "\"";
}

} // namespace zel::cli
