/*
** text_lines.cpp - lines and the client's units (see text_lines.h).
*/
#include "tools/lsp/text_lines.h"

#include <algorithm>

#include "tools/common/echo.h"

namespace zel::lsp {

namespace {

/* The character at byte i: its length in bytes (at least 1) and in units. */
size_t CharAt(const std::string& s, size_t i, Encoding e, size_t* units) {
    uint32_t cp = 0;
    const size_t len = Utf8SequenceLength(s, i, &cp);
    // An invalid byte (Utf8SequenceLength gives 0) is stepped over alone and counts as one unit in
    // either encoding.
    if (len == 0) {
        *units = 1;
        return 1;
    }
    *units = e == ENCODING_UTF8 ? len : (cp > 0xFFFF ? 2 : 1);
    return len;
}

} // namespace

TextLines::TextLines(const std::string& text) : text_(text) {
    starts_.push_back(0);
    for (size_t k = 0; k < text.size(); ++k) {
        // In CR LF only the LF starts a line, and a lone CR ends one: "a\r\nb" has starts 0 and 3,
        // "a\rb" has 0 and 2.
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n')))
            starts_.push_back(k + 1);
    }
}

size_t TextLines::End(size_t line) const {
    size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
    if (end > starts_[line] && text_[end - 1] == '\r') --end;
    return end;
}

size_t TextLines::First(size_t line) const {
    const bool bom = line == 0 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0;
    return starts_[line] + (bom ? 3 : 0);
}

std::string TextLines::Line(size_t line) const {
    if (line >= starts_.size()) return "";
    return text_.substr(First(line), End(line) - First(line));
}

size_t TextLines::UnitsOfColumn(size_t line, size_t column, Encoding e) const {
    if (line >= starts_.size()) return 0;
    size_t units = 0, at = starts_[line];
    const size_t end = End(line);
    if (First(line) != at) {
        units = e == ENCODING_UTF8 ? 3 : 1;
        at = First(line);
    }
    for (size_t c = 1; c < column && at < end; ++c) {
        size_t u = 0;
        at += CharAt(text_, at, e, &u);
        units += u;
    }
    return units;
}

size_t TextLines::ByteOf(size_t line, size_t units, Encoding e) const {
    if (line >= starts_.size()) return text_.size();
    size_t at = starts_[line], done = 0;
    const size_t end = End(line);
    while (at < end && done < units) {
        size_t u = 0;
        const size_t len = CharAt(text_, at, e, &u);
        if (done + u > units) break; /* inside a character: its start */
        at += len;
        done += u;
    }
    return std::min(at, end);
}

void TextLines::PositionOf(size_t byte, Encoding e, size_t* line, size_t* units) const {
    byte = std::min(byte, text_.size());
    // starts_[0] is 0, so upper_bound never returns the first element and l is the last line
    // starting at or before byte.
    const size_t l = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), byte) -
                                         starts_.begin()) -
                     1;
    *line = l;
    *units = 0;
    // Counting from starts_, not First, gives the BOM its units as UnitsOfColumn does; a byte
    // inside the line's ending counts as the line's end.
    for (size_t at = starts_[l]; at < byte && at < End(l);) {
        size_t u = 0;
        at += CharAt(text_, at, e, &u);
        *units += u;
    }
}

} // namespace zel::lsp
