/*
** emit_keys.cpp - the keys header: the names that a description gives to
** keys (`keyname`) and parameters (`param`) as C macros, for the programs
** that call the library (include/zeldb/keys.h is the shipped database's).
**
** The text depends only on the names, in the order the description gives
** them, so regenerating it from the same description gives the same bytes.
** It is plain C89: macros and block comments, a comment never closed early
** by a description's text.
*/
#include <cctype>
#include <string>
#include <vector>

#include "tools/dsl/ast.h"
#include "tools/dsl/key_reads.h"

namespace zel {

namespace {

std::string Upper(const std::string& name) {
    std::string s;
    for (char c : name) s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

/* A description as comment text: "*" and "/" never meet. */
std::string CommentText(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == '/' && !s.empty() && s.back() == '*') s += ' ';
        s += c;
    }
    return s;
}

const char* FamilyOfKey(uint16_t key) {
    switch (key >> 12) {
    case 0x0: return "Root";
    case 0x1: return "Drv";
    case 0x2: return "LM";
    case 0x3: return "Mnt";
    case 0x4: return "PA";
    case 0x5: return "internal";
    case 0x6: return "SM";
    default: return "no family";
    }
}

/* "#define NAME VALUE" padded to a column, then the comment. */
std::string Define(const std::string& name, const std::string& value, const std::string& comment) {
    std::string s = "#define " + name + " " + value;
    if (s.size() < 52)
        s.append(52 - s.size(), ' ');
    else
        s += ' ';
    return s + "/* " + CommentText(comment) + " */\n";
}

/* A block comment of words wrapped at 78 columns: the opening line, then
** "** ..." lines, closed on the last. */
std::string Block(const std::string& text) {
    std::string out, line = "/*";
    size_t at = 0;
    const std::string body = CommentText(text);
    while (at < body.size()) {
        size_t end = body.find(' ', at);
        if (end == std::string::npos) end = body.size();
        const std::string word = body.substr(at, end - at);
        if (line.size() + 1 + word.size() > 75 && line != "/*" && line != "**") {
            out += line + "\n";
            line = "**";
        }
        line += " " + word;
        at = end + 1;
    }
    return out + line + " */\n";
}

/* What a named key holds, answers and reads. */
std::string KeyComment(const CompiledImage& image, const KeySymbol& k) {
    std::string s = std::string(FamilyOfKey(k.key)) + Fmt(" 0x%04X: ", k.key);
    s += k.description.empty() ? k.name : k.description;
    if (!k.unit.empty()) s += " (" + k.unit + ")";
    KeyReads r;
    if (!ReadsOfKey(image.Image(), k.key, &r)) return Block(s + ".  No function answers it.");
    s += ".  Answers " + AnswerText(r) + ", " + SizeText(r) + "; " + ReadsText(r);
    if (r.printerData) s += "; reads the printer's data";
    if (r.locale) s += "; reads the locale";
    return Block(s + ".");
}

/* "0x1001, 0x2003" for the keys a function answers whose walks read the
** printer's data (or the locale), "none" for none. */
std::string KeysThatRead(const std::vector<KeyReads>& keys, bool printerData) {
    std::string s;
    for (const KeyReads& r : keys)
        if ((r.key >> 12) != 5 && (printerData ? r.printerData : r.locale))
            s += (s.empty() ? "" : ", ") + Fmt("0x%04X", r.key);
    return s.empty() ? "none" : s;
}

std::string Totals(const CompiledImage& image) {
    const std::vector<KeyReads> keys = ReadsOfImage(image.Image());
    const ReadsTotal t = TotalOfReads(keys);
    return "\n/* The largest answer of any key a function answers, in bytes: a buffer\n"
           "** this large is never too small. */\n" +
           Define("ZELDB_LARGEST_ANSWER", std::to_string(t.largest), "bytes") +
           "/* Parameters enough for every key: with cIntParams and cStringParams\n"
           "** this large no key answers DBR_NO_PARAM or DBR_NO_STRING_PARAM. */\n" +
           Define("ZELDB_INT_PARAMS_NEEDED", std::to_string(t.intParams), "cIntParams") +
           Define("ZELDB_STRING_PARAMS_NEEDED", std::to_string(t.stringParams), "cStringParams") +
           Block("Keys that read the printer's data, and so answer DBR_NO_PRINTER without a "
                 "printer: " +
                 KeysThatRead(keys, true) +
                 ".  Keys that read the user's locale: " + KeysThatRead(keys, false) + ".");
}

} // namespace

std::string EmitKeysHeader(const CompiledImage& image, const std::string& source) {
    std::string h = "/*\n"
                    "** zeldb/keys.h - the names of the keys and parameters of the database,\n"
                    "** generated from " +
                    CommentText(source) +
                    " by the description compiler: do not edit.\n"
                    "**\n"
                    "** ZELDB_KEY_name is a key, to pass as dwKey to the function of the family\n"
                    "** named in its comment (internal keys are answered inside option lists\n"
                    "** and are no function's); ZELDB_PARAM_name is the index of an integer\n"
                    "** parameter (pIntParams), ZELDB_STRING_PARAM_name that of a string\n"
                    "** parameter (ppStringParams).\n"
                    "**\n"
                    "** Each key's comment says what it holds, what it answers (the kind and\n"
                    "** the size of its value) and every parameter that some setting makes it\n"
                    "** read: with cIntParams and cStringParams as large as it says, the key\n"
                    "** never answers DBR_NO_PARAM or DBR_NO_STRING_PARAM.  The reference of\n"
                    "** the keys (docs/keys.md) lists every key, named or not.\n"
                    "*/\n"
                    "#ifndef ZELDB_KEYS_H\n"
                    "#define ZELDB_KEYS_H\n" +
                    Totals(image);
    if (!image.keySymbols.empty())
        h += "\n/* Keys: family and number, what the key holds (its unit), what it answers\n"
             "** and what it reads. */\n";
    for (const KeySymbol& k : image.keySymbols)
        h += KeyComment(image, k) + "#define ZELDB_KEY_" + Upper(k.name) + Fmt(" 0x%04X\n", k.key);
    for (bool strings : {false, true}) {
        bool first = true;
        for (const ParamSymbol& p : image.paramSymbols) {
            if (p.isString != strings) continue;
            if (first) {
                h += strings ? "\n/* String parameters: indexes into ppStringParams. */\n"
                             : "\n/* Integer parameters: indexes into pIntParams. */\n";
                first = false;
            }
            h += Define((strings ? "ZELDB_STRING_PARAM_" : "ZELDB_PARAM_") + Upper(p.name),
                        Fmt("%u", p.index), p.description.empty() ? p.name : p.description);
        }
    }
    return h + "\n#endif /* ZELDB_KEYS_H */\n";
}

} // namespace zel
