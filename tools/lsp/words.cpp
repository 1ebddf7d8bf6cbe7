/*
** words.cpp - the words of a description (see words.h).
*/
#include "tools/lsp/words.h"

#include <algorithm>
#include <cctype>

namespace zel::lsp {

namespace {

bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

/* The end of a text in double quotes starting at i (a backslash escapes the
** next character; the line's end closes it as the compiler would fail it). */
size_t StringEnd(const std::string& s, size_t i) {
    for (++i; i < s.size() && s[i] != '\n' && s[i] != '\r'; ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            return i + 1;
        }
    }
    // After a backslash as the last byte, i passes the end by one, hence the clamp.
    return std::min(i, s.size());
}

size_t RunEnd(const std::string& s, size_t i, bool (*inside)(char)) {
    while (i < s.size() && inside(s[i])) ++i;
    return i;
}

} // namespace

std::vector<Word> ScanWords(const std::string& s) {
    std::vector<Word> out;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '#') {
            while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
        } else if (c == '"') {
            const size_t end = StringEnd(s, i);
            // An unclosed text keeps all after its quote; the end > i + 1 test stops a lone quote
            // at the text's end from counting as its own close, giving the text "".
            const size_t inner = end > i + 1 && s[end - 1] == '"' ? end - 1 : end;
            out.push_back({i, end, WORD_STRING, s.substr(i + 1, inner - i - 1)});
            i = end;
        } else if (c == '<') {
            // Everything up to the next '>' is skipped and yields no word, even across lines;
            // without one, the rest of the text is skipped.
            const size_t close = s.find('>', i);
            i = close == std::string::npos ? s.size() : close + 1;
        } else if (c == '@' && i + 1 < s.size() && NameStart(s[i + 1])) {
            const size_t end = RunEnd(s, i + 1, NameChar);
            // A reference spans the '@' but its text does not: "@drv" begins at the '@' with text
            // "drv"; an '@' not followed by a name start is skipped.
            out.push_back({i, end, WORD_REF, s.substr(i + 1, end - i - 1)});
            i = end;
        } else if (NameStart(c)) {
            const size_t end = RunEnd(s, i, NameChar);
            out.push_back({i, end, WORD_NAME, s.substr(i, end - i)});
            i = end;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Running on name characters keeps "0x1003" one word; "12ab" also becomes one number
            // word.
            const size_t end = RunEnd(s, i, NameChar); /* 0x1003, 21000 */
            out.push_back({i, end, WORD_NUMBER, s.substr(i, end - i)});
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

const Word* WordAt(const std::vector<Word>& words, size_t at) {
    // ScanWords yields words in rising begin order, which upper_bound needs; the word before the
    // first one starting past at is the only candidate.
    auto it = std::upper_bound(words.begin(), words.end(), at,
                               [](size_t a, const Word& w) { return a < w.begin; });
    if (it == words.begin()) return nullptr;
    --it;
    // The end is inclusive, so a position just after a word still finds it: for a word at 4..7, at
    // 7 finds it and at 8 does not.
    return at <= it->end ? &*it : nullptr;
}

char CharAfter(const std::string& text, const Word& w) {
    size_t i = w.end;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i < text.size() ? text[i] : '\0';
}

const Word* NextWord(const std::vector<Word>& words, const Word* w) {
    // w must point into words; after the last word the result is null.
    const size_t i = static_cast<size_t>(w - words.data()) + 1;
    return i < words.size() ? &words[i] : nullptr;
}

} // namespace zel::lsp
