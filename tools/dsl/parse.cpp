/*
** parse.cpp - the parser of the description language: declarations read
** one after another from a window of tokens, errors and recovery,
** includes, and the check for a binary text.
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
** Sources gave its range.  Texts and labels hold printable ASCII only:
** callers receive them widened byte by byte.  Whatever of the text a
** message quotes goes through EchoText.  A text that looks binary gets one
** diagnostic, not one per byte.
*/
#include <algorithm>

#include "tools/common/echo.h"
#include "tools/dsl/parser.h"

namespace zel {
namespace dsl {

const std::set<std::string>& Keywords() {
    static const std::set<std::string> k = {
        "root", "const",   "key",   "def",    "composite", "options", "paramset", "for",
        "top",  "guarded", "guard", "switch", "case",      "default", "printer",  "locale",
        "int8", "uint8",   "int16", "uint16", "int32",     "text",    "bytes",    "computed"};
    return k;
}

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

void Parser::Run(AstDescription* d) {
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

/* The file the include just read names, parsed in its place with a
** lexer and a window of tokens of its own. */
void Parser::Include(AstDescription* d) {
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

void Parser::Adv() {
    if (Cur().type == T_END) return;
    if (Cur().type == T_NAME) declWords_.push_back(Cur().text);
    ++passed_;
    if (++i_ >= 64) {
        t_.erase(t_.begin(), t_.begin() + 32);
        i_ -= 32;
    }
}

/* candidates: the words the current word may be a misspelling of */
void Parser::Fail(const std::string& expected, const std::vector<std::string>& candidates) {
    const Token& c = Cur();
    if (c.type == T_BAD)
        Error(c.pos, UnexpectedCharacter(c));
    else
        Error(c.pos, "expected " + expected + ", found " + Describe(c) +
                         (c.type == T_NAME ? Suggest(c.text, candidates) : std::string()));
    throw SyntaxError();
}

/* A declaration keyword where a block goes on: its '}' is missing. */
bool Parser::AtDeclaration() const {
    if (Cur().type == T_END) return true;
    const Token& next = Ahead(1);
    return IsTopKeyword(Cur()) && !(next.type == T_PUNCT && (next.text == "=" || next.text == ":"));
}

void Parser::Unclosed(Pos open, const std::string& what) {
    const Token& c = Cur();
    Error(c.pos, "expected '}' to close " + what + ", found " + Describe(c));
    Note(open, "the '{' of " + what + " opened here");
    throw SyntaxError();
}

/* A text or label: printable ASCII, no NUL. */
void Parser::CheckText(const Token& t, const char* what) {
    if (t.badByte < 0) return;
    if (t.badByte == 0)
        Error(t.badPos, std::string("a NUL byte in ") + what +
                            " (callers would see it end there); use bytes for binary data");
    else
        Error(t.badPos, Fmt("byte 0x%02X in %s is not printable ASCII (callers receive texts "
                            "widened byte by byte to UTF-16); use bytes for other data",
                            t.badByte, what));
}

void Parser::Expect(const char* p, const std::string& what) {
    if (!IsP(p)) Fail(what);
    Adv();
}

Token Parser::Num(const std::string& what) {
    if (Cur().type != T_NUM) Fail(what);
    Token t = Cur();
    Adv();
    return t;
}

int64_t Parser::Checked(const Token& t, int64_t lo, int64_t hi, const std::string& what) {
    if (t.overflow || t.number < lo || t.number > hi) {
        Error(t.pos,
              Fmt("%s %s is out of range (%lld..%lld)", what.c_str(), EchoText(t.text).c_str(),
                  static_cast<long long>(lo), static_cast<long long>(hi)));
        return lo;
    }
    return t.number;
}

KeyAt Parser::Key() {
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
uint32_t Parser::KeySymbol() {
    const Token& c = Cur();
    auto it = keySyms_.find(c.text);
    if (it == keySyms_.end()) {
        if (!d_->skippedWords.count(c.text))
            Error(c.pos,
                  "unknown key name '" + EchoText(c.text) + "'" +
                      Suggest(c.text, SymbolNames(keySyms_)) +
                      (paramSyms_.count(c.text) ? " ('" + EchoText(c.text) + "' names a parameter)"
                                                : std::string()));
        throw SyntaxError();
    }
    Adv();
    return d_->keySymbols[it->second].key;
}

std::string Parser::Name(const std::string& what) {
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
bool Parser::TopLevel(AstDescription* d) {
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

} // namespace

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
} // namespace zel
