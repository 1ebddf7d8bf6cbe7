/*
** dot_label.h - text as a quoted Graphviz string, drawn as written.
**
** dot decodes entities in labels ("&lt;" is drawn as "<", "&#x1b;" as an
** ESC) and reads backslash escapes; it refuses bytes that are not UTF-8
** and strings longer than its scanner's buffer.  DotQuote writes any text
** so that the picture shows it literally: '&' as "&amp;", '"' and '\'
** escaped, a line break as dot's "\n", a control byte or a byte outside
** valid UTF-8 as the text \xNN, and a text longer than kDotLabelChars
** characters cut there with a visible "…".
*/
#ifndef ZELDB_TOOLS_CLI_DOT_LABEL_H
#define ZELDB_TOOLS_CLI_DOT_LABEL_H

#include <cstddef>
#include <string>

namespace zel::cli {

enum : size_t { kDotLabelChars = 1000 };

/* The text as a double-quoted Graphviz string. */
std::string DotQuote(const std::string& text);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_DOT_LABEL_H */
