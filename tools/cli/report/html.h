/*
** html.h - writing HTML pages: escaped text, permanent anchors, and a small
** writer that keeps the elements balanced.
**
** Everything that comes from a database or a file name goes through Esc:
** the five markup characters become entities, and a control byte, DEL or a
** byte that does not belong to valid UTF-8 is shown as the text \xNN, so
** no raw control byte ever reaches a page.  Anchors are made of the
** characters [A-Za-z0-9_.-] only and are unique within one page (every
** id a page writes is claimed from its one Anchors); the same
** names give the same anchors, so links keep working from one report to
** the next.
*/
#ifndef ZELDB_TOOLS_CLI_REPORT_HTML_H
#define ZELDB_TOOLS_CLI_REPORT_HTML_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zel::cli {

/* Text for HTML content or a quoted attribute value. */
std::string Esc(const std::string& text);
/* The same, but line breaks kept as they are (text for a <pre>). */
std::string EscLines(const std::string& text);

/* One part of an anchor: letters, digits and '_' kept, any other byte as
** .XX (hex, so "-3" is ".2D3"); the empty text as ".".  No part holds a
** '-', so the parts of an anchor stay apart. */
std::string AnchorPart(const std::string& text);

/* The anchors of one page.  Claim returns the wanted anchor, or, when the
** page already uses it, the first of want-2, want-3 ... it does not. */
class Anchors {
public:
    std::string Claim(const std::string& want);
    bool Used(const std::string& id) const { return used_.count(id) != 0; }

private:
    std::set<std::string> used_;
};

using Attrs = std::initializer_list<std::pair<const char*, std::string>>;

/* Builds a page.  Open/Close must pair up; Close checks the tag against
** the open one, so a mistake in a writer shows as an unbalanced-tag error
** in the tests, not as a broken page. */
class HtmlWriter {
public:
    void Open(const char* tag, Attrs attrs = {});
    void Close(const char* tag);
    /* <tag attrs>escaped text</tag> */
    void Element(const char* tag, const std::string& text, Attrs attrs = {});
    /* An element without content or end tag (<input>, <meta>). */
    void Void(const char* tag, Attrs attrs = {});
    void Text(const std::string& text) { out_ += Esc(text); }
    /* Text whose line breaks are kept (inside a <pre>). */
    void Lines(const std::string& text) { out_ += EscLines(text); }
    /* Markup written as is: the page's own fixed texts and markup built
    ** with Esc. */
    void Raw(const std::string& markup) { out_ += markup; }
    void Newline() { out_ += '\n'; }
    /* The page; throws (logic_error) when an element is still open. */
    std::string Finish();
    size_t Size() const { return out_.size(); }

private:
    std::string out_;
    std::vector<std::string> open_;
};

/* A count with thousands separated: "4,225". */
std::string Grouped(uint64_t n);

/* Bytes as a hex dump: lines of 16 bytes, offset, hex, and the printable
** characters beside ('.' for the others).  marked (when not empty, one
** flag per byte) puts <mark> around the flagged bytes in both columns. */
std::string HexDumpHtml(const std::vector<uint8_t>& bytes, const std::vector<bool>& marked = {});
/* Bytes in hex on one line, flagged bytes in <mark>: "1B 28 <mark>70</mark>". */
std::string HexLineHtml(const std::vector<uint8_t>& bytes, const std::vector<bool>& marked = {});

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_REPORT_HTML_H */
