/*
** decompile.cpp - renders an image back into the description language.
**
** The walk follows the compiler's layout order exactly (see compile.cpp),
** predicting the number that the compiler would give each node.  While the
** image keeps that layout (every image the compiler made does), the text
** compiles back to the same tables; the walk then knows which child is the
** owner of a children block and which is a copy ("@name"), and which case
** target is laid out in place.  When a prediction fails, the image was laid
** out some other way: the walk starts again and renders every node where it
** is first met, which gives an image that answers the same but is numbered
** differently.
**
** A node that is referenced (a shared case target, the owner of a copied
** block, a composite part, a directory key's node that is not a root) gets
** the name nNUMBER after its number in the image.
*/
#include <map>
#include <set>

#include "tools/dsl/ast.h"

namespace zel {

namespace {

std::string Quote(const uint8_t* p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (c == '"') s += "\\\"";
        else if (c == '\\') s += "\\\\";
        else if (c == '\n') s += "\\n";
        else if (c == '\t') s += "\\t";
        else if (c == '\r') s += "\\r";
        else if (c < 0x20 || c > 0x7E) s += Fmt("\\x%02X", c);
        else s += static_cast<char>(c);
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

struct Failed {};

/* The parser's limit on nested nodes; a text nests one level per level of
** evaluation below node 0. */
const uint32_t kMaxTextNesting = 200;

class Decompiler {
public:
    explicit Decompiler(const DataBaseImage& img) : img_(img) {}

    std::string Run() {
        const auto problems = CheckImage(img_, 0, 0);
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
        canonical_ = true;
        try {
            Walk(false);
            ownerFinal_ = owner_;
            Walk(true);
            return out_;
        } catch (Failed&) {
        }
        canonical_ = false;
        referenced_.clear();
        Walk(false);
        Walk(true);
        return out_;
    }

private:
    const DataBaseImage& img_;
    bool canonical_ = true;
    bool render_ = false;
    std::string out_;
    std::set<uint32_t> referenced_, pendingRefs_;
    /* per walk */
    uint32_t next_ = 0;
    std::vector<uint8_t> rendered_;
    std::map<uint32_t, uint32_t> owner_;               /* block start -> owning node */
    std::map<uint32_t, uint32_t> ownerFinal_;          /* the same after the first walk */
    std::vector<std::pair<uint32_t, uint32_t>> copies_; /* node -> block start */
    std::map<uint32_t, uint32_t> alias_;               /* copy -> the node it copies */

    Node N(uint32_t n) const { return img_.nodes[n]; }
    void Fail() {
        if (canonical_) throw Failed();
    }
    static std::string Name(uint32_t n) { return "n" + std::to_string(n); }
    std::string Ref(uint32_t n) {
        /* a node rendered as a copy of another is named by that other */
        for (size_t i = 0; i < alias_.size() && alias_.count(n); ++i) n = alias_[n];
        if (!render_) referenced_.insert(n);
        return "@" + Name(n);
    }
    std::string Def(uint32_t n) { return render_ && referenced_.count(n) ? Name(n) + " = " : ""; }
    static std::string Ind(int d) { return std::string(4 * static_cast<size_t>(d), ' '); }

    uint32_t BlockStart(uint32_t n) const { return NodeIndex(N(n)); }

    void Walk(bool render) {
        render_ = render;
        out_.clear();
        rendered_.assign(img_.nodeCount, 0);
        owner_.clear();
        copies_.clear();
        alias_.clear();
        pendingRefs_.clear();
        const Node zero = N(0);
        std::vector<uint32_t> roots;
        bool zeroIsSeq = NodeKindOf(zero) == NODE_SEQUENCE && NodeCount(zero) > 0;
        if (canonical_ && (!zeroIsSeq || NodeIndex(zero) != 1)) Fail();
        if (zeroIsSeq) {
            ForEachChildNode(&img_, zero, [&](uint32_t c) { roots.push_back(c); });
            owner_[NodeIndex(zero)] = 0;
            rendered_[0] = 1;
            next_ = NodeIndex(zero) + NodeCount(zero);
        } else {
            std::set<uint32_t> seen;
            for (uint32_t i = 0; i < img_.directoryCount; ++i)
                if (seen.insert(img_.directoryNodes[i]).second) roots.push_back(img_.directoryNodes[i]);
        }
        std::map<uint32_t, std::vector<uint32_t>> keysOf;
        for (uint32_t i = 0; i < img_.directoryCount; ++i)
            keysOf[img_.directoryNodes[i]].push_back(img_.directoryKeys[i]);
        std::set<uint32_t> rootSet(roots.begin(), roots.end());

        out_ += "# zeldb database description\n\n";
        for (uint32_t r : roots) Root(r, keysOf.count(r) ? keysOf[r] : std::vector<uint32_t>());

        /* directory keys of nodes that are not roots */
        std::string keyLines;
        for (uint32_t i = 0; i < img_.directoryCount; ++i) {
            const uint32_t n = img_.directoryNodes[i];
            if (rootSet.count(n)) continue;
            if (n == 0 && zeroIsSeq) keyLines += Fmt("key 0x%04X = top\n", img_.directoryKeys[i]);
            else keyLines += Fmt("key 0x%04X = ", img_.directoryKeys[i]) + Ref(n) + "\n";
        }
        /* composite parts name nodes */
        std::string compLines;
        for (uint32_t i = 0; i < img_.compositeCount; ++i) {
            compLines += Fmt("composite 0x%04X =", img_.compositeKeys[i]);
            for (uint32_t l = 0; l < img_.compositePartCounts[i]; ++l) {
                const uint32_t part = img_.compositeParts[img_.compositeFirstParts[i] + l];
                compLines += std::string(l ? ", " : " ") + (part == 0 && zeroIsSeq ? "top" : Ref(part));
            }
            compLines += "\n";
        }
        /* nodes referenced but never met in the walk: defs, in number order */
        std::string defLines;
        for (;;) {
            std::set<uint32_t> want;
            for (uint32_t n : referenced_)
                if (!rendered_[n]) want.insert(n);
            for (uint32_t n : pendingRefs_)
                if (!rendered_[n]) want.insert(n);
            if (want.empty()) break;
            const uint32_t n = *want.begin();
            if (canonical_ && n != next_) Fail();
            if (canonical_) ++next_;
            rendered_[n] = 1;
            defLines += "def " + Name(n) + " = " + Own(n, 0) + "\n";
        }
        for (auto& c : copies_) {
            auto it = owner_.find(c.second);
            if (it == owner_.end()) {
                Fail();
                continue;
            }
            if (N(it->second).ref != N(c.first).ref || N(it->second).info != N(c.first).info) Fail();
            if (!render_) referenced_.insert(it->second);
        }
        if (canonical_ && next_ != img_.nodeCount) Fail();

        if (!keyLines.empty()) out_ += "\n" + keyLines;
        if (!defLines.empty()) out_ += "\n" + defLines;
        if (!compLines.empty()) out_ += "\n" + compLines;
        Options();
        ParameterSets();
    }

    void Root(uint32_t r, const std::vector<uint32_t>& keys) {
        const Node n = N(r);
        const uint32_t k = NodeKindOf(n);
        if (IsLeafKind(k) && keys.size() == 1 && keys[0] == NodeTag(n) && !referenced_.count(r) &&
            !rendered_[r]) {
            rendered_[r] = 1;
            out_ += Fmt("const 0x%04X ", keys[0]) + LeafValue(n, 0) + "\n";
            return;
        }
        std::string head = "root";
        std::string body = Child(r, 0);
        if (body.compare(0, 1, "@") != 0 && render_ && referenced_.count(r)) {
            head += " " + Name(r);
            body = body.substr(Def(r).size());
        }
        if (!keys.empty()) {
            head += " for";
            for (size_t i = 0; i < keys.size(); ++i) head += Fmt(i ? ", 0x%04X" : " 0x%04X", keys[i]);
        }
        out_ += head + " = " + body + "\n";
    }

    /* A node in a child position: rendered here, or a copy of another. */
    std::string Child(uint32_t c, int d) {
        const Node n = N(c);
        const uint32_t k = NodeKindOf(n);
        if (IsLeafKind(k)) {
            if (rendered_[c]) {
                /* met before (as a case target): the same words again */
                return LeafValueWithKey(n, d);
            }
            rendered_[c] = 1;
            return Def(c) + LeafValueWithKey(n, d);
        }
        const uint32_t b = BlockStart(c);
        if (canonical_) {
            if (rendered_[c]) Fail();
            if (b != next_ || owner_.count(b)) {
                copies_.push_back({c, b});
                rendered_[c] = 1; /* its own slot is filled by the copy */
                auto it = owner_.find(b);
                if (it == owner_.end()) {
                    it = ownerFinal_.find(b); /* a copy of a block laid out further on */
                    if (it == ownerFinal_.end()) return "@?";
                }
                alias_[c] = it->second;
                return Ref(it->second);
            }
        } else {
            if (rendered_[c]) return Ref(c);
            auto it = owner_.find(b);
            if (it != owner_.end() && N(it->second).ref == n.ref && N(it->second).info == n.info) {
                rendered_[c] = 1;
                alias_[c] = it->second;
                return Ref(it->second);
            }
        }
        rendered_[c] = 1;
        return Def(c) + Own(c, d);
    }

    /* A case target: laid out here, or the same node as elsewhere. */
    std::string Target(uint32_t t, int d) {
        if (canonical_) {
            if (!rendered_[t] && t == next_) {
                ++next_;
                rendered_[t] = 1;
                return Def(t) + Own(t, d);
            }
            if (!rendered_[t]) pendingRefs_.insert(t);
            return Ref(t);
        }
        if (!rendered_[t]) {
            rendered_[t] = 1;
            if (IsLeafKind(NodeKindOf(N(t)))) return Def(t) + LeafValueWithKey(N(t), d);
            return Def(t) + Own(t, d);
        }
        return Ref(t);
    }

    /* The node's own text; a container or switch also lays out its block. */
    std::string Own(uint32_t c, int d) {
        const Node n = N(c);
        const uint32_t k = NodeKindOf(n);
        if (IsLeafKind(k)) return LeafValueWithKey(n, d);
        const uint32_t b = BlockStart(c);
        if (canonical_ && b != next_) Fail();
        owner_[b] = c;
        if (IsContainer(k)) {
            const uint32_t count = NodeCount(n);
            next_ = b + count;
            std::string s;
            if (k == NODE_GUARDED_LIST) s = Fmt("guarded i%u ", NodeTag(n));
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
        return Switch(c, d);
    }

    std::string Switch(uint32_t c, int d) {
        const Node n = N(c);
        const uint32_t k = NodeKindOf(n), count = NodeCount(n);
        uint32_t first = NodeIndex(n);
        std::string s = "switch ";
        switch (k) {
        case NODE_SWITCH: s += Fmt("i%u", NodeTag(n)); break;
        case NODE_STRING_SWITCH: s += Fmt("s%u", NodeTag(n)); break;
        case NODE_PRINTER_DATA_SWITCH: s += Fmt("printer %u", NodeTag(n)); break;
        case NODE_LOCALE_SWITCH: s += Fmt("locale 0x%04X", NodeTag(n)); break;
        case NODE_MASK_SWITCH: {
            const Node m = N(first);
            s += Fmt("i%u & 0x%X", NodeTag(n), m.info);
            rendered_[first] = 1;
            if (canonical_) {
                ++next_;
                if (NodeIndex(m) != next_) Fail();
            }
            first = NodeIndex(m);
            break;
        }
        }
        if (canonical_) next_ = first + count;
        for (uint32_t i = 0; i < count; ++i) rendered_[first + i] = 1;
        /* label nodes follow the case block, in order */
        for (uint32_t i = 0; i < count; ++i) {
            const Node cs = N(first + i);
            if (NodeKindOf(cs) != NODE_STRING_CASE) continue;
            if (canonical_) {
                if (cs.info != next_ || rendered_[cs.info]) Fail();
                ++next_;
            }
            rendered_[cs.info] = 1;
        }
        s += " {\n";
        uint32_t i = 0;
        while (i < count) {
            const Node cs = N(first + i);
            const uint32_t ck = NodeKindOf(cs), target = NodeIndex(cs);
            std::string line;
            if (ck == NODE_DEFAULT) {
                line = "default";
                ++i;
            } else {
                line = "case ";
                uint32_t j = i;
                while (j < count && NodeKindOf(N(first + j)) != NODE_DEFAULT &&
                       NodeIndex(N(first + j)) == target) {
                    const Node cj = N(first + j);
                    if (j > i) line += ", ";
                    if (NodeKindOf(cj) == NODE_CASE) {
                        line += k == NODE_MASK_SWITCH ? Fmt("0x%X", cj.info) : CaseValue(cj.info);
                    } else if (NodeKindOf(cj) == NODE_RANGE_CASE) {
                        line += CaseValue(static_cast<uint32_t>(img_.int32Pool[cj.info])) + ".." +
                                CaseValue(static_cast<uint32_t>(img_.int32Pool[cj.info + 1]));
                    } else {
                        const Node l = N(cj.info);
                        line += Quote(reinterpret_cast<const uint8_t*>(img_.stringPool) + NodeIndex(l),
                                      NodeCount(l));
                    }
                    ++j;
                }
                i = j;
            }
            s += Ind(d + 1) + line + ": " + Target(target, d + 1) + "\n";
        }
        return s + Ind(d) + "}";
    }

    std::string LeafValueWithKey(Node n, int d) { return Fmt("0x%04X: ", NodeTag(n)) + LeafValue(n, d); }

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
        /* items that no category lists would be lost: the checker allows them */
    }

    void ParameterSets() {
        if (img_.parameterSetSelectorCount) out_ += "\n";
        for (uint32_t r = 0; r < img_.parameterSetSelectorCount; ++r) {
            const uint8_t* row = img_.parameterSetSelectors + r * PARAMETER_SET_SELECTOR_SIZE;
            int f[9];
            for (int k = 0; k < 9; ++k) {
                uint16_t u = static_cast<uint16_t>(row[2 * k] | (row[2 * k + 1] << 8));
                f[k] = k < 5 ? static_cast<int16_t>(u) : u;
            }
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
    Decompiler d(img);
    return d.Run();
}

} // namespace zel
