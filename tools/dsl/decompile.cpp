/*
** decompile.cpp - renders an image back into the description language.
**
** It renders only an image that keeps every invariant of CheckImage, the
** compiler's form included; the checker also reports how the compiler laid
** the image out (check.h: which node where a node goes is a copy, which
** case target is written at its case, which nodes are defs), and the text
** follows that layout in the compiler's order, so that it compiles back to
** the same tables.
**
** A node that is referenced (a copy's node, a case target written
** elsewhere, a def, a composite part, a directory key's node that is not a
** root) gets the name nNUMBER after its number in the image.
**
** Rendered from a compiled description, the text keeps the description's
** names: its keyname and param declarations first, key and parameter names
** wherever their numbers stood, and each node's own name (root, def or
** `name = node`) where the node is laid out, with an nNUMBER only for a
** referenced node the text left unnamed (never one the text uses).  Names
** change no table, so the text still compiles to the same image; an image
** without names renders exactly as before.
*/
#include <map>

#include "tools/dsl/ast.h"
#include "tools/dsl/check.h"

namespace zel {

namespace {

std::string Quote(const uint8_t* p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (c == '"')
            s += "\\\"";
        else if (c == '\\')
            s += "\\\\";
        else if (c == '\n')
            s += "\\n";
        else if (c == '\t')
            s += "\\t";
        else if (c == '\r')
            s += "\\r";
        else if (c < 0x20 || c > 0x7E)
            s += Fmt("\\x%02X", c);
        else
            s += static_cast<char>(c);
    }
    return s + "\"";
}

/* Bytes as hex groups and texts: printable runs of 3 or more become texts. */
std::string ByteString(const uint8_t* p, size_t n) {
    if (n == 0) return "<>";
    std::string out;
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && p[j] >= 0x20 && p[j] <= 0x7E) ++j;
        if (j - i >= 3 || (j == n && i == 0 && j > 0)) {
            if (!out.empty()) out += ' ';
            out += Quote(p + i, j - i);
            i = j;
            continue;
        }
        /* hex up to the next printable run of 3 */
        size_t k = i;
        while (k < n) {
            size_t r = k;
            while (r < n && p[r] >= 0x20 && p[r] <= 0x7E) ++r;
            if (r - k >= 3) break;
            k = r > k ? r : k + 1;
        }
        if (!out.empty()) out += ' ';
        out += '<';
        for (size_t m = i; m < k; ++m) out += Fmt(m == i ? "%02X" : " %02X", p[m]);
        out += '>';
        i = k;
    }
    return out;
}

std::string CaseValue(uint32_t v) {
    if (v >= 0x80000000u) return std::to_string(static_cast<int32_t>(v));
    if (v >= 0x10000u) return Fmt("0x%X", v);
    return std::to_string(v);
}

/* The parser's limit on nested nodes; a text nests one level per level of
** evaluation below node 0. */
const uint32_t kMaxTextNesting = 200;

class Decompiler {
public:
    Decompiler(const DataBaseImage& img, const CompiledImage* names) : img_(img), source_(names) {}

    std::string Run() {
        const auto problems = CheckImageScoped(img_, 0, 0, nullptr, CHECK_ALL, &layout_);
        if (!problems.empty()) {
            std::string s = "# this image is not valid and cannot be rendered:\n";
            for (const auto& p : problems) s += "#   " + p + "\n";
            return s + "!invalid\n";
        }
        /* the walk below recurses once per nesting level of the text */
        const uint32_t depth = ImageDepth(img_);
        if (depth > kMaxTextNesting)
            return Fmt("# this image nests %u evaluations deep; a description nests at most %u "
                       "levels, so it cannot be rendered\n!invalid\n",
                       depth, kMaxTextNesting);
        NameReferencedNodes();
        NameNodes();
        out_ = "# zeldb database description\n\n";
        Symbols();
        Roots();
        Keys();
        Defs();
        Composites();
        Options();
        ParameterSets();
        return out_;
    }

private:
    const DataBaseImage& img_;
    const CompiledImage* source_; /* the description's names, or null */
    ImageLayout layout_;
    std::string out_;
    std::vector<uint8_t> named_; /* written as "NAME = ..." where it is laid out */
    std::vector<uint8_t> rootSlot_;
    std::vector<std::string> names_; /* each node's name in the text */
    std::map<uint16_t, std::string> keyNames_;
    std::map<std::pair<bool, uint32_t>, std::string> paramNames_;

    Node N(uint32_t n) const { return img_.nodes[n]; }
    std::string Name(uint32_t n) const { return names_[n]; }
    std::string Ref(uint32_t n) const { return "@" + Name(n); }
    std::string Def(uint32_t n) const { return named_[n] ? Name(n) + " = " : ""; }
    static std::string Ind(int d) { return std::string(4 * static_cast<size_t>(d), ' '); }

    /* A key or parameter as the text writes it: its name, else its number. */
    std::string KeyText(uint32_t key) const {
        const auto it = keyNames_.find(static_cast<uint16_t>(key));
        return it != keyNames_.end() ? it->second : Fmt("0x%04X", key);
    }
    std::string ParamText(bool isString, uint32_t index) const {
        const auto it = paramNames_.find({isString, index});
        if (it != paramNames_.end()) return it->second;
        return Fmt(isString ? "s%u" : "i%u", index);
    }

    /* Every node's name: the description's own (a named node is written
    ** with it where it is laid out, referenced or not), else nNUMBER for a
    ** referenced node, suffixed until it is a name the text does not use. */
    void NameNodes() {
        const uint32_t n = img_.nodeCount;
        names_.assign(n, std::string());
        std::map<std::string, uint32_t> given;
        if (source_ != nullptr)
            for (const auto& kv : source_->names)
                if (kv.second > 0 && kv.second < n && names_[kv.second].empty()) {
                    names_[kv.second] = kv.first;
                    given[kv.first] = kv.second;
                    named_[kv.second] = 1;
                }
        for (uint32_t c = 0; c < n; ++c) {
            if (!named_[c] || !names_[c].empty()) continue;
            std::string name = "n" + std::to_string(c);
            while (given.count(name)) name += "_";
            names_[c] = name;
        }
        if (source_ == nullptr) return;
        for (const KeySymbol& k : source_->keySymbols) keyNames_[k.key] = k.name;
        for (const ParamSymbol& p : source_->paramSymbols)
            paramNames_[{p.isString, p.index}] = p.name;
    }

    /* The keyname and param declarations, in the order the text gave them. */
    void Symbols() {
        if (source_ == nullptr) return;
        auto text = [](const std::string& s) {
            return Quote(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        };
        std::string lines;
        for (const KeySymbol& k : source_->keySymbols) {
            lines += Fmt("keyname %s = 0x%04X", k.name.c_str(), k.key);
            if (!k.description.empty()) lines += " " + text(k.description);
            if (!k.unit.empty()) lines += " unit " + text(k.unit);
            lines += "\n";
        }
        for (const ParamSymbol& p : source_->paramSymbols) {
            lines += Fmt("param %s = %c%u", p.name.c_str(), p.isString ? 's' : 'i', p.index);
            if (!p.description.empty()) lines += " " + text(p.description);
            lines += "\n";
        }
        if (!lines.empty()) out_ += lines + "\n";
    }

    /* A node that '@' names somewhere: a copy's node, a case target laid
    ** out elsewhere, a def, a composite part or a key's node (but node 0,
    ** which is "top", and the roots, which carry their keys). */
    void NameReferencedNodes() {
        const uint32_t n = img_.nodeCount;
        named_.assign(n, 0);
        rootSlot_.assign(n, 0);
        for (uint32_t i = 1; i <= NodeCount(N(0)); ++i) rootSlot_[i] = 1;
        for (uint32_t c = 0; c < n; ++c) {
            if (layout_.copyOf[c] != kNoNode) named_[layout_.copyOf[c]] = 1;
            if (!IsSwitch(NodeKindOf(N(c)))) continue;
            CaseRuns(c, [&](uint32_t from, uint32_t to, uint32_t t) {
                if (!LaysOut(from, to, t)) named_[t] = 1;
            });
        }
        for (uint32_t d : layout_.defs) named_[d] = 1;
        for (uint32_t i = 0; i < img_.directoryCount; ++i)
            if (!rootSlot_[img_.directoryNodes[i]]) named_[img_.directoryNodes[i]] = 1;
        for (uint32_t i = 0; i < img_.compositePartCount; ++i) named_[img_.compositeParts[i]] = 1;
        named_[0] = 0;
    }

    /* The cases of switch sw in the runs that share a target, as a line of
    ** text writes them (a default stands alone): fn(first case, end, target). */
    template <class F>
    void CaseRuns(uint32_t sw, F fn) const {
        uint32_t first = NodeIndex(N(sw));
        if (NodeKindOf(N(sw)) == NODE_MASK_SWITCH) first = NodeIndex(N(first));
        const uint32_t count = NodeCount(N(sw));
        for (uint32_t i = 0, j; i < count; i = j) {
            const uint32_t t = NodeIndex(N(first + i));
            j = i + 1;
            if (NodeKindOf(N(first + i)) != NODE_DEFAULT)
                while (j < count && NodeKindOf(N(first + j)) != NODE_DEFAULT &&
                       NodeIndex(N(first + j)) == t)
                    ++j;
            fn(first + i, first + j, t);
        }
    }
    /* Whether one of the cases from..to lays target t out. */
    bool LaysOut(uint32_t from, uint32_t to, uint32_t t) const {
        return layout_.placedBy[t] >= from && layout_.placedBy[t] < to;
    }

    void Roots() {
        std::map<uint32_t, std::vector<uint32_t>> keysOf;
        for (uint32_t i = 0; i < img_.directoryCount; ++i)
            keysOf[img_.directoryNodes[i]].push_back(img_.directoryKeys[i]);
        for (uint32_t r = 1; r <= NodeCount(N(0)); ++r)
            Root(r, keysOf.count(r) ? keysOf[r] : std::vector<uint32_t>());
    }

    void Root(uint32_t r, const std::vector<uint32_t>& keys) {
        const Node n = N(r);
        const bool copy = layout_.copyOf[r] != kNoNode;
        if (IsLeafKind(NodeKindOf(n)) && keys.size() == 1 && keys[0] == NodeTag(n) && !named_[r] &&
            !copy) {
            out_ += "const " + KeyText(keys[0]) + " " + LeafValue(n, 0) + "\n";
            return;
        }
        std::string head = "root";
        if (named_[r]) head += " " + Name(r);
        if (!keys.empty()) {
            head += " for";
            for (size_t i = 0; i < keys.size(); ++i) head += (i ? ", " : " ") + KeyText(keys[i]);
        }
        out_ += head + " = " + (copy ? Ref(layout_.copyOf[r]) : Own(r, 0)) + "\n";
    }

    /* Directory keys of nodes that are not roots. */
    void Keys() {
        std::string lines;
        for (uint32_t i = 0; i < img_.directoryCount; ++i) {
            const uint32_t n = img_.directoryNodes[i];
            if (rootSlot_[n]) continue;
            lines +=
                "key " + KeyText(img_.directoryKeys[i]) + " = " + (n == 0 ? "top" : Ref(n)) + "\n";
        }
        if (!lines.empty()) out_ += "\n" + lines;
    }

    void Defs() {
        if (layout_.defs.empty()) return;
        out_ += "\n";
        for (uint32_t d : layout_.defs) out_ += "def " + Name(d) + " = " + Own(d, 0) + "\n";
    }

    void Composites() {
        if (img_.compositeCount == 0) return;
        out_ += "\n";
        for (uint32_t i = 0; i < img_.compositeCount; ++i) {
            out_ += "composite " + KeyText(img_.compositeKeys[i]) + " =";
            for (uint32_t l = 0; l < img_.compositePartCounts[i]; ++l) {
                const uint32_t part = img_.compositeParts[img_.compositeFirstParts[i] + l];
                out_ += std::string(l ? ", " : " ") + (part == 0 ? "top" : Ref(part));
            }
            out_ += "\n";
        }
    }

    /* A node where a node goes: a copy of another, or laid out here. */
    std::string Child(uint32_t c, int d) {
        if (layout_.copyOf[c] != kNoNode) return Ref(layout_.copyOf[c]);
        return Def(c) + Own(c, d);
    }

    /* The node's own text; a container or switch also writes its block. */
    std::string Own(uint32_t c, int d) {
        const Node n = N(c);
        const uint32_t k = NodeKindOf(n);
        if (IsLeafKind(k)) return LeafValueWithKey(n, d);
        if (!IsContainer(k)) return Switch(c, d);
        const uint32_t b = NodeIndex(n), count = NodeCount(n);
        std::string s;
        if (k == NODE_GUARDED_LIST) s = "guarded " + ParamText(false, NodeTag(n)) + " ";
        if (k == NODE_GUARD) s = Fmt("guard %u ", NodeTag(n));
        std::vector<std::string> parts;
        size_t width = s.size() + 4;
        bool flat = true;
        for (uint32_t i = 0; i < count; ++i) {
            parts.push_back(Child(b + i, d + 1));
            width += parts.back().size() + 2;
            flat = flat && parts.back().find('\n') == std::string::npos;
        }
        /* a short block of one-line nodes reads best on one line */
        if (flat && width + 4 * static_cast<size_t>(d) <= 80) {
            s += "{ ";
            for (size_t i = 0; i < parts.size(); ++i) s += (i ? "  " : "") + parts[i];
            return s + " }";
        }
        s += "{\n";
        for (const std::string& p : parts) s += Ind(d + 1) + p + "\n";
        return s + Ind(d) + "}";
    }

    std::string Switch(uint32_t c, int d) {
        const Node n = N(c);
        const uint32_t k = NodeKindOf(n);
        std::string s = "switch ";
        switch (k) {
        case NODE_SWITCH: s += ParamText(false, NodeTag(n)); break;
        case NODE_STRING_SWITCH: s += ParamText(true, NodeTag(n)); break;
        case NODE_PRINTER_DATA_SWITCH: s += Fmt("printer %u", NodeTag(n)); break;
        case NODE_LOCALE_SWITCH: s += Fmt("locale 0x%04X", NodeTag(n)); break;
        case NODE_MASK_SWITCH:
            s += ParamText(false, NodeTag(n)) + Fmt(" & 0x%X", N(NodeIndex(n)).info);
            break;
        }
        s += " {\n";
        /* cases in a row with one target share a line; the target is
        ** written there when one of them lays it out, else named */
        CaseRuns(c, [&](uint32_t from, uint32_t to, uint32_t t) {
            std::string line = NodeKindOf(N(from)) == NODE_DEFAULT ? "default" : "case ";
            for (uint32_t i = from; i < to && NodeKindOf(N(from)) != NODE_DEFAULT; ++i)
                line += (i > from ? ", " : "") + CaseItem(k, N(i));
            const std::string target = LaysOut(from, to, t) ? Def(t) + Own(t, d + 1) : Ref(t);
            s += Ind(d + 1) + line + ": " + target + "\n";
        });
        return s + Ind(d) + "}";
    }

    std::string CaseItem(uint32_t switchKind, Node c) const {
        if (NodeKindOf(c) == NODE_CASE)
            return switchKind == NODE_MASK_SWITCH ? Fmt("0x%X", c.info) : CaseValue(c.info);
        if (NodeKindOf(c) == NODE_RANGE_CASE)
            return CaseValue(static_cast<uint32_t>(img_.int32Pool[c.info])) + ".." +
                   CaseValue(static_cast<uint32_t>(img_.int32Pool[c.info + 1]));
        const Node l = N(c.info);
        const uint8_t* labels = reinterpret_cast<const uint8_t*>(img_.stringPool);
        return Quote(labels + NodeIndex(l), NodeCount(l));
    }

    std::string LeafValueWithKey(Node n, int d) {
        return KeyText(NodeTag(n)) + ": " + LeafValue(n, d);
    }

    std::string LeafValue(Node n, int d) {
        const uint32_t k = NodeKindOf(n), index = NodeIndex(n), count = NodeCount(n);
        switch (k) {
        case NODE_COMPUTED: return Fmt("computed %u", count);
        case NODE_TEXT: return "text " + Quote(img_.bytePool + index, count - 1);
        case NODE_BYTES: return "bytes " + ByteString(img_.bytePool + index, count);
        default: break;
        }
        std::vector<int64_t> v;
        for (uint32_t i = 0; i < count; ++i) {
            switch (k) {
            case NODE_INT8: v.push_back(static_cast<int8_t>(img_.bytePool[index + i])); break;
            case NODE_UINT8: v.push_back(img_.bytePool[index + i]); break;
            case NODE_INT16: v.push_back(static_cast<int16_t>(img_.int16Pool[index + i])); break;
            case NODE_UINT16: v.push_back(img_.int16Pool[index + i]); break;
            default: v.push_back(img_.int32Pool[index + i]); break;
            }
        }
        std::string s;
        if (v.empty()) return std::string(dsl::LeafKindName(k)) + " ()";
        if (dsl::NarrowestKind(v) != k) s = std::string(dsl::LeafKindName(k)) + " ";
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) s += (i % 16 == 0) ? ",\n" + Ind(d + 1) : ", ";
            s += std::to_string(v[i]);
        }
        return s;
    }

    void Options() {
        if (img_.optionListCount == 0) return;
        out_ += "\n";
        for (uint32_t i = 0; i < img_.optionListCount; ++i) {
            out_ += Fmt("options %u {", img_.optionCategories[i]);
            for (uint32_t k = 0; k < img_.optionItemCounts[i]; ++k) {
                const uint32_t at = img_.optionFirstItems[i] + k;
                out_ += (k % 6 == 0) ? "\n    " : " ";
                out_ += Fmt("%u: %u,", img_.optionItemIds[at], img_.optionItemValues[at]);
            }
            out_ += "\n}\n";
        }
    }

    void ParameterSets() {
        if (img_.parameterSetSelectorCount) out_ += "\n";
        for (uint32_t r = 0; r < img_.parameterSetSelectorCount; ++r) {
            const uint8_t* row = SelectorRow(&img_, r);
            int f[PARAMETER_SET_SELECTOR_FIELDS];
            for (uint32_t k = 0; k < PARAMETER_SET_SELECTOR_FIELDS; ++k)
                f[k] = k < PARAMETER_SET_SELECTOR_KEYS ? SelectorKeyField(row, k)
                                                       : SelectorField(row, k);
            out_ += Fmt("paramset selector (%d, %d, %d, %d, %d) -> (%d, %d, %d, %d)\n", f[0], f[1],
                        f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
        }
        const uint8_t* parts[4] = {img_.parameterSetPartA, img_.parameterSetPartB,
                                   img_.parameterSetPartC, img_.parameterSetPartD};
        const uint32_t counts[4] = {img_.parameterSetPartACount, img_.parameterSetPartBCount,
                                    img_.parameterSetPartCCount, img_.parameterSetPartDCount};
        const uint32_t sizes[4] = {PARAMETER_SET_PART_A_SIZE, PARAMETER_SET_PART_B_SIZE,
                                   PARAMETER_SET_PART_C_SIZE, PARAMETER_SET_PART_D_SIZE};
        for (int k = 0; k < 4; ++k) {
            if (counts[k]) out_ += "\n";
            for (uint32_t r = 0; r < counts[k]; ++r) {
                out_ += Fmt("paramset %c <", 'a' + k);
                for (uint32_t i = 0; i < sizes[k]; ++i)
                    out_ += Fmt(i ? " %02X" : "%02X", parts[k][r * sizes[k] + i]);
                out_ += ">\n";
            }
        }
    }
};

} // namespace

std::string DecompileImage(const DataBaseImage& img) {
    Decompiler d(img, nullptr);
    return d.Run();
}

std::string DecompileImage(const CompiledImage& image) {
    const DataBaseImage img = image.Image();
    Decompiler d(img, &image);
    return d.Run();
}

} // namespace zel
