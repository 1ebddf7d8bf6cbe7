/*
** lexer.h - the tokens of the description language and the lexer that
** reads them from a text, one at a time as the parser asks (lexer.cpp).
** Lines end at LF, CR LF or a lone CR; columns count characters (a UTF-8
** sequence is one, a byte that is not UTF-8 is one).
*/
#ifndef ZELDB_TOOLS_DSL_LEXER_H
#define ZELDB_TOOLS_DSL_LEXER_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dsl/ast.h"

namespace zel {
namespace dsl {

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

/* "unexpected character 'x'" for a character no token starts with: a
** non-ASCII one named by its code point, a byte that is not UTF-8 as such. */
std::string UnexpectedCharacter(const Token& t);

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
    void Adv();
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

    Token Next();

    Token Number(Token t);

    Token String(Token t);

    /* A byte string may run over lines.  A character that cannot be in one,
    ** on a later line than the '<' and with no '>' after it on its line,
    ** means that the '>' was forgotten: the string ends at the line break
    ** before that line (what was read of the line is given back, its errors
    ** withdrawn), reported once, and the line is read as tokens again. */
    Token Hex(Token t);
    /* The line break before the current line of a byte string: where it
    ** is, and the bytes and diagnostics there were when it was passed. */
    struct HexBreak {
        size_t at = std::string::npos;
        int line = 0, column = 0;
        size_t bytes = 0, diags = 0;
    };
    bool NotHex(Token* t, const HexBreak& br);
};

} // namespace dsl
} // namespace zel

#endif
