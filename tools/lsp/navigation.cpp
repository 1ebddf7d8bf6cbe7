/*
** navigation.cpp - names, their declarations and their uses: definition,
** references, rename, symbols and include links (see features.h).
*/
#include <algorithm>

#include "tools/lsp/features.h"

namespace zel::lsp {

namespace {

// The first key symbol with this name, found by a linear scan of the compile's symbols.
const KeySymbol* KeyByName(const CompiledImage& img, const std::string& name) {
    for (const KeySymbol& k : img.keySymbols)
        if (k.name == name) return &k;
    return nullptr;
}

// The first key symbol declaring this number.
const KeySymbol* KeyByNumber(const CompiledImage& img, uint32_t key) {
    for (const KeySymbol& k : img.keySymbols)
        if (k.key == key) return &k;
    return nullptr;
}

// The first parameter symbol with this name.
const ParamSymbol* ParamByName(const CompiledImage& img, const std::string& name) {
    for (const ParamSymbol& p : img.paramSymbols)
        if (p.name == name) return &p;
    return nullptr;
}

/* "i28" or "s1": a parameter by its number. */
bool ParamWord(const std::string& w, bool* isString, uint32_t* index) {
    // Accepts a letter 'i' or 's' followed by one to five digits. The length limit keeps stoul
    // below 32 bits: "s12" gives a string parameter with index 12, while "i" alone, "x3" or "i3a"
    // are rejected.
    if (w.size() < 2 || w.size() > 6 || (w[0] != 'i' && w[0] != 's')) return false;
    if (w.find_first_not_of("0123456789", 1) != std::string::npos) return false;
    *isString = w[0] == 's';
    *index = static_cast<uint32_t>(std::stoul(w.substr(1)));
    return true;
}

/* The word `name` on the 1-based line of a text, at or after column; its
** bytes; false when the line does not hold it. */
bool FindOnLine(const std::string& text, int line, int column, const std::string& name,
                size_t* begin, size_t* end) {
    // from is the byte at the requested column, never left of column 1. lineStart is the byte
    // where the line begins.
    const size_t from = ByteAt(text, line, std::max(1, column));
    const size_t lineStart = ByteAt(text, line, 1);
    const std::vector<Word> words = ScanWords(text);
    for (const Word& w : words) {
        // Words before the line are skipped. String words never count as a name here, so an
        // include path or text equal to the name is not taken for it.
        if (w.begin < lineStart || w.text != name || w.type == WORD_STRING) continue;
        if (w.begin < from) continue;
        // Once a line break lies between the line's start and the word, the word is on a later
        // line and the search ends.
        if (text.find_first_of("\r\n", lineStart) < w.begin) break;
        *begin = w.type == WORD_REF ? w.begin + 1 : w.begin;
        *end = w.end;
        return true;
    }
    *begin = *end = from;
    return false;
}

} // namespace

Target Resolve(const Place& p) {
    Target t;
    if (!p.word || !p.analysis) return t;
    const CompiledImage& img = p.analysis->image;
    const Word& w = *p.word;
    // The tests run in a fixed order, so a word declared both as a key name and as a parameter
    // name resolves to the key. Names given to nodes are tried last and never match a keyword.
    if (w.type == WORD_REF) {
        t.kind = Target::NODE;
        t.name = w.text;
    } else if (w.type == WORD_STRING) {
        const size_t i = static_cast<size_t>(&w - p.words.data());
        // A string is a target only when the word before it is the bare word include.
        if (i > 0 && p.words[i - 1].type == WORD_NAME && p.words[i - 1].text == "include") {
            t.kind = Target::INCLUDE;
            const size_t slash = p.path.find_last_of('/');
            // A leading '/' marks an absolute path; other paths are joined to the document's
            // directory. A path without '/' has slash == npos, so slash + 1 is 0 and nothing is
            // prefixed.
            t.path = w.text.empty()     ? ""
                     : w.text[0] == '/' ? FoldPath(w.text)
                                        : FoldPath(p.path.substr(0, slash + 1) + w.text);
        }
    } else if (w.type == WORD_NUMBER) {
        uint32_t key = 0;
        // A number is a key when a key symbol declares it. Failing that, it may be a hex literal
        // of at most 0xFFFF written just before ':', i.e. at a key's place in an entry. A number
        // key leaves name empty, so Uses and Rename find nothing for it.
        const KeySymbol* ks = ParseNumberWord(w.text, &key) ? KeyByNumber(img, key) : nullptr;
        if (ks || (CharAfter(*p.text, w) == ':' && key <= 0xFFFF && w.text.size() > 2 &&
                   (w.text[1] == 'x' || w.text[1] == 'X'))) {
            t.kind = Target::KEY;
            t.key = key;
            t.keySymbol = ks;
        }
    } else if (const KeySymbol* ks = KeyByName(img, w.text)) {
        t.kind = Target::KEY;
        t.name = w.text;
        t.key = ks->key;
        t.keySymbol = ks;
    } else if (const ParamSymbol* ps = ParamByName(img, w.text)) {
        t.kind = Target::PARAM;
        t.name = w.text;
        t.paramSymbol = ps;
        t.isString = ps->isString;
        t.index = ps->index;
    } else if (ParamWord(w.text, &t.isString, &t.index)) {
        t.kind = Target::PARAM;
        // The last symbol with this type and number wins; with none, paramSymbol stays null and
        // Declaration finds nothing.
        for (const ParamSymbol& s : img.paramSymbols)
            if (s.isString == t.isString && s.index == t.index) t.paramSymbol = &s;
    } else if (img.names.count(w.text) && !IsKeyword(w.text)) {
        t.kind = Target::NODE;
        t.name = w.text;
    }
    return t;
}

bool Declaration(const Place& p, const Target& t, std::string* path, size_t* begin, size_t* end) {
    if (!p.analysis) return false;
    const Analysis& a = *p.analysis;
    std::string file;
    int line = 0, column = 1;
    if (t.kind == Target::NODE) {
        auto it = a.image.names.find(t.name);
        // A name without an origin entry has no known place.
        if (it == a.image.names.end() || it->second >= a.image.origins.size()) return false;
        const NodeOrigin& o = a.image.origins[it->second];
        file = o.file;
        line = o.line;
        // The search for the name starts at the line's first column.
        column = 1; /* the name stands before the node it names, on its line */
    } else if (t.kind == Target::KEY && t.keySymbol) {
        file = t.keySymbol->file;
        line = t.keySymbol->line;
    } else if (t.kind == Target::PARAM && t.paramSymbol) {
        file = t.paramSymbol->file;
        line = t.paramSymbol->line;
    } else {
        return false;
    }
    if (line <= 0) return false;
    *path = a.PathOf(file);
    auto text = a.texts.find(*path);
    if (text == a.texts.end()) return false;
    const std::string name = t.kind == Target::KEY     ? t.keySymbol->name
                             : t.kind == Target::PARAM ? t.paramSymbol->name
                                                       : t.name;
    // The result of FindOnLine is ignored: if the name is not on the recorded line, the
    // declaration is still reported, with an empty range at the line's first column.
    FindOnLine(text->second, line, column, name, begin, end);
    return true;
}

std::map<std::string, std::vector<std::pair<size_t, size_t>>> Uses(const Place& p,
                                                                   const Target& t) {
    std::map<std::string, std::vector<std::pair<size_t, size_t>>> out;
    // A target with no name (a number key or an include) or whose name is a keyword has no uses.
    if (!p.analysis || t.name.empty() || IsKeyword(t.name)) return out;
    for (const auto& file : p.analysis->texts) {
        for (const Word& w : ScanWords(file.second)) {
            // Words are compared by exact text; strings and numbers are never uses.
            if (w.text != t.name || w.type == WORD_STRING || w.type == WORD_NUMBER) continue;
            /* a node is named by @name where used, and by a bare name where named */
            if (t.kind != Target::NODE && w.type == WORD_REF) continue;
            // @name ranges skip the '@', matching FindOnLine, so References can compare start
            // bytes and Rename replaces only the name.
            out[file.first].push_back({w.type == WORD_REF ? w.begin + 1 : w.begin, w.end});
        }
    }
    return out;
}

Json Definition(const Place& p, Encoding e) {
    const Target t = Resolve(p);
    if (t.kind == Target::INCLUDE)
        return LocationOf(t.path, {{"start", {{"line", 0}, {"character", 0}}},
                                   {"end", {{"line", 0}, {"character", 0}}}});
    std::string path;
    size_t begin = 0, end = 0;
    // Any target without a known declaration, including NONE, gives a null result.
    if (!Declaration(p, t, &path, &begin, &end)) return nullptr;
    // at() does not throw here, since Declaration only succeeds for a path found in texts.
    return LocationOf(path, RangeOf(p.analysis->texts.at(path), begin, end, e));
}

Json References(const Place& p, Encoding e, bool withDeclaration) {
    const Target t = Resolve(p);
    std::string declPath;
    size_t db = 0, de = 0;
    const bool declared = Declaration(p, t, &declPath, &db, &de);
    Json out = Json::array();
    for (const auto& file : Uses(p, t)) {
        const std::string& text = p.analysis->texts.at(file.first);
        for (const auto& r : file.second) {
            // The declaration is left out by matching its file and start byte against the range
            // Declaration found.
            if (!withDeclaration && declared && file.first == declPath && r.first == db) continue;
            out.push_back(LocationOf(file.first, RangeOf(text, r.first, r.second, e)));
        }
    }
    return out;
}

namespace {

bool IsName(const std::string& s) {
    // A name is a letter or underscore followed by letters, digits and underscores; the empty
    // string is rejected.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

/* Every name the description declares: kind (SymbolKind), name, where. */
struct Declared {
    // One of the LSP SymbolKind numbers set in DeclaredNames.
    int kind;
    std::string name, file;
    // 1-based line from the symbol or origin (0 or less when unknown) and 1-based column where the
    // name search starts.
    int line, column;
    // A one-line summary shown next to the name: the key number and family, the parameter's i/s
    // form, or the node index.
    std::string detail;
};

std::vector<Declared> DeclaredNames(const Analysis& a) {
    // Values from the LSP SymbolKind enumeration: Function for named nodes, Variable for
    // parameters, Constant for keys.
    enum { SYMBOL_FUNCTION = 12, SYMBOL_VARIABLE = 13, SYMBOL_CONSTANT = 14 };
    std::vector<Declared> out;
    for (const KeySymbol& k : a.image.keySymbols)
        out.push_back({SYMBOL_CONSTANT, k.name, k.file, k.line, 1,
                       "key " + KeyHex(k.key) + " (" + FamilyOfKey(k.key) + ")"});
    for (const ParamSymbol& s : a.image.paramSymbols)
        out.push_back({SYMBOL_VARIABLE, s.name, s.file, s.line, 1,
                       (s.isString ? "s" : "i") + std::to_string(s.index)});
    for (const auto& n : a.image.names) {
        // Named nodes without an origin entry are left out, as they have no file or line.
        if (n.second >= a.image.origins.size()) continue;
        const NodeOrigin& o = a.image.origins[n.second];
        out.push_back(
            {SYMBOL_FUNCTION, n.first, o.file, o.line, 1, "node " + std::to_string(n.second)});
    }
    return out;
}

Json SymbolLocation(const Analysis& a, const Declared& d, Encoding e, std::string* path) {
    *path = a.PathOf(d.file);
    auto text = a.texts.find(*path);
    // A symbol whose file was not read in this compile, or whose line is unknown, gets no
    // location.
    if (text == a.texts.end() || d.line <= 0) return nullptr;
    size_t begin = 0, end = 0;
    // If the name is not found on its line, the range is empty at column 1 of that line.
    FindOnLine(text->second, d.line, d.column, d.name, &begin, &end);
    return RangeOf(text->second, begin, end, e);
}

} // namespace

Json Rename(const Place& p, const std::string& newName, Encoding e, std::string* error) {
    const Target t = Resolve(p);
    // Only names can be renamed: number keys and includes have an empty name, and any other kind
    // is refused.
    if (t.name.empty() ||
        (t.kind != Target::NODE && t.kind != Target::KEY && t.kind != Target::PARAM)) {
        *error = "there is no name here to rename";
        return nullptr;
    }
    bool isString = false;
    uint32_t index = 0;
    // A parameter-like word such as "i3" is refused, because Resolve would read it back as a
    // parameter by number.
    if (!IsName(newName) || IsKeyword(newName) || ParamWord(newName, &isString, &index)) {
        *error = "'" + newName + "' cannot be a name";
        return nullptr;
    }
    const CompiledImage& img = p.analysis->image;
    // The new name may not already name a key, a parameter or a node in this compile, since
    // Resolve could no longer tell the two apart.
    if (KeyByName(img, newName) || ParamByName(img, newName) || img.names.count(newName)) {
        *error = "'" + newName + "' names something already";
        return nullptr;
    }
    Json changes = Json::object();
    for (const auto& file : Uses(p, t)) {
        Json edits = Json::array();
        for (const auto& r : file.second)
            edits.push_back(
                {{"range", RangeOf(p.analysis->texts.at(file.first), r.first, r.second, e)},
                 {"newText", newName}});
        // Edits are grouped per file URI as a WorkspaceEdit's changes map. When Uses finds
        // nothing, the map is empty.
        changes[UriOfPath(file.first)] = edits;
    }
    return {{"changes", changes}};
}

Json DocumentSymbols(const Place& p, Encoding e) {
    Json out = Json::array();
    if (!p.analysis) return out;
    for (const Declared& d : DeclaredNames(*p.analysis)) {
        std::string path;
        const Json range = SymbolLocation(*p.analysis, d, e, &path);
        // Only symbols declared in this document are listed; the range serves as both full range
        // and selection.
        if (path != p.path || range.is_null()) continue;
        out.push_back({{"name", d.name},
                       {"detail", d.detail},
                       {"kind", d.kind},
                       {"range", range},
                       {"selectionRange", range}});
    }
    return out;
}

Json WorkspaceSymbols(const Workspace& ws, const std::string& query, Encoding e) {
    auto lower = [](std::string s) {
        // Lowercasing both sides makes the match case-insensitive; an empty query is found in
        // every name, so every symbol is listed.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string q = lower(query);
    Json out = Json::array();
    std::set<std::string> seen; /* a file two compiles read is listed once */
    for (const auto& a : ws.Analyses()) {
        for (const Declared& d : DeclaredNames(*a)) {
            if (lower(d.name).find(q) == std::string::npos) continue;
            std::string path;
            const Json range = SymbolLocation(*a, d, e, &path);
            // The key is path, a newline, then the name, so the same name in different files stays
            // distinct.
            if (range.is_null() || !seen.insert(path + "\n" + d.name).second) continue;
            out.push_back(
                {{"name", d.name}, {"kind", d.kind}, {"location", LocationOf(path, range)}});
        }
    }
    return out;
}

Json DocumentLinks(const Place& p, Encoding e) {
    Json out = Json::array();
    const size_t slash = p.path.find_last_of('/');
    // The loop starts at 1 since each link needs the include word before it.
    for (size_t i = 1; i < p.words.size(); ++i) {
        const Word& w = p.words[i];
        if (w.type != WORD_STRING || w.text.empty() || p.words[i - 1].type != WORD_NAME ||
            p.words[i - 1].text != "include")
            continue;
        // Resolved like Resolve's include paths: absolute when it starts with '/', otherwise
        // relative to the document's directory.
        const std::string target =
            FoldPath(w.text[0] == '/' ? w.text : p.path.substr(0, slash + 1) + w.text);
        // The range starts one byte past the word's start, skipping the opening quote, and spans
        // the string's text length.
        out.push_back({{"range", RangeOf(*p.text, w.begin + 1, w.begin + 1 + w.text.size(), e)},
                       {"target", UriOfPath(target)}});
    }
    return out;
}

} // namespace zel::lsp
