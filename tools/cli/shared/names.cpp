/*
** names.cpp - the author's names: node names and the lines that wrote each
** node, key and parameter symbols, from the compiled description.  Every
** lookup falls back to the numbers when the description gave no name, so a
** database without its text still reads (as node and key numbers).
*/
#include "tools/cli/shared/cli.h"

#include <cctype>

#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

Names::Names(std::shared_ptr<const CompiledImage> compiled) : c_(std::move(compiled)) {
    if (!c_) return;
    /* the origins name the nodes; the name map is the fallback for an
    ** image compiled before origins were kept */
    for (size_t n = 0; n < c_->origins.size(); n++)
        if (!c_->origins[n].name.empty())
            nodeNames_[static_cast<uint32_t>(n)] = c_->origins[n].name;
    for (const auto& [name, number] : c_->names)
        if (!nodeNames_.count(number)) nodeNames_[number] = name;
}

std::string Names::NodeName(uint32_t number) const {
    const auto it = nodeNames_.find(number);
    return it == nodeNames_.end() ? std::string() : it->second;
}

bool Names::Location(uint32_t number, std::string* file, int* line) const {
    if (!c_ || number >= c_->origins.size()) return false;
    const NodeOrigin& o = c_->origins[number];
    if (o.line <= 0) return false;
    /* the main file by its own name, an included one from the main file's
    ** folder (the compiler names it so): "paper.zdl", "drv/paper.zdl" */
    const size_t slash = o.file.find_last_of("/\\");
    *file =
        o.file != c_->mainFile || slash == std::string::npos ? o.file : o.file.substr(slash + 1);
    *line = o.line;
    return true;
}

std::string Names::Where(uint32_t number) const {
    std::string file;
    int line = 0;
    return Location(number, &file, &line) ? EchoText(file, 0) + ":" + std::to_string(line) : "";
}

std::string Names::Node(uint32_t number) const {
    const std::string name = NodeName(number), where = Where(number);
    if (!name.empty()) return where.empty() ? name : name + " (" + where + ")";
    if (!where.empty()) return where;
    return "node " + std::to_string(number);
}

int64_t Names::NodeNamed(const std::string& name) const {
    for (const auto& [number, n] : nodeNames_)
        if (n == name) return number;
    return -1;
}

const KeySymbol* Names::Key(uint16_t key) const {
    if (!c_) return nullptr;
    for (const KeySymbol& k : c_->keySymbols)
        if (k.key == key) return &k;
    return nullptr;
}

const KeySymbol* Names::KeyNamed(const std::string& name) const {
    if (!c_) return nullptr;
    for (const KeySymbol& k : c_->keySymbols)
        if (k.name == name) return &k;
    return nullptr;
}

std::string Names::KeyText(uint16_t key) const {
    const KeySymbol* k = Key(key);
    return k ? k->name + " (" + Hex(key) + ")" : Hex(key);
}

const ParamSymbol* Names::Param(bool isString, uint32_t index) const {
    if (!c_) return nullptr;
    for (const ParamSymbol& p : c_->paramSymbols)
        if (p.isString == isString && p.index == index) return &p;
    return nullptr;
}

const ParamSymbol* Names::ParamNamed(const std::string& name) const {
    if (!c_) return nullptr;
    for (const ParamSymbol& p : c_->paramSymbols)
        if (p.name == name) return &p;
    return nullptr;
}

std::string Names::ParamText(bool isString, uint32_t index) const {
    const ParamSymbol* p = Param(isString, index);
    return p ? p->name : (isString ? "s" : "i") + std::to_string(index);
}

std::vector<std::string> Names::KeyNames() const {
    std::vector<std::string> out;
    if (c_)
        for (const KeySymbol& k : c_->keySymbols) out.push_back(k.name);
    return out;
}

std::vector<std::string> Names::ParamNames() const {
    std::vector<std::string> out;
    if (c_)
        for (const ParamSymbol& p : c_->paramSymbols) out.push_back(p.name);
    return out;
}

std::vector<std::string> Names::NodeNames() const {
    std::vector<std::string> out;
    for (const auto& entry : nodeNames_) out.push_back(entry.second);
    return out;
}

/* A number on the command line starts with a digit or a sign. */
static bool LooksNumeric(const std::string& text) {
    return !text.empty() &&
           (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+');
}

uint16_t KeyArg(const std::string& text, const Database& db) {
    if (LooksNumeric(text)) return ParseKey(text);
    if (const KeySymbol* k = db.GetNames().KeyNamed(text)) return k->key;
    const Names& names = db.GetNames();
    throw ToolError("key: '" + EchoText(text) + "' is neither a number nor a key named in " +
                    EchoText(db.name, 0) + Suggest(text, names.KeyNames()));
}

uint32_t ParamArg(const std::string& text, const Names& names, bool defaultString, bool* isString,
                  const std::string& what) {
    *isString = defaultString;
    if (LooksNumeric(text)) return static_cast<uint32_t>(ParseNumber(text, 0, 0xFFFF, what));
    if (const ParamSymbol* p = names.ParamNamed(text)) {
        *isString = p->isString;
        return p->index;
    }
    /* i28 / s1 */
    if (text.size() > 1 && (text[0] == 'i' || text[0] == 'I' || text[0] == 's' || text[0] == 'S') &&
        std::isdigit(static_cast<unsigned char>(text[1]))) {
        *isString = text[0] == 's' || text[0] == 'S';
        return static_cast<uint32_t>(ParseNumber(text.substr(1), 0, 0xFFFF, what));
    }
    if (text.empty()) return static_cast<uint32_t>(ParseNumber(text, 0, 0xFFFF, what));
    throw ToolError(what + ": '" + EchoText(text) +
                    "' is neither a number nor a parameter named in the description" +
                    Suggest(text, names.ParamNames()));
}

} // namespace zel::cli
