/*
** protocol.h - what the server's parts share: JSON values, URIs and paths,
** places in the client's units, and the lookups every request starts from
** (the document under a position, the word there).
**
** Values the client sends are read with the Get* functions, which never
** throw: a member that is missing or of another type reads as absent.
*/
#ifndef ZELDB_TOOLS_LSP_PROTOCOL_H
#define ZELDB_TOOLS_LSP_PROTOCOL_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/lsp/text_lines.h"
#include "tools/lsp/words.h"
#include "tools/lsp/workspace.h"

namespace zel::lsp {

using Json = nlohmann::json;

/* JSON-RPC error codes. */
enum {
    RPC_PARSE_ERROR = -32700,
    RPC_INVALID_REQUEST = -32600,
    RPC_METHOD_NOT_FOUND = -32601,
    RPC_INVALID_PARAMS = -32602,
    RPC_INTERNAL_ERROR = -32603,
    RPC_NOT_INITIALIZED = -32002,
    RPC_REQUEST_FAILED = -32803
};

const Json* GetMember(const Json& j, const char* name);
std::string GetString(const Json& j, const char* name);
/* -1 when absent or not a non-negative integer. */
long long GetIndex(const Json& j, const char* name);

/* "file:///a/b%20c.zdl" -> "/a/b c.zdl" (folded); "" for another scheme. */
std::string PathOfUri(const std::string& uri);
std::string UriOfPath(const std::string& path);

/* What a request about a place in a document has to go on. */
struct Place {
    std::string path;
    const std::string* text = nullptr;  /* the document's */
    const Analysis* analysis = nullptr; /* the compile that read it, or null */
    size_t byte = 0;                    /* the position in the text */
    std::vector<Word> words;
    const Word* word = nullptr; /* the word at the position, or null */
};

/* A text with its lines and words found once, for many places in it. */
struct TextIndex {
    explicit TextIndex(const std::string& t) : text(t), lines(t), words(ScanWords(t)) {}
    const std::string& text;
    TextLines lines;
    std::vector<Word> words;
};
Json RangeOf(const TextIndex& index, size_t begin, size_t end, Encoding e);
Json RangeAt(const TextIndex& index, int line, int column, Encoding e);

/* A range of the client's from bytes of a text. */
Json RangeOf(const std::string& text, size_t begin, size_t end, Encoding e);
/* The range of a compiler's place (1-based line and character), over the
** word that starts there when one does. */
Json RangeAt(const std::string& text, int line, int column, Encoding e);
/* The byte of a 1-based line and character. */
size_t ByteAt(const std::string& text, int line, int column);
Json LocationOf(const std::string& path, const Json& range);

/* Words a description reserves, and the kinds a leaf may be written with. */
const std::vector<std::string>& Keywords();
const std::vector<std::string>& LeafKinds();
bool IsKeyword(const std::string& word);

/* The family of a key by its top four bits ("drv"), as the tools name it. */
std::string FamilyOfKey(uint32_t key);
/* "0x1003" */
std::string KeyHex(uint32_t key);
/* A number as written ("0x1003", "4099"); false when it is none. */
bool ParseNumberWord(const std::string& text, uint32_t* value);

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_PROTOCOL_H */
