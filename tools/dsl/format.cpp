/*
** format.cpp - the canonical layout of one description file.
**
** The text is read as tokens and comments, each with the number of line
** breaks before it; only the whitespace between them is rewritten, so the
** tokens (and with them the compiled image) and every comment stay as and
** where the author wrote them.  The layout:
**
** - Line breaks stay where the author put them; a run of blank lines
**   becomes one, and none opens or closes the file.  Lines end in LF, the
**   file in one LF; a byte-order mark goes.
** - A line is indented by four spaces for each '{' or '(' open at its start,
**   counted from the line whose declaration opened it, so a closing '}'
**   stands under that line.  A line that continues a declaration (at the
**   top level, one that starts with no declaration word; inside braces, one
**   after a line ending in ':', '=', '->', '&', '..' or a word that needs
**   what follows) is indented four more.
** - Tokens on a line are one space apart: none before ',', ':', ')' and
**   '..', none after '(', '@' and '..'; two before a leaf, a case, a named
**   node or '@name' that follows a value on the same line.
** - A comment on its own line takes the indentation of the line it comes
**   before (inside a block that closes next, the block's own).  Comments
**   after code on consecutive lines start in one column, two spaces after
**   the longest code among them.
** - In consecutive one-line 'keyname' or 'param' declarations, the '=' and
**   the text after the key or parameter line up.
** - Inside a byte string, runs of spaces become one and the lines after the
**   first are indented four more than the line it opens on.
**
** Every rule depends only on the tokens and where lines break, which the
** layout keeps: formatting a formatted text gives it back unchanged.
*/
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tools/common/echo.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/dsl.h"

namespace zel {

namespace {

enum ItemKind { IT_NUM, IT_NAME, IT_TEXT, IT_BYTES, IT_PUNCT, IT_COMMENT };

struct Item {
    ItemKind kind;
    std::string text; /* as written (a byte string with its line breaks) */
    int breaks;       /* line breaks between the item before and this one */
};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

/* The text as items; false, with one diagnostic, at what is no token. */
class Scanner {
public:
    Scanner(const std::string& s, const std::string& file) : s_(s), file_(file) {
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;
    }

    bool Run(std::vector<Item>* items, std::vector<Diagnostic>* diags) {
        for (;;) {
            const int breaks = SkipSpace();
            if (i_ >= s_.size()) return true;
            const size_t from = i_;
            const int line = line_, col = Column(from);
            ItemKind kind;
            std::string problem;
            if (!Token(&kind, &problem)) {
                /* a byte string's bad character is reported where it is */
                if (here_)
                    diags->push_back({file_, line_, Column(i_), problem});
                else
                    diags->push_back({file_, line, col, problem});
                return false;
            }
            items->push_back({kind, s_.substr(from, i_ - from), breaks});
        }
    }

private:
    const std::string& s_;
    const std::string& file_;
    size_t i_ = 0, lineStart_ = 0;
    int line_ = 1;
    bool here_ = false; /* the problem is at i_, not at the token's start */

    char At(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
    int Column(size_t at) const {
        int col = 1;
        for (size_t k = lineStart_; k < at; ++k)
            if ((static_cast<unsigned char>(s_[k]) & 0xC0) != 0x80) ++col;
        return col;
    }
    /* Passes a line break at i_ (LF, CR LF or a lone CR); false if none. */
    bool Break() {
        if (At(i_) == '\r')
            i_ += At(i_ + 1) == '\n' ? 2 : 1;
        else if (At(i_) == '\n')
            ++i_;
        else
            return false;
        ++line_;
        lineStart_ = i_;
        return true;
    }
    int SkipSpace() {
        int breaks = 0;
        while (i_ < s_.size()) {
            if (Break())
                ++breaks;
            else if (s_[i_] == ' ' || s_[i_] == '\t')
                ++i_;
            else
                break;
        }
        return breaks;
    }

    bool Token(ItemKind* kind, std::string* problem) {
        const char c = s_[i_];
        if (c == '#') {
            while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
            *kind = IT_COMMENT;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && std::isdigit(static_cast<unsigned char>(At(i_ + 1))))) {
            for (++i_; IsNameChar(At(i_));) ++i_;
            *kind = IT_NUM;
            return true;
        }
        if (IsNameChar(c)) {
            while (IsNameChar(At(i_))) ++i_;
            *kind = IT_NAME;
            return true;
        }
        if (c == '"') return Text(kind, problem);
        if (c == '<') return Bytes(kind, problem);
        *kind = IT_PUNCT;
        if ((c == '.' && At(i_ + 1) == '.') || (c == '-' && At(i_ + 1) == '>')) {
            i_ += 2;
            return true;
        }
        if (std::string("{}():,=@&").find(c) != std::string::npos) {
            ++i_;
            return true;
        }
        *problem =
            c == '\0'
                ? "this looks like a binary file, not a description: a NUL byte"
                : "unexpected character '" +
                      EchoText(s_.substr(i_, std::max<size_t>(1, Utf8SequenceLength(s_, i_)))) +
                      "': the text cannot be formatted until it reads as tokens";
        return false;
    }

    bool Text(ItemKind* kind, std::string* problem) {
        for (++i_; i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r'; ++i_) {
            if (s_[i_] == '\\' && At(i_ + 1) != '\n' && At(i_ + 1) != '\r') {
                ++i_;
            } else if (s_[i_] == '"') {
                ++i_;
                *kind = IT_TEXT;
                return true;
            }
        }
        *problem = "text not closed: expected '\"' before the end of the line";
        return false;
    }

    bool Bytes(ItemKind* kind, std::string* problem) {
        for (++i_; i_ < s_.size();) {
            const char c = s_[i_];
            if (c == '>') {
                ++i_;
                *kind = IT_BYTES;
                return true;
            }
            if (Break()) continue;
            if (c != ' ' && c != '\t' && !IsHexDigit(c)) {
                const size_t len = std::max<size_t>(1, Utf8SequenceLength(s_, i_));
                *problem = "unexpected '" + EchoText(s_.substr(i_, len)) +
                           "' in a byte string: expected hexadecimal digits or '>'";
                here_ = true;
                return false;
            }
            ++i_;
        }
        *problem = "byte string not closed: expected '>'";
        return false;
    }
};

const std::set<std::string>& DeclarationWords() {
    static const std::set<std::string> w = {"root",    "const",    "key",     "def",   "composite",
                                            "options", "paramset", "keyname", "param", "include"};
    return w;
}

/* Words after which a line break leaves the declaration unfinished. */
bool NeedsMore(const Item& t) {
    static const std::set<std::string> w = {"guarded", "guard",  "switch", "case",  "for",
                                            "printer", "locale", "int8",   "uint8", "int16",
                                            "uint16",  "int32",  "text",   "bytes", "computed"};
    if (t.kind == IT_PUNCT)
        return t.text == ":" || t.text == "=" || t.text == "->" || t.text == "&" || t.text == "..";
    return t.kind == IT_NAME && w.count(t.text) != 0;
}

struct OutLine {
    std::string code, comment;
    int indent = 0;
    bool pending = false;     /* a comment line whose indentation the next line sets */
    bool wrapped = false;     /* holds part of a byte string that runs over lines */
    size_t cells[2] = {0, 0}; /* a keyname or param line: where '=' and the text start */
};

class Layout {
public:
    explicit Layout(const std::vector<Item>& items) : items_(items) {}

    std::string Run() {
        for (size_t i = 0; i < items_.size(); ++i) Place(i);
        Resolve(stack_.empty() ? 0 : stack_.back().inner);
        AlignDeclarations();
        AlignComments();
        std::string out;
        for (const OutLine& l : lines_) {
            std::string text = l.code.empty() && l.comment.empty()
                                   ? std::string()
                                   : std::string(l.indent, ' ') + l.code;
            if (!l.comment.empty()) text += (l.code.empty() ? "" : "  ") + l.comment;
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
            out += text + "\n";
        }
        return out;
    }

private:
    struct Open {
        int outer, inner;
    };
    const std::vector<Item>& items_;
    std::vector<OutLine> lines_;
    std::vector<Open> stack_;
    int statement_ = 0;          /* the current line's indentation without continuing */
    const Item* last_ = nullptr; /* the last token placed */
    size_t tokensOnLine_ = 0;

    static bool IsCloser(const Item& t) {
        return t.kind == IT_PUNCT && (t.text == "}" || t.text == ")");
    }
    static bool IsOpener(const Item& t) {
        return t.kind == IT_PUNCT && (t.text == "{" || t.text == "(");
    }

    void Place(size_t i) {
        const Item& it = items_[i];
        if (lines_.empty() || it.breaks > 0) {
            if (it.breaks > 1 && !lines_.empty()) lines_.emplace_back();
            if (it.kind == IT_COMMENT) {
                lines_.emplace_back();
                lines_.back().pending = true;
                lines_.back().comment = Comment(it.text);
                return;
            }
            NewLine(it);
        }
        if (it.kind == IT_COMMENT) {
            lines_.back().comment = Comment(it.text);
            return;
        }
        Token(i);
    }

    static std::string Comment(std::string c) {
        while (!c.empty() && (c.back() == ' ' || c.back() == '\t')) c.pop_back();
        return c;
    }

    /* A line that starts with token t: its indentation, and the comments
    ** waiting for it take it too. */
    void NewLine(const Item& t) {
        int indent;
        if (IsCloser(t) && !stack_.empty()) {
            Resolve(stack_.back().inner);
            indent = statement_ = stack_.back().outer;
        } else {
            statement_ = stack_.empty() ? 0 : stack_.back().inner;
            bool more;
            if (stack_.empty())
                more = !(t.kind == IT_NAME && DeclarationWords().count(t.text));
            else
                more = last_ && NeedsMore(*last_);
            indent = statement_ + (more ? 4 : 0);
            Resolve(indent);
        }
        lines_.emplace_back();
        lines_.back().indent = indent;
        tokensOnLine_ = 0;
    }

    void Resolve(int indent) {
        for (size_t k = lines_.size(); k-- > 0 && (lines_[k].pending || lines_[k].code.empty());)
            if (lines_[k].pending) {
                lines_[k].indent = indent;
                lines_[k].pending = false;
            }
    }

    void Token(size_t i) {
        const Item& t = items_[i];
        OutLine& line = lines_.back();
        /* a column starts after a space, where alignment can pad */
        const std::string space = tokensOnLine_ > 0 ? Space(i) : std::string();
        line.code += space;
        if (!space.empty() && tokensOnLine_ == 2 && t.text == "=") line.cells[0] = line.code.size();
        if (!space.empty() && tokensOnLine_ == 4 && line.cells[0]) line.cells[1] = line.code.size();
        if (t.kind == IT_BYTES)
            ByteString(t.text);
        else
            lines_.back().code += t.text;
        if (IsCloser(t) && !stack_.empty()) stack_.pop_back();
        if (IsOpener(t)) stack_.push_back({statement_, statement_ + 4});
        last_ = &t;
        ++tokensOnLine_;
    }

    /* Whether token i starts a leaf, a case, a named node or a copy. */
    bool StartsElement(size_t i) const {
        const Item& t = items_[i];
        const Item* next = i + 1 < items_.size() ? &items_[i + 1] : nullptr;
        if (t.kind == IT_PUNCT) return t.text == "@";
        if (next && next->kind == IT_PUNCT && next->text == ":") return true;
        if (t.kind != IT_NAME) return false;
        if (next && next->kind == IT_PUNCT && next->text == "=") return true;
        return t.text == "case" || t.text == "default" || t.text == "guard" ||
               t.text == "guarded" || t.text == "switch";
    }

    /* Whether token i ends a value (a number, a text, a byte string, a
    ** list, a block or '@name'). */
    bool EndsValue(size_t i) const {
        const Item& t = items_[i];
        if (t.kind == IT_NUM || t.kind == IT_TEXT || t.kind == IT_BYTES) return true;
        if (t.kind == IT_PUNCT) return t.text == ")" || t.text == "}";
        size_t p = i;
        while (p > 0 && items_[p - 1].kind == IT_COMMENT) --p;
        return t.kind == IT_NAME && p > 0 && items_[p - 1].text == "@" &&
               items_[p - 1].kind == IT_PUNCT;
    }

    std::string Space(size_t i) const {
        const Item& t = items_[i];
        const Item& prev = *last_;
        if (t.kind == IT_PUNCT &&
            (t.text == "," || t.text == ":" || t.text == ")" || t.text == ".."))
            return "";
        if (prev.kind == IT_PUNCT && (prev.text == "(" || prev.text == "@" || prev.text == ".."))
            return "";
        size_t p = i;
        while (p > 0 && items_[p - 1].kind == IT_COMMENT) --p;
        if (p > 0 && EndsValue(p - 1) && StartsElement(i)) return "  ";
        return " ";
    }

    /* A byte string: its spaces one, its later lines indented under it. */
    void ByteString(const std::string& raw) {
        std::string part;
        bool space = false;
        auto flush = [&](bool last) {
            while (!part.empty() && part.back() == ' ') part.pop_back();
            if (last) part += '>';
            if (lines_.back().code.empty() && !part.empty()) lines_.back().indent = statement_ + 4;
            lines_.back().code += part;
            part.clear();
        };
        for (size_t k = 0; k < raw.size(); ++k) {
            const char c = raw[k];
            if (c == '\n' || c == '\r') {
                if (c == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
                flush(false);
                lines_.back().wrapped = true;
                lines_.emplace_back();
                lines_.back().wrapped = true;
                space = false;
            } else if (c == ' ' || c == '\t') {
                space = !part.empty() && part != "<";
            } else if (c != '>') {
                if (space) part += ' ';
                space = false;
                part += c;
            }
        }
        flush(true);
    }

    static const char* Keyword(const OutLine& l) {
        if (l.indent != 0 || l.wrapped || !l.cells[0]) return nullptr;
        if (l.code.compare(0, 8, "keyname ") == 0) return "keyname";
        if (l.code.compare(0, 6, "param ") == 0) return "param";
        return nullptr;
    }

    /* Consecutive keyname (or param) lines: their '=' and texts in columns. */
    void AlignDeclarations() {
        for (size_t a = 0; a < lines_.size();) {
            const char* kw = Keyword(lines_[a]);
            size_t b = a + 1;
            while (kw && b < lines_.size() && Keyword(lines_[b]) == kw) ++b;
            if (kw) AlignCells(a, b);
            a = b;
        }
    }

    void AlignCells(size_t a, size_t b) {
        for (int cell = 0; cell < 2; ++cell) {
            size_t col = 0;
            for (size_t k = a; k < b; ++k)
                if (lines_[k].cells[cell]) col = std::max(col, lines_[k].cells[cell]);
            for (size_t k = a; k < b; ++k) {
                OutLine& l = lines_[k];
                const size_t at = l.cells[cell];
                if (!at || at == col) continue;
                /* the cell before starts one space earlier: pad it */
                l.code.insert(at - 1, col - at, ' ');
                for (int c = cell; c < 2; ++c)
                    if (l.cells[c]) l.cells[c] += col - at;
            }
        }
    }

    /* Comments after code on consecutive lines: one column. */
    void AlignComments() {
        auto trailing = [&](const OutLine& l) {
            return !l.code.empty() && !l.comment.empty() && !l.wrapped;
        };
        for (size_t a = 0; a < lines_.size();) {
            size_t b = a;
            size_t width = 0;
            while (b < lines_.size() && trailing(lines_[b])) {
                width = std::max(width, lines_[b].indent + lines_[b].code.size());
                ++b;
            }
            for (size_t k = a; k < b; ++k)
                lines_[k].code.append(width - lines_[k].indent - lines_[k].code.size(), ' ');
            a = b > a ? b : a + 1;
        }
    }
};

} // namespace

bool FormatDescription(const std::string& text, const std::string& fileName, std::string* out,
                       std::vector<Diagnostic>* diags) {
    std::vector<Item> items;
    Scanner scanner(text, fileName);
    const size_t before = diags->size();
    if (!scanner.Run(&items, diags)) {
        dsl::AttachSourceLines(diags, before, text, fileName);
        return false;
    }
    *out = items.empty() ? std::string() : Layout(items).Run();
    return true;
}

} // namespace zel
