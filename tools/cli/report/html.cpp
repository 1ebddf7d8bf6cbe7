/*
** html.cpp - escaped text, anchors and the element writer of html.h.
** Esc never lets a control byte (C0, DEL or C1), nor a byte outside valid
** UTF-8, through raw (EchoText, the tools' one escaping, shows them as
** \xHH); every markup character it meets becomes an entity.
*/
#include "tools/cli/report/html.h"

#include <cstdio>
#include <stdexcept>

#include "tools/common/echo.h"

namespace zel::cli {

namespace {

/* The entity that stands for a markup character, or null. */
const char* Entity(unsigned char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

// Writes a byte as a backslash, an x and two uppercase hex digits; 0x85 gives \x85, five bytes
// with the terminator, which fit in buf.
void AppendHexEscape(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
}

// Only ASCII 0x20 to 0x7E count; the hex dump's character column shows every other byte as '.'.
bool Printable(uint8_t b) { return b >= 0x20 && b < 0x7F; }

/* One byte's hex, in <mark> when flagged. */
void AppendByte(std::string& out, uint8_t b, bool mark) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (mark) out += "<mark>";
    out += buf;
    if (mark) out += "</mark>";
}

} // namespace

std::string Esc(const std::string& text) {
    /* the tools' one escaping first: control bytes and broken UTF-8 as \xHH */
    const std::string shown = EchoText(text, 0);
    std::string out;
    out.reserve(shown.size() + shown.size() / 8);
    // The loop steps by whole UTF-8 sequences, so a multibyte character is copied in one piece and
    // never split by an entity check.
    for (size_t i = 0; i < shown.size();) {
        const unsigned char c = static_cast<unsigned char>(shown[i]);
        if (const char* entity = Entity(c)) {
            out += entity;
            i++;
            continue;
        }
        uint32_t cp = c;
        // Only a non-ASCII lead byte goes to Utf8SequenceLength, which gives the step n and the
        // code point in cp.
        const size_t n = c < 0x80 ? 1 : Utf8SequenceLength(shown, i, &cp);
        // U+0085, for example, arrives as bytes C2 85 and is written as \xC2\x85, so no C1 control
        // reaches the page raw.
        if (cp >= 0x80 && cp <= 0x9F) { /* a C1 control, as its two bytes */
            AppendHexEscape(out, 0xC2);
            AppendHexEscape(out, static_cast<unsigned char>(cp));
        } else {
            out.append(shown, i, n);
        }
        i += n;
    }
    return out;
}

// Each line is escaped on its own and the newlines are put back raw between them, since Esc would
// not pass a newline; "a\nb" becomes Esc("a"), a newline, then Esc("b").
std::string EscLines(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out += Esc(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

std::string AnchorPart(const std::string& text) {
    // An empty text gives ".", which no non-empty text can produce, because every other '.' is
    // followed by two hex digits.
    if (text.empty()) return ".";
    std::string out;
    char buf[4];
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_') {
            out += static_cast<char>(c);
        } else {
            // Any other byte becomes '.' and two uppercase hex digits; "a b" gives "a.20b", and
            // '.' itself becomes ".2E", so distinct texts give distinct parts.
            std::snprintf(buf, sizeof buf, ".%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string Anchors::Claim(const std::string& want) {
    // The first claim keeps the name; later ones try -2, -3 and so on, so claiming "x" twice gives
    // "x" and then "x-2".
    if (used_.insert(want).second) return want;
    for (unsigned n = 2;; n++) {
        const std::string id = want + "-" + std::to_string(n);
        if (used_.insert(id).second) return id;
    }
}

void HtmlWriter::Open(const char* tag, Attrs attrs) {
    out_ += '<';
    out_ += tag;
    for (const auto& [name, value] : attrs) {
        out_ += ' ';
        out_ += name;
        // An empty value writes the bare attribute name; values go through Esc, but the tag and
        // the names are written raw.
        if (!value.empty()) out_ += "=\"" + Esc(value) + "\"";
    }
    out_ += '>';
    open_.push_back(tag);
}

void HtmlWriter::Close(const char* tag) {
    // A close must match the innermost open tag; otherwise this throws, naming both tags.
    if (open_.empty() || open_.back() != tag)
        throw std::logic_error(std::string("HTML writer: </") + tag + "> closes <" +
                               (open_.empty() ? std::string("nothing") : open_.back()) + ">");
    open_.pop_back();
    out_ += "</";
    out_ += tag;
    out_ += '>';
}

void HtmlWriter::Element(const char* tag, const std::string& text, Attrs attrs) {
    Open(tag, attrs);
    Text(text);
    Close(tag);
}

void HtmlWriter::Void(const char* tag, Attrs attrs) {
    Open(tag, attrs);
    // A void element is opened and at once dropped from the stack, so it never needs a Close.
    open_.pop_back();
}

std::string HtmlWriter::Finish() {
    if (!open_.empty()) throw std::logic_error("HTML writer: <" + open_.back() + "> left open");
    return std::move(out_);
}

std::string Grouped(uint64_t n) {
    std::string s = std::to_string(n);
    // Commas go in from the right: 1234567 gets one at index 4 and then one at index 1, giving
    // 1,234,567.
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3)
        s.insert(static_cast<size_t>(i), ",");
    return s;
}

std::string HexDumpHtml(const std::vector<uint8_t>& bytes, const std::vector<bool>& marked) {
    std::string out;
    char offset[24];
    for (size_t line = 0; line < bytes.size(); line += 16) {
        std::snprintf(offset, sizeof offset, "%04zX  ", line);
        out += "<span class=\"off\">";
        out += offset;
        out += "</span>";
        std::string chars;
        for (size_t i = line; i < line + 16; i++) {
            if (i >= bytes.size()) {
                // The last short line is padded, three spaces per missing byte, so its character
                // column lines up; a dump of at most 16 bytes gets no padding.
                if (bytes.size() > 16) out += "   "; /* a short dump needs no column */
                continue;
            }
            // marked may be shorter than bytes, and a missing entry counts as unmarked.
            const bool mark = i < marked.size() && marked[i];
            AppendByte(out, bytes[i], mark);
            out += ' ';
            // Printable bytes still pass through Esc, so '<' or '&' becomes an entity.
            const std::string ch = Printable(bytes[i])
                                       ? Esc(std::string(1, static_cast<char>(bytes[i])))
                                       : std::string(".");
            chars += mark ? "<mark>" + ch + "</mark>" : ch;
        }
        out += " <span class=\"chars\">" + chars + "</span>\n";
    }
    return out;
}

std::string HexLineHtml(const std::vector<uint8_t>& bytes, const std::vector<bool>& marked) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i) out += ' ';
        AppendByte(out, bytes[i], i < marked.size() && marked[i]);
    }
    return out;
}

} // namespace zel::cli
