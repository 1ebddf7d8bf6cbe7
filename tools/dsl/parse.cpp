/*
** parse.cpp - lexer and recursive-descent parser of the description
** language.
**
** The parser never stops at the first error: a broken declaration is
** reported and skipped up to the next top-level keyword, so one run shows
** every independent mistake.  Nesting is bounded so that no input can
** exhaust the stack.  Values are kept as 64-bit numbers here; ranges are
** checked by the layout pass, which knows what each number is for.
** Symbolic names of keys and parameters ("keyname", "param") are resolved
** here, so they must be declared before they are used.  `include "PATH"`
** reads the named file's declarations in its place, as if written there:
** the file is lexed on its own (no declaration spans two files) and its
** names join the one set of names; positions in it carry the line numbers
** Sources gave its range.  Texts and labels
** hold printable ASCII only: callers receive them widened byte by byte.
** Lines end at LF, CR LF or a lone CR; columns count characters (a UTF-8
** sequence is one, a byte that is not UTF-8 is one).  Whatever of the text
** a message quotes goes through EchoText, numbers as they were written.  A
** text that looks binary gets one diagnostic, not one per byte.
*/
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <deque>
#include <set>

#include "tools/common/echo.h"
#include "tools/dsl/ast.h"

namespace zel {
namespace dsl {

namespace {

enum TokType { T_END, T_NUM, T_NAME, T_STRING, T_HEX, T_PUNCT, T_BAD };

struct Token {
    TokType type = T_END;
    Pos pos;
    std::string text;           /* name, punctuation, or the source of a number */
    int64_t number = 0;         /* T_NUM */
    bool overflow = false;      /* T_NUM too large for 64 bits */
    std::vector<uint8_t> bytes; /* T_STRING, T_HEX */
    int badByte = -1;           /* first byte outside printable ASCII, or -1 */
    Pos badPos;                 /* where it was written */
    int64_t codePoint = -1;     /* T_BAD: the character, or -1 for a byte that is not UTF-8 */
};

const int kMaxNesting = 200;

bool ReportBinary(const std::string& text, const std::string& fileName, int firstLine,
                  DiagnosticList* diags);

/* What an ASCII author most likely meant by a character that looks like one
** of the language's own: a typographic quote, a dash, a wide form, an odd
** space.  "" when nothing fits. */
std::string Lookalike(uint32_t cp) {
    switch (cp) {
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
    case 0x00AB:
    case 0x00BB:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032: return "; did you mean '\"'?";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
    case 0xFE63: return "; did you mean '-'?";
    case 0x2026: return "; did you mean '..'?";
    case 0x2192: return "; did you mean '->'?";
    case 0x00A0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return "; did you mean a plain space?";
    default: break;
    }
    if (cp >= 0x2000 && cp <= 0x200B) return "; did you mean a plain space?";
    /* the full-width forms of ASCII */
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
        const char ascii = static_cast<char>(cp - 0xFEE0);
        if (std::isalnum(static_cast<unsigned char>(ascii)) ||
            std::string("{}():,=@&<>\"-.#_").find(ascii) != std::string::npos)
            return std::string("; did you mean '") + ascii + "'?";
    }
    return std::string();
}

/* "unexpected character 'x'" for a character no token starts with: a
** non-ASCII one named by its code point, a byte that is not UTF-8 as such. */
std::string UnexpectedCharacter(const Token& t) {
    if (t.codePoint < 0) return "unexpected byte '" + EchoText(t.text) + "' (not UTF-8 text)";
    std::string m = "unexpected character '" + EchoText(t.text) + "'";
    if (t.codePoint >= 0x80) {
        m += Fmt(" (U+%04X)", static_cast<unsigned>(t.codePoint));
        m += Lookalike(static_cast<uint32_t>(t.codePoint));
    }
    return m;
}

class Lexer {
public:
    /* firstLine: the number of the text's first line (Sources). */
    Lexer(const std::string& text, const std::string& file, DiagnosticList* diags,
          int firstLine = 1)
        : s_(text), file_(file), diags_(diags) {
        line_ = firstLine;
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3; /* a UTF-8 byte-order mark */
    }

    /* The next token; T_END at the end of the text, and again after it. */
    Token Pull() { return Next(); }

private:
    const std::string& s_;
    const std::string& file_;
    DiagnosticList* diags_;
    size_t i_ = 0;
    int line_ = 1, col_ = 1;
    int lastLine_ = 1, lastCol_ = 1; /* just after the last character that is no line break */
    size_t more_ = 0;                /* bytes of the current UTF-8 character still to pass */

    char Peek(size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
    /* Whether the byte at i_ ends a line: LF, CR LF (at its LF) or a lone CR. */
    bool AtLineBreak() const { return Peek() == '\n' || (Peek() == '\r' && Peek(1) != '\n'); }
    bool AtLineEnd() const { return i_ >= s_.size() || Peek() == '\n' || Peek() == '\r'; }
    /* Columns count characters: the bytes of a UTF-8 sequence are one
    ** column, a byte that is not UTF-8 is one of its own. */
    void Adv() {
        if (i_ >= s_.size()) return;
        if (AtLineBreak()) {
            ++line_;
            col_ = 1;
            more_ = 0;
        } else if (more_ > 0) {
            --more_;
        } else {
            if (static_cast<unsigned char>(Peek()) >= 0x80) {
                const size_t len = Utf8SequenceLength(s_, i_);
                more_ = len > 1 ? len - 1 : 0;
            }
            ++col_;
            if (Peek() != '\r' && Peek() != ' ' && Peek() != '\t') {
                lastLine_ = line_;
                lastCol_ = col_;
            }
        }
        ++i_;
    }
    void Error(Pos p, const std::string& m) { diags_->Add({file_, p.line, p.column, m}); }
    static void Keep(Token* t, uint8_t b, Pos at) {
        if ((b < 0x20 || b > 0x7E) && t->badByte < 0) {
            t->badByte = b;
            t->badPos = at;
        }
        t->bytes.push_back(b);
    }
    static int HexVal(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    Token Next() {
        for (;;) {
            char c = Peek();
            if (c == '#') {
                while (!AtLineEnd()) Adv();
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                Adv();
            } else {
                break;
            }
        }
        Token t;
        t.pos = {line_, col_};
        if (i_ >= s_.size()) {
            t.pos = {lastLine_, lastCol_}; /* the end of the last line with text */
            return t;
        }
        char c = Peek();
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '-' && std::isdigit(static_cast<unsigned char>(Peek(1))))) {
            return Number(t);
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            t.type = T_NAME;
            while (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_') {
                t.text += Peek();
                Adv();
            }
            return t;
        }
        if (c == '"') return String(t);
        if (c == '<') return Hex(t);
        for (const char* pair : {"..", "->"}) {
            if (c == pair[0] && Peek(1) == pair[1]) {
                Adv();
                Adv();
                t.type = T_PUNCT;
                t.text = pair;
                return t;
            }
        }
        if (std::string("{}():,=@&").find(c) != std::string::npos) {
            Adv();
            t.type = T_PUNCT;
            t.text = std::string(1, c);
            return t;
        }
        /* any other character, whole: a UTF-8 sequence is one character */
        uint32_t cp = 0;
        const size_t len = Utf8SequenceLength(s_, i_, &cp);
        t.type = T_BAD;
        t.text = s_.substr(i_, len ? len : 1);
        t.codePoint = len ? static_cast<int64_t>(cp) : -1;
        for (size_t k = 0; k < t.text.size(); ++k) Adv();
        return t;
    }

    Token Number(Token t) {
        t.type = T_NUM;
        bool neg = false;
        if (Peek() == '-') {
            neg = true;
            t.text += '-';
            Adv();
        }
        uint64_t v = 0;
        bool hex = Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X');
        if (hex) {
            t.text += "0x";
            Adv();
            Adv();
            if (HexVal(Peek()) < 0) Error(t.pos, "expected hexadecimal digits after '0x'");
        }
        const bool leadingZero =
            !hex && Peek() == '0' && std::isdigit(static_cast<unsigned char>(Peek(1)));
        while (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_') {
            char d = Peek();
            int dv = hex ? HexVal(d) : (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : -1);
            if (dv < 0) {
                Error({line_, col_}, std::string("unexpected '") + d + "' in a number");
                while (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_') Adv();
                break;
            }
            t.text += d;
            uint64_t base = hex ? 16 : 10;
            if (v > (UINT64_C(1) << 40))
                t.overflow = true;
            else
                v = v * base + static_cast<uint64_t>(dv);
            Adv();
        }
        if (leadingZero) {
            /* "010" is ten to some readers and eight to others: neither is
            ** guessed */
            const size_t digits = t.text.find_first_not_of("-0");
            const std::string plain =
                (neg ? "-" : "") +
                (digits == std::string::npos ? std::string("0") : t.text.substr(digits));
            Error(t.pos, "leading zero in " + EchoText(t.text) + ": write " + EchoText(plain) +
                             " (a number without 0x is decimal; 0 starts no other base)");
        }
        t.number = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
        return t;
    }

    Token String(Token t) {
        t.type = T_STRING;
        Adv();
        for (;;) {
            if (AtLineEnd()) {
                Error(t.pos, "text not closed: expected '\"' before the end of the line");
                return t;
            }
            char c = Peek();
            if (c == '"') {
                Adv();
                return t;
            }
            if (c == '\\') {
                Pos ep{line_, col_};
                Adv();
                if (AtLineEnd()) continue; /* reported as not closed */
                char e = Peek();
                Adv();
                switch (e) {
                case '\\': Keep(&t, '\\', ep); break;
                case '"': Keep(&t, '"', ep); break;
                case 'n': Keep(&t, '\n', ep); break;
                case 't': Keep(&t, '\t', ep); break;
                case 'r': Keep(&t, '\r', ep); break;
                case 'x': {
                    int h = HexVal(Peek()), l = HexVal(Peek(1));
                    if (h < 0 || l < 0) {
                        Error(ep, "'\\x' needs two hexadecimal digits");
                    } else {
                        Adv();
                        Adv();
                        Keep(&t, static_cast<uint8_t>(h * 16 + l), ep);
                    }
                    break;
                }
                default:
                    Error(ep, "unknown escape '\\" + EchoText(std::string(1, e)) +
                                  "' (known: \\\\ \\\" \\n \\t \\r \\xHH)");
                }
                continue;
            }
            Keep(&t, static_cast<uint8_t>(c), {line_, col_});
            Adv();
        }
    }

    /* A byte string may run over lines.  A character that cannot be in one,
    ** on a later line than the '<' and with no '>' after it on its line,
    ** means that the '>' was forgotten: the string ends at the line break
    ** before that line (what was read of the line is given back, its errors
    ** withdrawn), reported once, and the line is read as tokens again. */
    Token Hex(Token t) {
        t.type = T_HEX;
        Adv();
        int half = -1;
        Pos halfPos;
        size_t breakAt = std::string::npos; /* the line break before the current line */
        int breakLine = 0, breakCol = 0;
        size_t bytesAtBreak = 0, diagsAtBreak = 0;
        for (;;) {
            if (i_ >= s_.size()) {
                Error(t.pos, "byte string not closed: expected '>'");
                return t;
            }
            char c = Peek();
            if (c == '>') {
                if (half >= 0)
                    Error({line_, col_}, "odd number of hexadecimal digits in a byte string");
                Adv();
                return t;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (half >= 0) {
                    Error({line_, col_}, "a byte is two hexadecimal digits");
                    half = -1;
                }
                if (AtLineBreak()) {
                    breakAt = i_;
                    breakLine = line_;
                    breakCol = col_;
                    bytesAtBreak = t.bytes.size();
                    diagsAtBreak = diags_->Count();
                }
                Adv();
                continue;
            }
            int v = HexVal(c);
            if (v < 0) {
                size_t end = i_;
                while (end < s_.size() && s_[end] != '\n' && s_[end] != '\r' && s_[end] != '>')
                    ++end;
                const bool closedOnThisLine = end < s_.size() && s_[end] == '>';
                if (breakAt != std::string::npos && !closedOnThisLine) {
                    diags_->Rewind(diagsAtBreak);
                    t.bytes.resize(bytesAtBreak);
                    Error(t.pos, "byte string not closed: expected '>' before the end of line " +
                                     std::to_string(breakLine));
                    i_ = breakAt;
                    line_ = breakLine;
                    col_ = breakCol;
                    more_ = 0;
                    return t;
                }
                /* one error for a run of characters that are no hex digits */
                const Pos at{line_, col_};
                const size_t from = i_;
                while (i_ < s_.size() && Peek() != '>' && Peek() != ' ' && Peek() != '\t' &&
                       Peek() != '\n' && Peek() != '\r')
                    Adv();
                Error(at, "unexpected '" + EchoText(s_.substr(from, i_ - from)) +
                              "' in a byte string: expected hexadecimal digits or '>'");
                half = -1;
                continue;
            }
            if (half < 0) {
                half = v;
                halfPos = {line_, col_};
            } else {
                Keep(&t, static_cast<uint8_t>(half * 16 + v), halfPos);
                half = -1;
            }
            Adv();
        }
    }
};

const std::set<std::string>& Keywords() {
    static const std::set<std::string> k = {
        "root", "const",   "key",   "def",    "composite", "options", "paramset", "for",
        "top",  "guarded", "guard", "switch", "case",      "default", "printer",  "locale",
        "int8", "uint8",   "int16", "uint16", "int32",     "text",    "bytes",    "computed"};
    return k;
}

/* The words that begin a declaration.  "keyname" and "param" are not
** reserved: elsewhere they may name a node. */
/* The words that start a declaration, in the order of Parser::kDeclarations. */
const std::vector<std::string>& TopWords();

bool IsTopKeyword(const Token& t) {
    if (t.type != T_NAME) return false;
    for (const std::string& w : TopWords())
        if (t.text == w) return true;
    return false;
}

/* A word that stands for a parameter number: i28, s1. */
bool LooksLikeParam(const std::string& w) {
    return w.size() >= 2 && (w[0] == 'i' || w[0] == 's') &&
           w.find_first_not_of("0123456789", 1) == std::string::npos;
}

std::string Describe(const Token& t) {
    switch (t.type) {
    case T_END: return "the end of the file";
    case T_NUM: return "number " + EchoText(t.text);
    case T_NAME: return "'" + EchoText(t.text) + "'";
    case T_STRING: return "a text";
    case T_HEX: return "a byte string";
    case T_BAD: return UnexpectedCharacter(t).substr(11); /* "character 'x' (U+...)" */
    default: return "'" + EchoText(t.text) + "'";
    }
}

struct SyntaxError {};

class Parser {
public:
    Parser(Lexer* lexer, const std::string& file, DiagnosticList* diags, Sources* sources)
        : lx_(lexer), file_(file), diags_(diags), sources_(sources) {}

    /* The declarations, by the word that starts each. */
    struct Declaration {
        const char* word;
        void (Parser::*parse)(AstDescription* d);
    };
    static const Declaration kDeclarations[10];

    void Run(AstDescription* d) {
        d_ = d;
        while (Cur().type != T_END) {
            if (!include_.empty()) Include(d);
            size_t before = diags_->Count();
            const size_t start = passed_;
            declWords_.clear();
            bool ok = TopLevel(d);
            if (!ok || diags_->Count() != before) {
                include_.clear(); /* a broken include reads nothing */
                /* skip to the next declaration; a declaration keyword that
                ** ended a broken one (a missing '}') starts the next */
                if (!ok && (passed_ == start || !IsTopKeyword(Cur()))) Adv();
                while (Cur().type != T_END && !IsTopKeyword(Cur())) Adv();
            }
            if (!ok) d->skippedWords.insert(declWords_.begin(), declWords_.end());
        }
        d->end = Cur().pos;
        if (!include_.empty()) Include(d); /* an include at the end of the text */
    }

private:
    /* The tokens are read from the lexer as the parser reaches them, so a
    ** large text is never held as tokens all at once: t_ is a window of the
    ** stream (the last few tokens passed, kept so that a reference to one
    ** stays good for a while, the current one and any looked ahead at). */
    Lexer* lx_;
    mutable std::deque<Token> t_;
    const std::string& file_;
    DiagnosticList* diags_;
    size_t i_ = 0;      /* the current token's place in t_ */
    size_t passed_ = 0; /* tokens passed since the start of the text */
    int depth_ = 0;
    AstDescription* d_ = nullptr;
    /* The names passed since the current declaration began: when it breaks,
    ** they become skippedWords, so that a name it defined is not also
    ** reported as unknown where it is used. */
    std::vector<std::string> declWords_;
    /* Words that could have gone on the declaration just read ("unit" after
    ** a keyname's description): a misspelling of one is suggested. */
    std::vector<std::string> followWords_;
    std::map<std::string, size_t> keySyms_, paramSyms_; /* name -> index in d_'s lists */
    Sources* sources_;                                  /* null: no file can be included */
    int file_index_ = 0;                                /* the file being read, in sources_ */
    std::string include_; /* the path of an include just read, to be read next */
    Pos includePos_;

    /* The file the include just read names, parsed in its place with a
    ** lexer and a window of tokens of its own. */
    void Include(AstDescription* d) {
        const std::string path = include_;
        include_.clear();
        if (!sources_) {
            Error(includePos_, "cannot read the included file '" + EchoText(path, 256) +
                                   "': no files can be included here");
            return;
        }
        const int index = sources_->Open(path, includePos_, file_index_, diags_);
        if (index < 0) return;
        const SourceFile& f = sources_->File(index);
        if (ReportBinary(*f.text, file_, f.firstLine, diags_)) {
            sources_->Close(index);
            return;
        }
        Lexer lexer(*f.text, file_, diags_, f.firstLine);
        Lexer* const outer = lx_;
        std::deque<Token> outerTokens;
        outerTokens.swap(t_);
        const size_t outerAt = i_;
        const int outerFile = file_index_;
        lx_ = &lexer;
        i_ = 0;
        file_index_ = index;
        Run(d);
        sources_->Close(index);
        lx_ = outer;
        t_.swap(outerTokens);
        i_ = outerAt;
        file_index_ = outerFile;
    }
    /* "line 3", or "parts/a.zdl:3" for a line in another file. */
    std::string Where(Pos first, Pos here) const {
        return sources_ ? sources_->Where(first, here) : "line " + std::to_string(first.line);
    }

    const Token& At(size_t k) const {
        while (t_.size() <= k && (t_.empty() || t_.back().type != T_END)) t_.push_back(lx_->Pull());
        return t_[std::min(k, t_.size() - 1)];
    }
    const Token& Cur() const { return At(i_); }
    const Token& Ahead(size_t k) const { return At(i_ + k); }
    void Adv() {
        if (Cur().type == T_END) return;
        if (Cur().type == T_NAME) declWords_.push_back(Cur().text);
        ++passed_;
        if (++i_ >= 64) {
            t_.erase(t_.begin(), t_.begin() + 32);
            i_ -= 32;
        }
    }
    bool IsP(const char* p) const { return Cur().type == T_PUNCT && Cur().text == p; }
    bool IsW(const char* w) const { return Cur().type == T_NAME && Cur().text == w; }
    void Error(Pos p, const std::string& m) { diags_->Add({file_, p.line, p.column, m}); }
    void Note(Pos p, const std::string& m) {
        Diagnostic d{file_, p.line, p.column, m};
        d.severity = DIAG_NOTE;
        diags_->Add(d);
    }
    /* candidates: the words the current word may be a misspelling of */
    [[noreturn]] void Fail(const std::string& expected,
                           const std::vector<std::string>& candidates = {}) {
        const Token& c = Cur();
        if (c.type == T_BAD)
            Error(c.pos, UnexpectedCharacter(c));
        else
            Error(c.pos, "expected " + expected + ", found " + Describe(c) +
                             (c.type == T_NAME ? Suggest(c.text, candidates) : std::string()));
        throw SyntaxError();
    }
    /* A declaration keyword where a block goes on: its '}' is missing. */
    bool AtDeclaration() const {
        if (Cur().type == T_END) return true;
        const Token& next = Ahead(1);
        return IsTopKeyword(Cur()) &&
               !(next.type == T_PUNCT && (next.text == "=" || next.text == ":"));
    }
    [[noreturn]] void Unclosed(Pos open, const std::string& what) {
        const Token& c = Cur();
        Error(c.pos, "expected '}' to close " + what + ", found " + Describe(c));
        Note(open, "the '{' of " + what + " opened here");
        throw SyntaxError();
    }
    /* A text or label: printable ASCII, no NUL. */
    void CheckText(const Token& t, const char* what) {
        if (t.badByte < 0) return;
        if (t.badByte == 0)
            Error(t.badPos, std::string("a NUL byte in ") + what +
                                " (callers would see it end there); use bytes for binary data");
        else
            Error(t.badPos, Fmt("byte 0x%02X in %s is not printable ASCII (callers receive texts "
                                "widened byte by byte to UTF-16); use bytes for other data",
                                t.badByte, what));
    }
    std::vector<std::string> SymbolNames(const std::map<std::string, size_t>& m) const {
        std::vector<std::string> v;
        for (const auto& kv : m) v.push_back(kv.first);
        return v;
    }
    void Expect(const char* p, const std::string& what) {
        if (!IsP(p)) Fail(what);
        Adv();
    }
    Token Num(const std::string& what) {
        if (Cur().type != T_NUM) Fail(what);
        Token t = Cur();
        Adv();
        return t;
    }
    int64_t Checked(const Token& t, int64_t lo, int64_t hi, const std::string& what) {
        if (t.overflow || t.number < lo || t.number > hi) {
            Error(t.pos,
                  Fmt("%s %s is out of range (%lld..%lld)", what.c_str(), EchoText(t.text).c_str(),
                      static_cast<long long>(lo), static_cast<long long>(hi)));
            return lo;
        }
        return t.number;
    }
    KeyAt Key() {
        if (Cur().type == T_NAME && !Keywords().count(Cur().text) && !IsTopKeyword(Cur())) {
            KeyAt k;
            k.pos = Cur().pos;
            k.key = KeySymbol();
            return k;
        }
        Token t = Num("a key (a number such as 0x1003 or a key name)");
        KeyAt k;
        k.pos = t.pos;
        k.key = static_cast<uint32_t>(Checked(t, 0, 0xFFFF, "key"));
        return k;
    }
    /* A key name at the current token (a T_NAME). */
    uint32_t KeySymbol() {
        const Token& c = Cur();
        auto it = keySyms_.find(c.text);
        if (it == keySyms_.end()) {
            if (!d_->skippedWords.count(c.text))
                Error(c.pos, "unknown key name '" + EchoText(c.text) + "'" +
                                 Suggest(c.text, SymbolNames(keySyms_)) +
                                 (paramSyms_.count(c.text)
                                      ? " ('" + EchoText(c.text) + "' names a parameter)"
                                      : std::string()));
            throw SyntaxError();
        }
        Adv();
        return d_->keySymbols[it->second].key;
    }

    std::string Name(const std::string& what) {
        if (Cur().type != T_NAME) Fail(what);
        if (Keywords().count(Cur().text)) {
            Error(Cur().pos, "'" + Cur().text + "' is a keyword and cannot be a name");
            throw SyntaxError();
        }
        std::string n = Cur().text;
        Adv();
        return n;
    }

    /* One declaration, chosen by its first word (kDeclarations). */
    bool TopLevel(AstDescription* d) {
        try {
            for (const Declaration& decl : kDeclarations) {
                if (IsW(decl.word)) {
                    followWords_.clear();
                    (this->*decl.parse)(d);
                    return true;
                }
            }
            std::string words;
            for (size_t i = 0; i < TopWords().size(); ++i)
                words += (i == 0 ? "" : i + 1 == TopWords().size() ? " or " : ", ") + TopWords()[i];
            std::vector<std::string> candidates = TopWords();
            candidates.insert(candidates.end(), followWords_.begin(), followWords_.end());
            Fail("a declaration (" + words + ")", candidates);
        } catch (SyntaxError&) {
            return false;
        }
    }

    /* root [NAME] [for KEY, ...] = NODE */
    void RootDecl(AstDescription* d) {
        AstRoot r;
        r.pos = Cur().pos;
        Adv();
        if (Cur().type == T_NAME && !IsW("for")) {
            const Token name = Cur();
            r.name = Name("a name");
            /* "root fro 0x1001 = ...": a misspelt 'for', not a name */
            if (!IsP("=") && !IsW("for") && !DidYouMean(name.text, {"for"}).empty()) {
                Error(name.pos, "expected a root's name, 'for' or '=', found " + Describe(name) +
                                    Suggest(name.text, {"for"}));
                throw SyntaxError();
            }
        }
        if (IsW("for")) {
            Adv();
            r.keys.push_back(Key());
            while (IsP(",")) {
                Adv();
                r.keys.push_back(Key());
            }
        }
        if (!IsP("=")) Fail("'=' and the root's node (or 'for' and its keys)", {"for"});
        Adv();
        r.node = Node();
        d->roots.push_back(std::move(r));
    }

    /* const KEY [:] VALUE: a root that is one leaf of its own key */
    void ConstDecl(AstDescription* d) {
        AstRoot r;
        r.pos = Cur().pos;
        Adv();
        KeyAt k = Key();
        r.keys.push_back(k);
        if (IsP(":")) Adv();
        r.node.reset(new AstNode);
        r.node->pos = k.pos;
        r.node->key = k.key;
        LeafValue(r.node.get());
        d->roots.push_back(std::move(r));
    }

    /* key KEY, ... = @NAME | top */
    void KeyDecl(AstDescription* d) {
        Adv();
        std::vector<KeyAt> keys{Key()};
        while (IsP(",")) {
            Adv();
            keys.push_back(Key());
        }
        Expect("=", "'=' and '@name' or 'top'");
        AstKeyEntry e;
        if (IsW("top")) {
            e.top = true;
            Adv();
        } else {
            e.namePos = Cur().pos;
            if (!IsP("@")) Fail("'@name' or 'top'", {"top"});
            Adv();
            e.name = Name("a name after '@'");
        }
        for (const KeyAt& k : keys) {
            e.key = k;
            d->keys.push_back(e);
        }
    }

    /* def NAME = NODE */
    void DefDecl(AstDescription* d) {
        AstDef def;
        Adv();
        def.pos = Cur().pos;
        def.name = Name("the name to define");
        Expect("=", "'=' and a node");
        def.node = Node();
        d->defs.push_back(std::move(def));
    }

    /* composite KEY = @NAME | top, ... */
    void CompositeDecl(AstDescription* d) {
        Adv();
        AstComposite comp;
        comp.key = Key();
        Expect("=", "'=' and the parts ('@name, @name, ...')");
        for (;;) {
            Pos p = Cur().pos;
            if (IsW("top")) {
                Adv();
                comp.parts.push_back({"", p}); /* node 0 */
            } else {
                if (!IsP("@")) Fail("a part '@name' or 'top'", {"top"});
                Adv();
                comp.parts.push_back({Name("a name after '@'"), p});
            }
            if (!IsP(",")) break;
            Adv();
        }
        d->composites.push_back(comp);
    }

    /* options CATEGORY { ID: VALUE, ... } */
    void OptionsDecl(AstDescription* d) {
        AstOptions o;
        o.pos = Cur().pos;
        Adv();
        o.categoryPos = Cur().pos;
        o.category =
            static_cast<uint32_t>(Checked(Num("a category number"), 0, 0xFFFF, "category"));
        const Pos open = Cur().pos;
        Expect("{", "'{' and the items ('ID: VALUE, ...')");
        while (!IsP("}")) {
            if (AtDeclaration()) Unclosed(open, "the option category");
            o.itemPos.push_back(Cur().pos);
            uint32_t id =
                static_cast<uint32_t>(Checked(Num("an item id or '}'"), 0, 0xFFFF, "item id"));
            Expect(":", "':' and the item's value");
            uint32_t v = static_cast<uint32_t>(
                Checked(Num("the item's value"), 0, 0xFFFFFFFFLL, "item value"));
            o.items.push_back({id, v});
            if (IsP(",")) Adv();
        }
        Adv();
        d->options.push_back(o);
    }

    /* A symbol's name: a name that is no keyword and no parameter number. */
    std::string SymbolName(const char* what) {
        const Pos p = Cur().pos;
        std::string n = Name(std::string("the ") + what + "'s name");
        if (LooksLikeParam(n)) {
            Error(p, "'" + EchoText(n) + "' reads as a parameter number and cannot be a " + what +
                         "'s name");
            throw SyntaxError();
        }
        if (keySyms_.count(n) || paramSyms_.count(n)) {
            const bool isKey = keySyms_.count(n) != 0;
            const Pos first =
                isKey ? d_->keySymbols[keySyms_[n]].pos : d_->paramSymbols[paramSyms_[n]].pos;
            Error(p, "'" + EchoText(n) + "' already names a " + (isKey ? "key" : "parameter") +
                         " (" + Where(first, p) + ")");
            throw SyntaxError();
        }
        return n;
    }

    /* An optional description: a text on the declaration's line. */
    std::string SymbolText(const char* what) {
        if (Cur().type != T_STRING) return std::string();
        CheckText(Cur(), what);
        std::string s(Cur().bytes.begin(), Cur().bytes.end());
        Adv();
        return s;
    }

    /* "keyname NAME = KEY "description" unit "unit"" */
    void KeyNameDecl(AstDescription* d) {
        Adv();
        AstKeySymbol k;
        k.pos = Cur().pos;
        k.name = SymbolName("key");
        Expect("=", "'=' and the key it names");
        const Token kt = Num("the key it names (a number such as 0x1003)");
        k.key = static_cast<uint32_t>(Checked(kt, 0, 0xFFFF, "key"));
        for (const AstKeySymbol& other : d->keySymbols) {
            if (other.key == k.key) {
                Error(kt.pos, Fmt("key 0x%04X is already named '%s' (%s)", k.key,
                                  EchoText(other.name).c_str(), Where(other.pos, kt.pos).c_str()));
                throw SyntaxError();
            }
        }
        k.description = SymbolText("a key's description");
        if (IsW("unit")) {
            Adv();
            if (Cur().type != T_STRING) Fail("the unit in double quotes (\"1/100 mm\")");
            k.unit = SymbolText("a unit");
        } else {
            followWords_ = {"unit"};
        }
        keySyms_[k.name] = d->keySymbols.size();
        d->keySymbols.push_back(k);
    }

    /* "param NAME = iN|sN "description"" */
    void ParamDecl(AstDescription* d) {
        Adv();
        AstParamSymbol p;
        p.pos = Cur().pos;
        p.name = SymbolName("parameter");
        Expect("=", "'=' and the parameter it names ('i28' or 's1')");
        const Token& c = Cur();
        if (c.type != T_NAME || !LooksLikeParam(c.text)) Fail("a parameter ('i28' or 's1')");
        p.isString = c.text[0] == 's';
        p.index = Param(c.text[0], "a parameter ('i28' or 's1')");
        for (const AstParamSymbol& other : d->paramSymbols) {
            if (other.isString == p.isString && other.index == p.index) {
                Error(c.pos,
                      Fmt("parameter %c%u is already named '%s' (%s)", p.isString ? 's' : 'i',
                          p.index, EchoText(other.name).c_str(), Where(other.pos, c.pos).c_str()));
                throw SyntaxError();
            }
        }
        p.description = SymbolText("a parameter's description");
        paramSyms_[p.name] = d->paramSymbols.size();
        d->paramSymbols.push_back(p);
    }

    /* include "PATH": the file is read once this declaration is over (Run). */
    void IncludeDecl(AstDescription*) {
        Adv();
        if (Cur().type != T_STRING) Fail("the included file's path in double quotes");
        const Token& t = Cur();
        const std::string path(t.bytes.begin(), t.bytes.end());
        if (path.empty()) {
            Error(t.pos, "an include needs a file's path");
            throw SyntaxError();
        }
        if (path.find('\0') != std::string::npos) {
            Error(t.pos, "a NUL byte in an included file's path");
            throw SyntaxError();
        }
        include_ = path;
        includePos_ = t.pos;
        Adv();
    }

    /* "paramset selector (P4, P9, P5, P8, P6) -> (A, B, C, D)" or
    ** "paramset a|b|c|d <bytes>", from the word "paramset" on. */
    void ParamSet(AstDescription* d) {
        Adv();
        if (IsW("selector")) {
            AstSelector s;
            s.pos = Cur().pos;
            Adv();
            Expect("(", "'(' and the five parameter values (P4, P9, P5, P8, P6)");
            for (int k = 0; k < 5; ++k) {
                if (k) Expect(",", "',' (five parameter values)");
                s.fields[k] = Checked(Num("a parameter value"), -32768, 32767, "selector value");
            }
            Expect(")", "')' after five parameter values");
            Expect("->", "'->' and the four record numbers (A, B, C, D)");
            Expect("(", "'(' and the four record numbers");
            for (int k = 5; k < 9; ++k) {
                if (k > 5) Expect(",", "',' (four record numbers)");
                s.fields[k] = Checked(Num("a record number"), 0, 65535, "record number");
            }
            Expect(")", "')' after four record numbers");
            d->selectors.push_back(s);
        } else {
            static const char* parts[4] = {"a", "b", "c", "d"};
            static const size_t sizes[4] = {PARAMETER_SET_PART_A_SIZE, PARAMETER_SET_PART_B_SIZE,
                                            PARAMETER_SET_PART_C_SIZE, PARAMETER_SET_PART_D_SIZE};
            int which = -1;
            for (int k = 0; k < 4; ++k)
                if (IsW(parts[k])) which = k;
            if (which < 0) Fail("'selector', 'a', 'b', 'c' or 'd'", {"selector"});
            Pos p = Cur().pos;
            Adv();
            std::vector<uint8_t> bytes;
            if (Cur().type != T_HEX && Cur().type != T_STRING) Fail("the record's bytes ('<...>')");
            ByteGroups(&bytes);
            if (bytes.size() != sizes[which]) {
                Error(p, "a part " + std::string(1, static_cast<char>('A' + which)) +
                             " record has " + std::to_string(sizes[which]) +
                             " bytes; this one has " + std::to_string(bytes.size()));
            }
            d->parts[which].push_back({p, bytes});
        }
    }

    /* Byte strings and texts glued together; text: the value is a text. */
    void ByteGroups(std::vector<uint8_t>* out, bool text = false) {
        bool reported = false;
        while (Cur().type == T_HEX || Cur().type == T_STRING) {
            if (text && !reported && Cur().badByte >= 0) {
                CheckText(Cur(), "a text");
                reported = true;
            }
            out->insert(out->end(), Cur().bytes.begin(), Cur().bytes.end());
            Adv();
        }
    }

    struct DepthGuard {
        Parser* p;
        explicit DepthGuard(Parser* parser) : p(parser) {
            if (++p->depth_ > kMaxNesting) {
                p->Error(p->Cur().pos,
                         "nesting deeper than " + std::to_string(kMaxNesting) + " levels");
                --p->depth_;
                throw SyntaxError();
            }
        }
        ~DepthGuard() { --p->depth_; }
    };

    /* A switch's cases are counted as they are read, so that a switch past
    ** the limit is reported at once, not after the rest of a large file. */
    void TooManyCases(uint32_t count, Pos at) {
        if (count <= 0xFFFF) return;
        Error(at, "a switch holds at most 65535 cases (this is case 65536)");
        throw SyntaxError();
    }

    /* A leaf's value after "KEY:". */
    void LeafValue(AstNode* n) {
        n->kind = AstKind::Leaf;
        uint32_t kind = 0;
        if (Cur().type == T_NAME) {
            kind = LeafKindFromName(Cur().text);
            if (kind == 0)
                Fail("a value or a kind (int8 uint8 int16 uint16 int32 text bytes computed)",
                     {"int8", "uint8", "int16", "uint16", "int32", "text", "bytes", "computed"});
            Adv();
        }
        n->leafKind = kind;
        if (kind == NODE_COMPUTED) {
            n->numbers.push_back(Checked(Num("the computed kind (1 to 5)"), 1, 5, "computed kind"));
            return;
        }
        if (kind == NODE_TEXT || kind == NODE_BYTES ||
            (kind == 0 && (Cur().type == T_STRING || Cur().type == T_HEX))) {
            if (Cur().type != T_STRING && Cur().type != T_HEX)
                Fail(kind == NODE_TEXT ? "a text in double quotes" : "bytes ('<1B 40>' or a text)");
            if (kind == 0) n->leafKind = Cur().type == T_STRING ? NODE_TEXT : NODE_BYTES;
            ByteGroups(&n->bytes, n->leafKind == NODE_TEXT);
            return;
        }
        /* numbers: "1, 2, 3" or "(1, 2, 3)" or "()" */
        if (IsP("(")) {
            Adv();
            if (!IsP(")")) NumberList(n);
            Expect(")", "',' or ')' in a number list");
        } else {
            NumberList(n);
        }
    }

    void NumberList(AstNode* n) {
        for (;;) {
            Token t = Num("a number");
            n->numberPos.push_back(t.pos);
            n->numberText.push_back(t.text);
            n->numbers.push_back(t.overflow ? (INT64_C(1) << 40) : t.number);
            /* a number that starts no entry of its own ("KEY:") goes on the
            ** list: only its ',' is missing */
            const Token& after = Ahead(1);
            if (Cur().type == T_NUM &&
                !(after.type == T_PUNCT && (after.text == ":" || after.text == ".."))) {
                Error(Cur().pos, "missing ',' between the values " + EchoText(t.text) + " and " +
                                     EchoText(Cur().text));
                throw SyntaxError();
            }
            if (!IsP(",")) break;
            Adv();
        }
    }

    std::vector<AstPtr> Block(const char* what) {
        const Pos open = Cur().pos;
        Expect("{", std::string("'{' to open ") + what);
        std::vector<AstPtr> out;
        while (!IsP("}")) {
            /* the next case of a switch around: this block's '}' is missing */
            if (AtDeclaration() || IsW("case") || IsW("default")) Unclosed(open, what);
            out.push_back(Node());
        }
        Adv();
        return out;
    }

    /* A parameter: "i28" ('i') or "s1" ('s'), or a parameter's name. */
    uint32_t Param(char letter, const std::string& what,
                   const std::vector<std::string>& alternatives = {}) {
        const Token& c = Cur();
        auto sym = c.type == T_NAME ? paramSyms_.find(c.text) : paramSyms_.end();
        if (sym != paramSyms_.end()) {
            const AstParamSymbol& ps = d_->paramSymbols[sym->second];
            if (ps.isString != (letter == 's'))
                Fail(what + " ('" + EchoText(c.text) + "' names " +
                     (ps.isString ? "string parameter s" : "integer parameter i") +
                     std::to_string(ps.index) + ")");
            Adv();
            return ps.index;
        }
        if (c.type != T_NAME || c.text.size() < 2 || c.text[0] != letter ||
            c.text.find_first_not_of("0123456789", 1) != std::string::npos) {
            if (c.type == T_NAME && !LooksLikeParam(c.text) && d_->skippedWords.count(c.text))
                throw SyntaxError(); /* a name from a broken declaration: said already */
            std::vector<std::string> candidates = alternatives;
            for (const auto& kv : paramSyms_) candidates.push_back(kv.first);
            Fail(what, candidates);
        }
        long long v = c.text.size() > 7 ? 1 << 20 : std::stoll(c.text.substr(1));
        if (v > 0xFFFF)
            Error(c.pos,
                  "parameter number " + EchoText(c.text.substr(1)) + " is out of range (0..65535)");
        Adv();
        return static_cast<uint32_t>(v & 0xFFFF);
    }

    AstPtr Node() {
        DepthGuard guard(this);
        AstPtr n(new AstNode);
        const Token& c = Cur();
        n->pos = c.pos;
        if (c.type == T_NUM) {
            Token k = c;
            Adv();
            n->key = static_cast<uint32_t>(Checked(k, 0, 0xFFFF, "key"));
            Expect(":", "':' after the leaf's key");
            LeafValue(n.get());
        } else if (IsP("{")) {
            n->kind = AstKind::Sequence;
            n->children = Block("a sequence");
        } else if (IsP("@")) {
            Adv();
            n->kind = AstKind::Ref;
            n->ref = Name("a name after '@'");
        } else if (IsW("guarded")) {
            Adv();
            n->kind = AstKind::GuardedList;
            n->tag = Param('i', "an integer parameter ('i28') after 'guarded'");
            n->children = Block("a guarded list");
        } else if (IsW("guard")) {
            Adv();
            n->kind = AstKind::Guard;
            n->tag =
                static_cast<uint32_t>(Checked(Num("the guard's value"), 0, 65535, "guard value"));
            n->children = Block("a guard");
        } else if (IsW("switch")) {
            Adv();
            Switch(n.get());
        } else if (c.type == T_NAME && Ahead(1).type == T_PUNCT && Ahead(1).text == ":" &&
                   !Keywords().count(c.text)) {
            n->key = KeySymbol(); /* "paper_size: 21000, 29700" */
            Adv();
            LeafValue(n.get());
        } else if (c.type == T_NAME && Ahead(1).type == T_PUNCT && Ahead(1).text == "=") {
            Pos np = c.pos;
            std::string name = Name("a name");
            Adv();
            n = Node();
            if (!n->name.empty()) {
                Error(np, "a node can have only one name ('" + EchoText(name) + "' and '" +
                              EchoText(n->name) + "')");
            } else if (n->kind == AstKind::Ref) {
                Error(np, "'" + EchoText(name) + " = @" + EchoText(n->ref) +
                              "' names a reference; use '@" + EchoText(n->ref) + "' directly");
            }
            n->name = name;
            n->namePos = np;
        } else {
            std::vector<std::string> candidates = {"guarded", "guard", "switch"};
            for (const auto& kv : keySyms_) candidates.push_back(kv.first);
            Fail("a node (a leaf 'KEY: value', '{', 'guarded', 'guard', 'switch', '@name' or "
                 "'name = node')",
                 candidates);
        }
        return n;
    }

    /* switch SELECTOR { case ...: NODE ... default: NODE } */
    void Switch(AstNode* n) {
        n->kind = AstKind::Switch;
        SwitchSelector(n);
        const Pos open = Cur().pos;
        Expect("{", "'{' to open the switch's cases");
        uint32_t caseNodes = 0; /* one per item and per default: at most 65535 */
        Pos firstDefault{0, 0};
        while (!IsP("}")) {
            if (AtDeclaration()) Unclosed(open, "a switch");
            AstCase cs;
            cs.pos = Cur().pos;
            if (IsW("default")) {
                if (firstDefault.line > 0) {
                    /* reported, read and left out, so nothing else follows from it */
                    Error(cs.pos, "a switch has only one 'default'");
                    Note(firstDefault, "the first 'default' is here");
                    Adv();
                    Expect(":", "':' and the case's node");
                    Node();
                    continue;
                }
                firstDefault = cs.pos;
                cs.isDefault = true;
                TooManyCases(++caseNodes, cs.pos);
                Adv();
            } else if (IsW("case")) {
                Adv();
                for (;;) {
                    cs.items.push_back(CaseItemOf());
                    TooManyCases(++caseNodes, cs.items.back().pos);
                    if (!IsP(",")) break;
                    Adv();
                }
            } else {
                Fail("'case', 'default' or '}'", {"case", "default"});
            }
            Expect(":", "':' and the case's node");
            cs.target = Node();
            n->cases.push_back(std::move(cs));
        }
        Adv();
    }

    /* What a switch chooses by: printer VALUE-NAME, locale SELECTOR, a
    ** string parameter, or an integer parameter with an optional '& MASK'. */
    void SwitchSelector(AstNode* n) {
        const Token& c = Cur();
        if (IsW("printer")) {
            Adv();
            n->switchKind = NODE_PRINTER_DATA_SWITCH;
            n->tag = static_cast<uint32_t>(
                Checked(Num("the value-name number"), 0, 65535, "value-name number"));
        } else if (IsW("locale")) {
            Adv();
            n->switchKind = NODE_LOCALE_SWITCH;
            n->tag = static_cast<uint32_t>(
                Checked(Num("the locale selector (0x500F)"), 0, 65535, "locale selector"));
        } else if (c.type == T_NAME &&
                   (paramSyms_.count(c.text) ? d_->paramSymbols[paramSyms_[c.text]].isString
                                             : !c.text.empty() && c.text[0] == 's')) {
            n->switchKind = NODE_STRING_SWITCH;
            n->tag = Param('s', "a parameter ('i4', 's1'), 'printer' or 'locale'",
                           {"printer", "locale"});
        } else {
            n->switchKind = NODE_SWITCH;
            n->tag = Param('i', "a parameter ('i4', 's1'), 'printer' or 'locale'",
                           {"printer", "locale"});
            if (IsP("&")) {
                Adv();
                n->switchKind = NODE_MASK_SWITCH;
                n->mask =
                    static_cast<uint32_t>(Checked(Num("the mask"), INT32_MIN, UINT32_MAX, "mask"));
            }
        }
    }

    /* One item of a case: a label "...", a value, or a range LOW..HIGH. */
    CaseItem CaseItemOf() {
        CaseItem it;
        it.pos = Cur().pos;
        if (Cur().type == T_STRING) {
            CheckText(Cur(), "a label");
            it.type = CaseItem::Label;
            it.label.assign(Cur().bytes.begin(), Cur().bytes.end());
            Adv();
            return it;
        }
        Token lo = Num("a case value, a range 'LOW..HIGH' or a label \"...\"");
        it.value = lo.overflow ? (INT64_C(1) << 40) : lo.number;
        it.text = lo.text;
        if (IsP("..")) {
            Adv();
            Token hi = Num("the high bound of the range");
            it.type = CaseItem::Range;
            it.high = hi.overflow ? (INT64_C(1) << 40) : hi.number;
            it.highText = hi.text;
        }
        return it;
    }
};

const Parser::Declaration Parser::kDeclarations[10] = {{"root", &Parser::RootDecl},
                                                       {"const", &Parser::ConstDecl},
                                                       {"key", &Parser::KeyDecl},
                                                       {"def", &Parser::DefDecl},
                                                       {"composite", &Parser::CompositeDecl},
                                                       {"options", &Parser::OptionsDecl},
                                                       {"paramset", &Parser::ParamSet},
                                                       {"keyname", &Parser::KeyNameDecl},
                                                       {"param", &Parser::ParamDecl},
                                                       {"include", &Parser::IncludeDecl}};

const std::vector<std::string>& TopWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        for (const Parser::Declaration& decl : Parser::kDeclarations) w.push_back(decl.word);
        return w;
    }();
    return words;
}

} // namespace

uint32_t NarrowestKind(const std::vector<int64_t>& numbers) {
    static const uint32_t order[5] = {NODE_INT8, NODE_UINT8, NODE_INT16, NODE_UINT16, NODE_INT32};
    for (uint32_t k : order) {
        bool all = true;
        for (int64_t v : numbers) all = all && FitsKind(k, v);
        if (all) return k;
    }
    return 0;
}

bool FitsKind(uint32_t kind, int64_t v) {
    switch (kind) {
    case NODE_INT8: return v >= -128 && v <= 127;
    case NODE_UINT8: return v >= 0 && v <= 255;
    case NODE_INT16: return v >= -32768 && v <= 32767;
    case NODE_UINT16: return v >= 0 && v <= 65535;
    case NODE_INT32: return v >= INT32_MIN && v <= INT32_MAX;
    default: return false;
    }
}

const char* LeafKindName(uint32_t kind) {
    return IsLeafKind(kind) ? NodeKindSpelling(kind) : nullptr;
}

uint32_t LeafKindFromName(const std::string& name) {
    for (uint32_t k = 1; k <= NODE_KIND_LAST; ++k) {
        const char* n = LeafKindName(k);
        if (n && name == n) return k;
    }
    return 0;
}

namespace {

/* Where the text looks binary, not like a description: the first NUL byte
** of its first block, or (when more than a quarter of the block's bytes are
** control bytes or not UTF-8) the first such byte.  npos: it looks like text. */
size_t BinaryAt(const std::string& text) {
    const size_t block = std::min<size_t>(text.size(), 4096);
    size_t odd = 0, firstOdd = std::string::npos;
    for (size_t i = 0; i < block;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0) return i;
        const size_t len = Utf8SequenceLength(text, i);
        const bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
        if (len == 0 || control || c == 0x7F) {
            if (firstOdd == std::string::npos) firstOdd = i;
            ++odd;
            ++i;
        } else {
            i += len;
        }
    }
    return odd * 4 > block ? firstOdd : std::string::npos;
}

/* The line and column (in characters) of byte offset at. */
Pos PositionOf(const std::string& text, size_t at) {
    Pos p{1, 1};
    for (size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; i < at;) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++p.line;
            p.column = 1;
            ++i;
        } else {
            ++p.column;
            i += std::max<size_t>(1, Utf8SequenceLength(text, i));
        }
    }
    return p;
}

/* A binary file would give an error for nearly every byte: one says it
** all.  True when the text (whose first line is numbered firstLine) is one. */
bool ReportBinary(const std::string& text, const std::string& fileName, int firstLine,
                  DiagnosticList* diags) {
    const size_t binary = BinaryAt(text);
    if (binary == std::string::npos) return false;
    const Pos p = PositionOf(text, binary);
    diags->Add({fileName, firstLine - 1 + p.line, p.column,
                text[binary] == 0 ? "this looks like a binary file, not a description: a NUL byte"
                                  : "this looks like a binary file, not a description: most of its "
                                    "first bytes are control bytes or not UTF-8"});
    return true;
}

} // namespace

bool Parse(const std::string& text, const std::string& fileName, AstDescription* out,
           DiagnosticList* diags, Sources* sources) {
    const size_t before = diags->Count();
    if (ReportBinary(text, fileName, 1, diags)) return false;
    Lexer lx(text, fileName, diags);
    out->sources = sources;
    Parser p(&lx, fileName, diags, sources);
    p.Run(out);
    return diags->Count() == before;
}

} // namespace dsl

std::string NodeKindName(uint32_t kind) {
    const char* spelling = NodeKindSpelling(kind);
    return spelling ? std::string(spelling) : "kind " + std::to_string(kind);
}

std::string Fmt(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string s;
    if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
        s = buf;
    } else if (n > 0) {
        s.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&s[0], s.size(), fmt, again);
        s.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return s;
}

} // namespace zel
