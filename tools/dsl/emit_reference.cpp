/*
** emit_reference.cpp - the reference of the keys: every key a description
** answers, family by family, with its number, name, what it answers and
** how large, its unit and description, the parameters it reads (so how
** long pIntParams must be) and where it is defined.  Markdown; the shipped
** database's is docs/keys.md.  Everything comes from the image and the
** description's names, through the analysis of key_reads.h.
*/
#include <string>

#include "computed/computed.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/key_reads.h"

namespace zel {

namespace {

/* Text for a table cell: '|' escaped, line breaks and controls as spaces. */
std::string Cell(const std::string& text) {
    std::string s;
    for (char c : text) {
        if (c == '|')
            s += "\\|";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            s += ' ';
        else
            s += c;
    }
    return s.empty() ? "-" : s;
}

const KeySymbol* NameOf(const CompiledImage& image, uint16_t key) {
    for (const KeySymbol& k : image.keySymbols)
        if (k.key == key) return &k;
    return nullptr;
}

/* Where the key's answer is written: its tree's root, else its keyname. */
std::string DefinedAt(const CompiledImage& image, const std::string& source, const KeyReads& r,
                      const KeySymbol* name) {
    if (r.root >= 0 && static_cast<size_t>(r.root) < image.origins.size()) {
        const NodeOrigin& o = image.origins[static_cast<size_t>(r.root)];
        /* the main file as the reference names it, so that the text does
        ** not depend on where the description was read from */
        if (o.line > 0)
            return (o.file == image.mainFile ? source : o.file) + ":" + std::to_string(o.line);
    }
    if (r.answer == ANSWER_PARAMETER_SET) return "the parameter-set table";
    if (r.answer == ANSWER_COMPOSITE) return "the composite table";
    if (r.answer == ANSWER_OPTION_LIST) return "the option tables";
    if (name != nullptr && name->line > 0)
        return (name->file == image.mainFile ? source : name->file) + ":" +
               std::to_string(name->line);
    return "";
}

std::string ReadsCell(const KeyReads& r) {
    std::string s = ParamList(r.ints, "i");
    const std::string strings = ParamList(r.strings, "s");
    if (!strings.empty()) s += (s.empty() ? "" : ", ") + strings;
    if (r.printerData) s += (s.empty() ? "" : ", ") + std::string("printer data");
    if (r.locale) s += (s.empty() ? "" : ", ") + std::string("locale");
    return s.empty() ? "none" : s;
}

std::string Row(const CompiledImage& image, const std::string& source, const KeyReads& r) {
    const KeySymbol* name = NameOf(image, r.key);
    std::string what = name ? name->description : "";
    if (name && !name->unit.empty()) what += (what.empty() ? "" : " ") + ("(" + name->unit + ")");
    return Fmt("| 0x%04X | ", r.key) + Cell(name ? name->name : "") + " | " + Cell(AnswerText(r)) +
           " | " + Cell(SizeText(r)) + " | " + ReadsCell(r) + " | " +
           std::to_string(r.IntParamsNeeded()) + " | " + std::to_string(r.StringParamsNeeded()) +
           " | " + Cell(DefinedAt(image, source, r, name)) + " | " + Cell(what) + " |\n";
}

const char* const kFamilies[] = {"Root", "Drv", "LM", "Mnt", "PA", "internal", "SM"};

std::string ComputedKinds() {
    std::string s = "\n## Computed values\n\n"
                    "A computed leaf is built when it is read.  A call without a buffer "
                    "answers its size and reads no parameter; the call with the buffer "
                    "needs every parameter its kind reads (`DBR_NO_PARAM` otherwise).\n\n"
                    "| Kind | Name | Size | Reads | `cIntParams` at least | Builds |\n"
                    "|---|---|---|---|---|---|\n";
    for (const ComputedKindInfo& k : kComputedKinds) {
        std::set<uint32_t> params;
        for (uint32_t p : k.params)
            if (p != COMPUTED_NO_PARAM) params.insert(p);
        const std::string reads = ParamList(params, "i");
        s += Fmt("| %u | ", k.kind) + k.name + " | " + std::to_string(k.size) + " | " +
             (reads.empty() ? "none" : reads) + " | " + std::to_string(ComputedIntParamsNeeded(k)) +
             " | " + Cell(k.builds) + " |\n";
    }
    return s;
}

} // namespace

std::string EmitKeysReference(const CompiledImage& image, const std::string& source) {
    const std::vector<KeyReads> keys = ReadsOfImage(image.Image());
    const ReadsTotal t = TotalOfReads(keys);
    std::string md =
        "# The keys of the database\n\n"
        "Generated from `" +
        source +
        "` by `zeldbc compile --reference`: do not edit.\n\n"
        "Every key a function answers, and the internal keys the Drv handlers ask.  "
        "*Reads* lists every parameter that some setting makes the key read (a switch or "
        "guard on its walk, a computed leaf, an option list's varied parameter and the keys "
        "it asks per item, a command sequence's parts); *i* and *s* give how long "
        "`pIntParams` and `ppStringParams` must be (`cIntParams`, `cStringParams`) for the key "
        "never to answer `DBR_NO_PARAM` or `DBR_NO_STRING_PARAM`.  A key that reads the "
        "printer's data answers `DBR_NO_PRINTER` without a printer.  *Size* is the size of "
        "the answer, or its range over the settings.\n\n" +
        Fmt("Over every key a function answers: the largest answer is %u bytes "
            "(`ZELDB_LARGEST_ANSWER`), and %u integer and %u string parameters are enough "
            "(`ZELDB_INT_PARAMS_NEEDED`, `ZELDB_STRING_PARAMS_NEEDED`).\n",
            t.largest, t.intParams, t.stringParams);
    for (uint32_t family = 0; family < sizeof kFamilies / sizeof kFamilies[0]; family++) {
        std::string rows;
        for (const KeyReads& r : keys)
            if (static_cast<uint32_t>(r.key >> 12) == family) rows += Row(image, source, r);
        if (rows.empty()) continue;
        md += std::string("\n## ") + kFamilies[family] + (family == 5 ? " keys" : " family") +
              "\n\n| Key | Name | Answer | Size | Reads | i | s | Defined | What it holds |\n"
              "|---|---|---|---|---|---|---|---|---|\n" +
              rows;
    }
    return md + ComputedKinds();
}

} // namespace zel
