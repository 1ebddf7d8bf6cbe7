/*
** text_lines.h - a document's lines, and a place in them in the units a
** client counts: the compiler counts 1-based lines and characters (code
** points); a client counts 0-based lines and UTF-16 code units, or UTF-8
** bytes when it offered them and we chose them.
**
** Lines end at LF, CR LF or a lone CR, as the compiler reads them.  A byte
** that is not UTF-8 counts as one character and one unit.  A byte-order
** mark that opens the text is no character of the author's (the compiler
** skips it) but is a unit of the client's line 0.
*/
#ifndef ZELDB_TOOLS_LSP_TEXT_LINES_H
#define ZELDB_TOOLS_LSP_TEXT_LINES_H

#include <cstddef>
#include <string>
#include <vector>

namespace zel::lsp {

enum Encoding { ENCODING_UTF16, ENCODING_UTF8 };

class TextLines {
public:
    explicit TextLines(const std::string& text);
    TextLines(std::string&&) = delete; /* it keeps a reference to the text */

    size_t LineCount() const { return starts_.size(); }
    /* Line (0-based) without its end; "" past the last. */
    std::string Line(size_t line) const;
    /* The client's unit offset of a 1-based character column on a 0-based
    ** line (past the end: the line's end). */
    size_t UnitsOfColumn(size_t line, size_t column, Encoding e) const;
    /* The byte offset in the text of a client position (clamped to the line). */
    size_t ByteOf(size_t line, size_t units, Encoding e) const;
    /* The client position of a byte offset. */
    void PositionOf(size_t byte, Encoding e, size_t* line, size_t* units) const;

private:
    const std::string& text_;
    std::vector<size_t> starts_;     /* byte offset of each line */
    size_t End(size_t line) const;   /* byte offset of the line's end */
    size_t First(size_t line) const; /* of its first character (after a BOM) */
};

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_TEXT_LINES_H */
