/*
** echo.h - how the tools show text that came from the user (a name, a
** value, a source line) inside a message.
**
** The result is always printable UTF-8 of bounded length, whatever the
** input: a control byte (0x00-0x1F, 0x7F), each byte of a C1 control
** (U+0080-U+009F, which some terminals obey as ESC sequences) and a byte
** that is not part of a well-formed UTF-8 sequence are shown as \xHH, a
** backslash as itself, and well-formed non-ASCII characters are kept.  Past maxChars characters the
** rest is left out and the echo ends in "... (N bytes)", N the input's whole
** length, so the reader knows how much was cut.  Nothing the user wrote can
** retitle a terminal, change its colours or flood it.
*/
#ifndef ZELDB_TOOLS_COMMON_ECHO_H
#define ZELDB_TOOLS_COMMON_ECHO_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zel {

enum : size_t { ECHO_MAX_CHARS = 64 };

/* The text as it may be shown: escaped, and cut after maxChars characters
** (0: never cut). */
std::string EchoText(const std::string& text, size_t maxChars = ECHO_MAX_CHARS);

/* The length in bytes of the well-formed UTF-8 sequence at text[pos]
** (1 to 4), or 0 when the byte there does not start one.  *codePoint, when
** given, receives the character. */
size_t Utf8SequenceLength(const std::string& text, size_t pos, uint32_t* codePoint = nullptr);

} // namespace zel

#endif /* ZELDB_TOOLS_COMMON_ECHO_H */
