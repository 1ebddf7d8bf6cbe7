/*
** protocol.cpp - the shared pieces of the server (see protocol.h).
*/
#include "tools/lsp/protocol.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zel::lsp {

// Null for a value that is not an object or has no such member.
const Json* GetMember(const Json& j, const char* name) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(name);
    return it == j.end() ? nullptr : &*it;
}

// An empty string when the member is missing or is not a string.
std::string GetString(const Json& j, const char* name) {
    const Json* m = GetMember(j, name);
    return m && m->is_string() ? m->get<std::string>() : std::string();
}

// -1 when the member is missing, not an integer, or negative, so callers can test for valid
// indices with a single comparison.
long long GetIndex(const Json& j, const char* name) {
    const Json* m = GetMember(j, name);
    if (!m || !m->is_number_integer()) return -1;
    const long long v = m->get<long long>();
    return v < 0 ? -1 : v;
}

namespace {

// -1 for any character that is not a hexadecimal digit; letters count in either case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::string PathOfUri(const std::string& uri) {
    // Only file URIs are accepted; any other scheme gives an empty path.
    if (uri.compare(0, 7, "file://") != 0) return "";
    std::string path;
    for (size_t i = 7; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && HexDigit(uri[i + 1]) >= 0 &&
            HexDigit(uri[i + 2]) >= 0) {
            path += static_cast<char>(HexDigit(uri[i + 1]) * 16 + HexDigit(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    /* "file://host/path": only the local host's */
    if (path.empty() || path[0] != '/') return "";
    return FoldPath(path);
}

std::string UriOfPath(const std::string& path) {
    std::string uri = "file://";
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || std::string("-._~/").find(ch) != std::string::npos) {
            uri += ch;
        } else {
            char hex[4];
            // hex holds "%XX" and the terminating zero.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

Json RangeOf(const TextIndex& index, size_t begin, size_t end, Encoding e) {
    size_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    // Both ends are converted to a 0-based line and a character offset counted in the client's
    // encoding.
    index.lines.PositionOf(begin, e, &l1, &c1);
    index.lines.PositionOf(end, e, &l2, &c2);
    return {{"start", {{"line", l1}, {"character", c1}}},
            {"end", {{"line", l2}, {"character", c2}}}};
}

Json RangeOf(const std::string& text, size_t begin, size_t end, Encoding e) {
    // Builds a TextIndex of the whole text for a single range. Callers converting many ranges of
    // one text can pass an index instead.
    return RangeOf(TextIndex(text), begin, end, e);
}

namespace {

size_t ByteAtLine(const TextLines& lines, int line, int column) {
    // A line of 0 or less maps to byte 0. The column is 1-based and raised to 1 when smaller, then
    // converted to UTF-8 units and to a byte.
    if (line <= 0) return 0;
    const size_t l = static_cast<size_t>(line - 1);
    const size_t units =
        lines.UnitsOfColumn(l, static_cast<size_t>(std::max(1, column)), ENCODING_UTF8);
    return lines.ByteOf(l, units, ENCODING_UTF8);
}

} // namespace

size_t ByteAt(const std::string& text, int line, int column) {
    return ByteAtLine(TextLines(text), line, column);
}

Json RangeAt(const TextIndex& index, int line, int column, Encoding e) {
    const std::string& text = index.text;
    const size_t begin = ByteAtLine(index.lines, line, column);
    // The range covers the word when one starts exactly at that byte.
    const Word* w = WordAt(index.words, begin);
    size_t end = w && w->begin == begin ? w->end : begin;
    // Otherwise it covers one byte, unless the byte is a line break or past the end, which leaves
    // an empty range.
    if (end == begin && begin < text.size() && text[begin] != '\n' && text[begin] != '\r')
        end = begin + 1;
    return RangeOf(index, begin, end, e);
}

Json RangeAt(const std::string& text, int line, int column, Encoding e) {
    return RangeAt(TextIndex(text), line, column, e);
}

Json LocationOf(const std::string& path, const Json& range) {
    return {{"uri", UriOfPath(path)}, {"range", range}};
}

const std::vector<std::string>& Keywords() {
    // Built once on first use and shared by every caller.
    static const std::vector<std::string> k = {
        "root",    "const", "key",     "def",     "composite", "options", "paramset",
        "keyname", "param", "include", "for",     "top",       "guarded", "guard",
        "switch",  "case",  "default", "printer", "locale",    "unit"};
    return k;
}

const std::vector<std::string>& LeafKinds() {
    static const std::vector<std::string> k = {"int8",  "uint8", "int16", "uint16",
                                               "int32", "text",  "bytes", "computed"};
    return k;
}

bool IsKeyword(const std::string& word) {
    const auto& k = Keywords();
    const auto& l = LeafKinds();
    // Leaf kind names count as keywords too, so they are never taken for node names or accepted as
    // new names.
    return std::find(k.begin(), k.end(), word) != k.end() ||
           std::find(l.begin(), l.end(), word) != l.end();
}

std::string FamilyOfKey(uint32_t key) {
    static const char* const kFamilies[7] = {"root", "drv", "lm", "mnt", "pa", "internal", "sm"};
    // The family is bits 12 to 15 of the key: 0x3012 has top 3 and gives "mnt". Values 7 and above
    // all give "internal".
    const uint32_t top = (key >> 12) & 0xF;
    return top < 7 ? kFamilies[top] : "internal";
}

std::string KeyHex(uint32_t key) {
    char b[16];
    // At least four uppercase hex digits: 42 gives "0x002A", 0x12345 gives "0x12345".
    std::snprintf(b, sizeof b, "0x%04X", key);
    return b;
}

bool ParseNumberWord(const std::string& text, uint32_t* value) {
    uint64_t v = 0;
    // Hex needs a digit after "0x", so "0x" alone is read as decimal and fails at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // At most 12 characters, so even ten hex or twelve decimal digits fit in 64 bits before the
    // 32-bit check.
    if (text.empty() || text.size() > 12) return false;
    for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const int d =
            hex ? HexDigit(text[i])
                : (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1);
        if (d < 0) return false;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    }
    // Values above 32 bits are rejected, and *value is then left untouched.
    if (v > 0xFFFFFFFFu) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

} // namespace zel::lsp
