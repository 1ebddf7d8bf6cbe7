/*
** svg.cpp - dot's answer taken apart and written again (dot.h: KeepSvg).
**
** Whatever program answers as `dot`, its output is text from outside: it is
** parsed as XML and rebuilt from what a Graphviz picture is made of.  Only
** the elements and attributes listed below pass, each attribute's value
** decoded and escaped again, text decoded and escaped again; comments,
** titles (tooltips of node numbers), ids (which would repeat from picture
** to picture) and namespace declarations are dropped.  Anything else (a
** script, a foreignObject, an event attribute, a link, a reference to
** anything outside, a doctype or entity declaration, a control character,
** bytes that are not UTF-8) and the picture is refused whole.
*/
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/cli/report/dot.h"
#include "tools/cli/report/html.h"
#include "tools/common/echo.h"

namespace zel::cli {

namespace {

// Only these element names pass; "title" is accepted so that it parses, but it and everything
// inside it is left out of the output.
const char* const kElements[] = {"svg",     "g",        "path", "polygon", "polyline", "ellipse",
                                 "circle",  "line",     "rect", "text",    "title"};
// Any attribute that is neither here nor in kDropped refuses the whole picture.
const char* const kAttributes[] = {
    "width",        "height",          "viewBox",         "preserveAspectRatio", "transform",
    "class",        "fill",            "fill-opacity",    "stroke",              "stroke-width",
    "stroke-opacity", "stroke-dasharray", "stroke-linecap", "stroke-linejoin",  "points",
    "d",            "cx",              "cy",              "rx",                  "ry",
    "r",            "x",               "y",               "x1",                  "y1",
    "x2",           "y2",              "text-anchor",     "font-family",         "font-size",
    "font-weight",  "font-style",      "text-decoration", "opacity",             "version"};
/* Dropped without a word: what dot writes that a page must not repeat. */
const char* const kDropped[] = {"id", "xmlns", "xmlns:xlink"};

// Exact, case-sensitive comparison against each entry.
bool Listed(const std::string& name, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (name == list[i]) return true;
    return false;
}
// Takes the list's length from the array type, so adding an entry needs no count.
template <size_t N> bool In(const std::string& name, const char* const (&list)[N]) {
    return Listed(name, list, N);
}

// A single forward pass over in, at cursor at. It appends rebuilt markup to out and keeps the
// names of open elements on the stack open to check balance. in is a reference, so the text must
// outlive the parser.
struct Parser {
    explicit Parser(const std::string& text) : in(text) {}
    const std::string& in;
    size_t at = 0;
    std::string out, why;
    int titleDepth = 0; /* inside a <title>: its text is dropped */
    std::vector<std::string> open;

    // Only the first reason is kept, so the message names the earliest problem even when callers
    // fail again on the way out; it returns false for use in return statements.
    bool Fail(const std::string& reason) {
        if (why.empty()) why = reason;
        return false;
    }
    /* Text or an attribute value: entities decoded, then escaped again. */
    bool Decode(const std::string& raw, std::string* text) {
        for (size_t i = 0; i < raw.size(); i++) {
            if (raw[i] != '&') {
                text->push_back(raw[i]);
                continue;
            }
            const size_t semi = raw.find(';', i);
            // The semicolon must come within 10 characters of the ampersand; "&amp;" is 4 and
            // "&#x10FFFF;" is 9, while a bare & before long text fails.
            if (semi == std::string::npos || semi - i > 10) return Fail("a broken entity");
            const std::string name = raw.substr(i + 1, semi - i - 1);
            static const char* const names[][2] = {
                {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
            bool known = false;
            for (const auto& n : names)
                if (name == n[0]) text->append(n[1]), known = true;
            // Any name other than the five predefined XML entities must be a numeric reference.
            if (!known && !DecodeNumber(name, text)) return false;
            i = semi;
        }
        for (size_t i = 0; i < text->size(); i++) {
            const unsigned char c = static_cast<unsigned char>((*text)[i]);
            if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
                return Fail("a control character");
            if (c < 0x80) continue;
            uint32_t cp = 0;
            const size_t n = Utf8SequenceLength(*text, i, &cp);
            if (n == 0) return Fail("bytes that are not UTF-8");
            // A valid multibyte sequence below 0xA0 is a C1 control character.
            if (cp < 0xA0) return Fail("a control character");
            i += n - 1;
        }
        return true;
    }
    /* &#N; or &#xN;: a character that is not a control character. */
    bool DecodeNumber(const std::string& name, std::string* text) {
        if (name.size() < 2 || name[0] != '#') return Fail("an unknown entity");
        const bool hex = name[1] == 'x' || name[1] == 'X';
        char* end = nullptr;
        const unsigned long cp = std::strtoul(name.c_str() + (hex ? 2 : 1), &end, hex ? 16 : 10);
        if (*end != 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return Fail("a character reference to a control character or no character");
        // The code point is encoded as UTF-8; for example 0xE9 becomes C3 A9 (0xC0 | 3, then 0x80
        // | 0x29).
        if (cp < 0x80) {
            text->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            text->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            text->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            text->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            text->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            text->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            text->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            text->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            text->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            text->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        return true;
    }
    // ':' is a name character so that namespaced names such as xmlns:xlink parse whole and can be
    // dropped.
    static bool NameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == ':' || c == '_';
    }
    // Can return an empty name; each caller checks for that.
    std::string Name() {
        const size_t start = at;
        while (at < in.size() && NameChar(in[at])) at++;
        return in.substr(start, at - start);
    }
    void Spaces() {
        while (at < in.size() && (in[at] == ' ' || in[at] == '\n' || in[at] == '\t' || in[at] == '\r'))
            at++;
    }
    // Reads name = quoted value and leaves at past the closing quote even when the attribute is
    // dropped. A kept value is refused if it contains "url(" or any ':', so fill="url(#g)" fails;
    // otherwise it is written escaped again.
    bool Attribute(std::string* tag) {
        const std::string name = Name();
        if (name.empty()) return Fail("a broken tag");
        Spaces();
        if (at >= in.size() || in[at] != '=') return Fail("an attribute without a value");
        at++;
        Spaces();
        if (at >= in.size() || (in[at] != '"' && in[at] != '\'')) return Fail("an unquoted value");
        const char quote = in[at++];
        const size_t end = in.find(quote, at);
        if (end == std::string::npos) return Fail("an open attribute value");
        const std::string raw = in.substr(at, end - at);
        at = end + 1;
        if (In(name, kDropped)) return true;
        if (!In(name, kAttributes)) return Fail("the attribute " + EchoText(name));
        std::string value;
        if (!Decode(raw, &value)) return false;
        if (value.find("url(") != std::string::npos || value.find(':') != std::string::npos)
            return Fail("a reference in " + EchoText(name));
        *tag += " " + name + "=\"" + Esc(value) + "\"";
        return true;
    }
    // at points at '<'. A self-closing tag is written at once, an opening one is pushed; inside a
    // title, or for a title itself, nothing is written.
    bool StartTag() {
        at++; /* '<' */
        const std::string name = Name();
        if (!In(name, kElements)) return Fail("the element " + EchoText(name.empty() ? "?" : name));
        std::string tag = "<" + name;
        for (;;) {
            Spaces();
            if (at >= in.size()) return Fail("an open tag");
            if (in.compare(at, 2, "/>") == 0) {
                at += 2;
                if (titleDepth == 0 && name != "title") out += tag + "/>";
                return true;
            }
            if (in[at] == '>') {
                at++;
                open.push_back(name);
                // Every element opened inside a title raises the depth, so its closing tag lowers
                // it back without writing anything.
                if (name == "title" || titleDepth > 0) titleDepth++;
                else out += tag + ">";
                return true;
            }
            if (!Attribute(&tag)) return false;
        }
    }
    // The closing name must match the innermost open element; spaces are allowed before '>'.
    bool EndTag() {
        at += 2;
        const std::string name = Name();
        Spaces();
        if (at >= in.size() || in[at] != '>' || open.empty() || open.back() != name)
            return Fail("an unbalanced tag");
        at++;
        open.pop_back();
        if (titleDepth > 0) titleDepth--;
        else out += "</" + name + ">";
        return true;
    }
    // Consumes from begin to past end, or to the end of the input when end never comes.
    bool Skip(const char* begin, const char* end) {
        if (in.compare(at, std::strlen(begin), begin) != 0) return false;
        const size_t stop = in.find(end, at);
        at = stop == std::string::npos ? in.size() : stop + std::strlen(end);
        return true;
    }
    // Text runs to the next '<' or to the end of input, since npos is clamped to the size.
    bool Text() {
        const size_t end = std::min(in.find('<', at), in.size());
        std::string text;
        if (!Decode(in.substr(at, end - at), &text)) return false;
        at = end;
        if (titleDepth == 0) out += EscLines(text);
        return true;
    }
    bool Run() {
        while (at < in.size()) {
            if (in[at] != '<') {
                if (!Text()) return false;
            } else if (Skip("<!--", "-->") || (out.empty() && Skip("<?xml", "?>"))) {
            } else if (in.compare(at, 2, "<!") == 0 || in.compare(at, 2, "<?") == 0) {
                return Fail("a declaration");
            } else if (in.compare(at, 2, "</") == 0) {
                if (!EndTag()) return false;
            } else if (!StartTag()) {
                return false;
            }
        }
        // Input that ends with elements still open, for example after an unterminated comment
        // swallowed the rest, is refused.
        if (!open.empty()) return Fail("an unclosed element");
        return true;
    }
};

} // namespace

// Everything before the first "<svg" is discarded without inspection. On failure *kept is left
// unchanged and *why names the reason; the comma expressions set why and return false.
bool KeepSvg(const std::string& svg, std::string* kept, std::string* why) {
    const size_t start = svg.find("<svg");
    if (start == std::string::npos) return *why = "no picture", false;
    const std::string body = svg.substr(start);
    Parser p(body);
    if (!p.Run()) return *why = "the picture holds " + p.why, false;
    *kept = p.out;
    return true;
}

} // namespace zel::cli
