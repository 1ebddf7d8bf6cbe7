/*
** lexer.cpp - the lexer of the description language: names, numbers,
** texts, byte strings and punctuation, with their positions.  Whatever of
** the text a message quotes goes through EchoText, numbers as they were
** written.
*/
#include <cctype>

#include "tools/common/echo.h"
#include "tools/dsl/lexer.h"

namespace zel {
namespace dsl {

namespace {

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

} // namespace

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

/* Columns count characters: the bytes of a UTF-8 sequence are one
** column, a byte that is not UTF-8 is one of its own. */
void Lexer::Adv() {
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

Token Lexer::Next() {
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

Token Lexer::Number(Token t) {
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

Token Lexer::String(Token t) {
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
Token Lexer::Hex(Token t) {
    t.type = T_HEX;
    Adv();
    int half = -1;
    Pos halfPos;
    HexBreak br;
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
            if (AtLineBreak()) br = {i_, line_, col_, t.bytes.size(), diags_->Count()};
            Adv();
            continue;
        }
        int v = HexVal(c);
        if (v < 0) {
            if (NotHex(&t, br)) return t;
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

/* A character in a byte string that is no hexadecimal digit: true when it
** shows the '>' forgotten (the string is given back to the last line
** break); otherwise one error for the run of such characters, passed. */
bool Lexer::NotHex(Token* t, const HexBreak& br) {
    size_t end = i_;
    while (end < s_.size() && s_[end] != '\n' && s_[end] != '\r' && s_[end] != '>') ++end;
    const bool closedOnThisLine = end < s_.size() && s_[end] == '>';
    if (br.at != std::string::npos && !closedOnThisLine) {
        diags_->Rewind(br.diags);
        t->bytes.resize(br.bytes);
        Error(t->pos, "byte string not closed: expected '>' before the end of line " +
                          std::to_string(br.line));
        i_ = br.at;
        line_ = br.line;
        col_ = br.column;
        more_ = 0;
        return true;
    }
    const Pos at{line_, col_};
    const size_t from = i_;
    while (i_ < s_.size() && Peek() != '>' && Peek() != ' ' && Peek() != '\t' && Peek() != '\n' &&
           Peek() != '\r')
        Adv();
    Error(at, "unexpected '" + EchoText(s_.substr(from, i_ - from)) +
                  "' in a byte string: expected hexadecimal digits or '>'");
    return false;
}

} // namespace dsl
} // namespace zel
