/*
** parser.h - the recursive-descent parser of the description language:
** its core (parse.cpp), its declarations (parse_declarations.cpp) and its
** nodes and values (parse_nodes.cpp).
*/
#ifndef ZELDB_TOOLS_DSL_PARSER_H
#define ZELDB_TOOLS_DSL_PARSER_H

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/dsl/ast.h"
#include "tools/dsl/lexer.h"

namespace zel {
namespace dsl {

/* Thrown where a declaration cannot go on: it is reported already, and
** the parser skips to the next declaration. */
struct SyntaxError {};

const int kMaxNesting = 200;

/* The reserved words; the words that start a declaration, in the order of
** Parser::kDeclarations ("keyname" and "param" are not reserved: elsewhere
** they may name a node). */
const std::set<std::string>& Keywords();
const std::vector<std::string>& TopWords();
bool IsTopKeyword(const Token& t);
/* A word that stands for a parameter number: i28, s1. */
bool LooksLikeParam(const std::string& w);
/* A token as a message names it: "number 0x10", "'root'", "a text". */
std::string Describe(const Token& t);

/* A binary file would give an error for nearly every byte: one says it
** all.  True when the text (whose first line is numbered firstLine) is one. */
bool ReportBinary(const std::string& text, const std::string& fileName, int firstLine,
                  DiagnosticList* diags);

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

    void Run(AstDescription* d);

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
    void Include(AstDescription* d);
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
    void Adv();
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
                           const std::vector<std::string>& candidates = {});
    /* A declaration keyword where a block goes on: its '}' is missing. */
    bool AtDeclaration() const;
    [[noreturn]] void Unclosed(Pos open, const std::string& what);
    /* A text or label: printable ASCII, no NUL. */
    void CheckText(const Token& t, const char* what);
    std::vector<std::string> SymbolNames(const std::map<std::string, size_t>& m) const {
        std::vector<std::string> v;
        for (const auto& kv : m) v.push_back(kv.first);
        return v;
    }
    void Expect(const char* p, const std::string& what);
    Token Num(const std::string& what);
    int64_t Checked(const Token& t, int64_t lo, int64_t hi, const std::string& what);
    KeyAt Key();
    /* A key name at the current token (a T_NAME). */
    uint32_t KeySymbol();

    std::string Name(const std::string& what);

    /* One declaration, chosen by its first word (kDeclarations). */
    bool TopLevel(AstDescription* d);

    /* root [NAME] [for KEY, ...] = NODE */
    void RootDecl(AstDescription* d);

    /* const KEY [:] VALUE: a root that is one leaf of its own key */
    void ConstDecl(AstDescription* d);

    /* key KEY, ... = @NAME | top */
    void KeyDecl(AstDescription* d);

    /* def NAME = NODE */
    void DefDecl(AstDescription* d);

    /* composite KEY = @NAME | top, ... */
    void CompositeDecl(AstDescription* d);

    /* options CATEGORY { ID: VALUE, ... } */
    void OptionsDecl(AstDescription* d);

    /* A symbol's name: a name that is no keyword and no parameter number. */
    std::string SymbolName(const char* what);

    /* An optional description: a text on the declaration's line. */
    std::string SymbolText(const char* what);

    /* "keyname NAME = KEY "description" unit "unit"" */
    void KeyNameDecl(AstDescription* d);

    /* "param NAME = iN|sN "description"" */
    void ParamDecl(AstDescription* d);

    /* include "PATH": the file is read once this declaration is over (Run). */
    void IncludeDecl(AstDescription*);

    /* "paramset selector (P4, P9, P5, P8, P6) -> (A, B, C, D)" or
    ** "paramset a|b|c|d <bytes>", from the word "paramset" on. */
    void ParamSet(AstDescription* d);

    /* Byte strings and texts glued together; text: the value is a text;
    ** value: the bytes are a leaf's, held in at most 65535 bytes (a text's
    ** NUL counted). */
    void ByteGroups(std::vector<uint8_t>* out, bool text = false, bool value = false);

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
    void TooManyCases(uint32_t count, Pos at);

    /* The other counts that the image holds in 16 bits (the nodes of a
    ** block, the numbers or bytes of a value, the roots) are checked as
    ** they grow, too: with `held` items read, the next one at `at` would be
    ** one too many.  An input that must fail fails before its tree has cost
    ** much more than its text. */
    void PastLimit(size_t held, Pos at, const char* what, const char* items);

    /* A leaf's value after "KEY:". */
    void LeafValue(AstNode* n);

    void NumberList(AstNode* n);

    std::vector<AstPtr> Block(const char* what);

    /* A parameter: "i28" ('i') or "s1" ('s'), or a parameter's name. */
    uint32_t Param(char letter, const std::string& what,
                   const std::vector<std::string>& alternatives = {});

    AstPtr Node();

    /* switch SELECTOR { case ...: NODE ... default: NODE } */
    void Switch(AstNode* n);

    /* What a switch chooses by: printer VALUE-NAME, locale SELECTOR, a
    ** string parameter, or an integer parameter with an optional '& MASK'. */
    void SwitchSelector(AstNode* n);

    /* One item of a case: a label "...", a value, or a range LOW..HIGH. */
    CaseItem CaseItemOf();
};

} // namespace dsl
} // namespace zel

#endif
