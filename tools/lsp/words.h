/*
** words.h - the words of a description's text as the server looks at them:
** names, `@name` references and numbers, with where each stands; comments,
** texts and byte strings are passed over, so a word inside them is none.
**
** This is a lighter reading than the compiler's: it never fails, so a
** half-typed text still has its words for hover, definition, references
** and rename.
*/
#ifndef ZELDB_TOOLS_LSP_WORDS_H
#define ZELDB_TOOLS_LSP_WORDS_H

#include <cstddef>
#include <string>
#include <vector>

namespace zel::lsp {

enum WordType { WORD_NAME, WORD_REF, WORD_NUMBER, WORD_STRING };

struct Word {
    size_t begin = 0, end = 0; /* bytes of the text; a reference's '@' included */
    WordType type = WORD_NAME;
    std::string text; /* a reference's without its '@'; a string's between quotes */
};

std::vector<Word> ScanWords(const std::string& text);
/* The word that holds byte `at` or ends there; null when none does. */
const Word* WordAt(const std::vector<Word>& words, size_t at);
/* The first character after w that is not a space or a tab ('\0' at the end). */
char CharAfter(const std::string& text, const Word& w);
/* The word after `w` in words (null at the end). */
const Word* NextWord(const std::vector<Word>& words, const Word* w);

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_WORDS_H */
