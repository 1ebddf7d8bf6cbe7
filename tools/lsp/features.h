/*
** features.h - what the server answers about a description: the name
** under a position and where it is declared and used (navigation.cpp), its
** hover (hover.cpp), completion, formatting and quick fixes (editing.cpp),
** and the diagnostics of every file a compile read (diagnostics.cpp).
**
** Names are looked up in the compile that read the document: a `@name` is
** a def (or a named node), a word a key or parameter name the description
** declares, a number at a key's place a key.  Uses are found word by word
** in every file of that compile, comments and texts passed over.
*/
#ifndef ZELDB_TOOLS_LSP_FEATURES_H
#define ZELDB_TOOLS_LSP_FEATURES_H

#include <map>
#include <string>

#include "tools/lsp/protocol.h"

namespace zel::lsp {

/* What a word stands for. */
struct Target {
    enum Kind { NONE, NODE, KEY, PARAM, INCLUDE } kind = NONE;
    std::string name; /* the node, key or parameter name ("" for a number) */
    uint32_t key = 0; /* KEY */
    const KeySymbol* keySymbol = nullptr;
    const ParamSymbol* paramSymbol = nullptr;
    bool isString = false; /* PARAM */
    uint32_t index = 0;    /* PARAM */
    std::string path;      /* INCLUDE: the file named */
};
Target Resolve(const Place& place);

/* Where the target is declared: false when the text declares it nowhere. */
bool Declaration(const Place& place, const Target& t, std::string* path, size_t* begin,
                 size_t* end);
/* Every word of the compile's files that names the target: path -> byte ranges. */
std::map<std::string, std::vector<std::pair<size_t, size_t>>> Uses(const Place& place,
                                                                   const Target& t);

Json Definition(const Place& place, Encoding e);
Json References(const Place& place, Encoding e, bool withDeclaration);
/* A WorkspaceEdit, or a null result with *error set. */
Json Rename(const Place& place, const std::string& newName, Encoding e, std::string* error);
Json DocumentSymbols(const Place& place, Encoding e);
Json WorkspaceSymbols(const Workspace& ws, const std::string& query, Encoding e);
Json DocumentLinks(const Place& place, Encoding e);

Json Hover(const Place& place, Encoding e);

Json Completion(const Place& place);
/* TextEdits that lay the text out canonically (none when it is; null when
** it does not read as tokens). */
Json Formatting(const std::string& path, const std::string& text, Encoding e);
/* Quick fixes for the diagnostics of the context that suggest a word. */
Json CodeActions(const std::string& uri, const Json& diagnostics);

/* Each file's diagnostics in the protocol's form, from every compile. */
std::map<std::string, Json> DiagnosticsByFile(const Workspace& ws, Encoding e);

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_FEATURES_H */
