/*
** hover.cpp - what a hover tells of the word under the pointer (see
** features.h): a key's number, family, name, description, unit and the
** kinds and sizes of its leaves, and the value of the leaf written there;
** a parameter's number, type, name and the keys whose trees test it; a
** node's declaration and its uses.
*/
#include <algorithm>
#include <set>

#include "tools/common/echo.h"
#include "tools/lsp/features.h"

namespace zel::lsp {

namespace {

/* Text of the description in markdown: escaped, its markup characters too. */
std::string Md(const std::string& s) {
    // Each character of the EchoText rendering (limit 200) that markdown could read as markup is
    // prefixed with a backslash, so a description's text is shown literally rather than as
    // emphasis, code or a link.
    std::string out;
    for (char c : EchoText(s, 200)) {
        if (std::string("\\`*_[]<>#|").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Bytes per element of a numeric leaf: 2 for the 16-bit kinds, 4 for int32, and 1 for every other
// kind, so a text or bytes count already reads as bytes; an int16 leaf of count 3 therefore takes
// 6 bytes.
size_t ElementSize(uint32_t kind) {
    switch (kind) {
    case NODE_INT16:
    case NODE_UINT16: return 2;
    case NODE_INT32: return 4;
    default: return 1;
    }
}

/* The values of a numeric leaf, as the pools hold them. */
std::string LeafValues(const DataBaseImage& img, Node leaf) {
    // For a computed leaf the index field is printed as its kind; text and bytes leaves give only
    // their byte count.
    const uint32_t kind = NodeKindOf(leaf), first = NodeIndex(leaf), n = NodeCount(leaf);
    if (kind == NODE_COMPUTED) return "computed kind " + std::to_string(first);
    if (kind == NODE_TEXT || kind == NODE_BYTES) return std::to_string(n) + " bytes";
    std::string out;
    // At most 64 values are listed. Each is read through a one-element node at first + i, so
    // LeafNumber only decodes one pool entry. The loop stops at the first value that cannot be
    // read, leaving the values read so far.
    for (uint32_t i = 0; i < n && i < 64; ++i) {
        uint32_t v = 0;
        if (!LeafNumber(&img, MakeNode(kind, first + i, 0, 1), &v)) break;
        // Values print as signed 32-bit, so a pool word of 0xFFFFFFFF shows as -1.
        out += (i ? ", " : "") + std::to_string(static_cast<int32_t>(v));
    }
    return out;
}

/* "int16 × 2 (4 bytes)" for each kind and size the key's leaves have. */
std::string LeafShapes(const DataBaseImage& img, uint32_t key) {
    // The set holds (kind, count) pairs and keeps them ordered by kind, then count. A computed
    // leaf's count is stored as 0, so all computed leaves of the key fold into one shape.
    std::set<std::pair<uint32_t, uint32_t>> shapes;
    size_t leaves = 0;
    for (uint32_t i = 0; i < img.nodeCount; ++i) {
        const Node n = img.nodes[i];
        // A leaf belongs to the key when its tag equals the key number; every node of the image is
        // scanned, not only those under the top.
        if (!IsLeafKind(NodeKindOf(n)) || NodeTag(n) != key) continue;
        ++leaves;
        shapes.insert({NodeKindOf(n), NodeKindOf(n) == NODE_COMPUTED ? 0 : NodeCount(n)});
    }
    if (leaves == 0) return "no leaf in this description";
    std::string out = std::to_string(leaves) + (leaves == 1 ? " leaf: " : " leaves: ");
    size_t shown = 0;
    for (const auto& s : shapes) {
        // At most six shapes are written: the seventh turns the text into ", ..." and returns at
        // once.
        if (shown++ == 6) return out + ", ...";
        out += (shown > 1 ? ", " : "") + std::string(NodeKindSpelling(s.first));
        if (s.first != NODE_COMPUTED)
            out += " × " + std::to_string(s.second) + " (" +
                   std::to_string(s.second * ElementSize(s.first)) + " bytes)";
    }
    return out;
}

/* The leaf of the key written on the place's line, or -1. */
int64_t LeafHere(const Place& p, uint32_t key) {
    // A leaf is matched to the cursor through the compile's origins, which are indexed like the
    // image's nodes; the loop stops at the shorter of the two.
    const CompiledImage& ci = p.analysis->image;
    const DataBaseImage img = ci.Image();
    const TextLines lines(*p.text);
    size_t line = 0, col = 0;
    lines.PositionOf(p.byte, ENCODING_UTF8, &line, &col);
    for (uint32_t i = 0; i < ci.origins.size() && i < img.nodeCount; ++i) {
        const NodeOrigin& o = ci.origins[i];
        // Both the line and the file must match, since an included file has its own line numbers.
        if (o.line != static_cast<int>(line + 1) || p.analysis->PathOf(o.file) != p.path) continue;
        // The first leaf of that key on the line is taken; any later one on the same line is not
        // considered.
        if (IsLeafKind(NodeKindOf(img.nodes[i])) && NodeTag(img.nodes[i]) == key) return i;
    }
    return -1;
}

/* Every node's parents (a named node may have several). */
std::vector<std::vector<uint32_t>> Parents(const DataBaseImage& img) {
    // The image keeps only downward links, so parents are built by inverting each node's child
    // block. A named node reached from several places ends up with several parents.
    std::vector<std::vector<uint32_t>> up(img.nodeCount);
    for (uint32_t i = 0; i < img.nodeCount; ++i) {
        const NodeBlock b = ChildBlock(&img, img.nodes[i]);
        // Children past the node count are skipped, and a node listed as its own child is not made
        // its own parent.
        for (uint32_t c = 0; c < b.count && b.first + c < img.nodeCount; ++c)
            if (b.first + c != i) up[b.first + c].push_back(i);
    }
    return up;
}

/* How many ways lead from the top (node 0) down to node n: each parent's
** ways, added (memo: -1 not yet known; capped so no sum overflows). */
uint64_t Ways(const std::vector<std::vector<uint32_t>>& up, uint32_t n, std::vector<int64_t>* memo,
              int depth = 0) {
    // Node 0 is the top, so one way reaches it.
    if (n == 0) return 1;
    if ((*memo)[n] >= 0) return static_cast<uint64_t>((*memo)[n]);
    (*memo)[n] = 0; /* a cycle adds nothing */
    uint64_t ways = 0;
    // Beyond 200 levels no further parents are followed and the node counts 0 ways. Each partial
    // sum is capped at 1u << 30 (1073741824), so adding any two capped counts stays far below the
    // 64-bit limit.
    if (depth < 200)
        for (uint32_t p : up[n])
            ways = std::min<uint64_t>(ways + Ways(up, p, memo, depth + 1), 1u << 30);
    (*memo)[n] = static_cast<int64_t>(ways);
    return ways;
}

// The declared name of the parameter with this type and number, or the bare form such as "i7" or
// "s2" when no symbol declares it.
std::string ParamName(const CompiledImage& ci, bool isString, uint32_t index) {
    for (const ParamSymbol& s : ci.paramSymbols)
        if (s.isString == isString && s.index == index) return EchoText(s.name);
    return (isString ? "s" : "i") + std::to_string(index);
}

/* What the step from node n to its parent p asks ("" when it asks nothing). */
std::string Condition(const CompiledImage& ci, const DataBaseImage& img,
                      const std::vector<std::vector<uint32_t>>& up, uint32_t p) {
    // Here p is the parent being stepped into. A guard's value is its own tag, and the integer
    // parameter it checks is the tag of its first parent. A case's switch is likewise its first
    // parent.
    const Node c = img.nodes[p];
    const uint32_t kind = NodeKindOf(c);
    if (kind == NODE_GUARD)
        return up[p].empty() ? ""
                             : ParamName(ci, false, NodeTag(img.nodes[up[p][0]])) + " = " +
                                   std::to_string(NodeTag(c));
    if (!IsCaseKind(kind) || up[p].empty()) return "";
    const Node sw = img.nodes[up[p][0]];
    const bool onString = NodeKindOf(sw) == NODE_STRING_SWITCH;
    std::string param = ParamName(ci, onString, NodeTag(sw));
    // Printer-data and locale switches replace the parameter name entirely. A mask switch keeps
    // the name and appends "& mask".
    if (NodeKindOf(sw) == NODE_PRINTER_DATA_SWITCH)
        param = "printer data " + std::to_string(NodeTag(sw));
    if (NodeKindOf(sw) == NODE_LOCALE_SWITCH) param = "locale";
    if (NodeKindOf(sw) == NODE_MASK_SWITCH) param += " & mask";
    if (kind == NODE_DEFAULT) return param + " = any other value";
    if (kind == NODE_STRING_CASE) return param + " = a label";
    // A range case reads its bounds from two consecutive int32 pool entries starting at info, and
    // is shown only when both lie within the pool. Otherwise it falls through to the single-value
    // form below.
    if (kind == NODE_RANGE_CASE && img.int32Pool && c.info + 1 < img.int32Count)
        return param + " in " + std::to_string(img.int32Pool[c.info]) + ".." +
               std::to_string(img.int32Pool[c.info + 1]);
    // info is shown as a signed 32-bit value.
    return param + " = " + std::to_string(static_cast<int32_t>(c.info));
}

/* The conditions on the first way down to the leaf, outermost first, and
** how many ways there are. */
std::string LeafPath(const CompiledImage& ci, const DataBaseImage& img, uint32_t leaf) {
    // Parent lists are rebuilt on every call, so each key hover with a leaf walks the whole image.
    const std::vector<std::vector<uint32_t>> up = Parents(img);
    std::vector<std::string> conditions;
    std::vector<bool> seen(img.nodeCount);
    // The walk climbs through each node's first parent only. seen stops it when the first parents
    // form a loop; otherwise it ends at a node with no parent, normally the top.
    for (uint32_t n = leaf; !up[n].empty() && !seen[n];) {
        seen[n] = true;
        n = up[n][0];
        const std::string c = Condition(ci, img, up, n);
        // Each condition is inserted at the front, so the outermost test, nearest the top, comes
        // first.
        if (!c.empty()) conditions.insert(conditions.begin(), c);
    }
    // All memo entries start at -1 (not yet known), the state Ways expects.
    std::vector<int64_t> memo(img.nodeCount, -1);
    const uint64_t ways = Ways(up, leaf, &memo);
    // With no condition on the way, the leaf is reported as asked under any parameters.
    std::string s = conditions.empty() ? "asked under any parameters" : "asked when";
    for (size_t i = 0; i < conditions.size(); ++i) s += (i ? ", " : " ") + Md(conditions[i]);
    s += "\n\nreached by " + std::to_string(ways) + (ways == 1 ? " way" : " ways") +
         " from the top of the database";
    return s;
}

std::string KeyHover(const Place& p, const Target& t) {
    // The header line always shows the number and family; a key symbol, when the compile has one,
    // adds the name, description and unit.
    const DataBaseImage img = p.analysis->image.Image();
    std::string s = "**key " + KeyHex(t.key) + "** (" + FamilyOfKey(t.key) + ")";
    if (t.keySymbol) {
        // The name is wrapped in backticks rather than escaped, since markup characters inside a
        // code span are not read as markup.
        s += " `" + EchoText(t.keySymbol->name) + "`"; /* a name: no markup in it */
        if (!t.keySymbol->description.empty()) s += "\n\n" + Md(t.keySymbol->description);
        if (!t.keySymbol->unit.empty()) s += "\n\nunit: " + Md(t.keySymbol->unit);
    }
    s += "\n\n" + LeafShapes(img, t.key);
    // The leaf's value and path are added only when the word under the pointer is followed
    // directly by ':', i.e. it is a key written as an entry and not merely mentioned.
    const int64_t leaf = p.word && CharAfter(*p.text, *p.word) == ':' ? LeafHere(p, t.key) : -1;
    if (leaf >= 0) {
        const Node n = img.nodes[leaf];
        s += "\n\nthis leaf: " + std::string(NodeKindSpelling(NodeKindOf(n))) + " " +
             LeafValues(img, n) + "\n\n" +
             LeafPath(p.analysis->image, img, static_cast<uint32_t>(leaf));
    }
    return s;
}

/* The keys of the leaves under the switches and guarded lists that test
** the parameter. */
std::set<uint32_t> KeysReading(const DataBaseImage& img, bool isString, uint32_t index) {
    // Every switch of the matching kind whose tag equals the parameter number seeds a depth-first
    // walk. The leaves it reaches give their keys. Integer parameters are tested by switches, mask
    // switches and guarded lists; string parameters only by string switches.
    std::set<uint32_t> keys;
    std::vector<uint32_t> stack;
    for (uint32_t i = 0; i < img.nodeCount; ++i) {
        const uint32_t kind = NodeKindOf(img.nodes[i]);
        const bool tests =
            isString ? kind == NODE_STRING_SWITCH
                     : kind == NODE_SWITCH || kind == NODE_MASK_SWITCH || kind == NODE_GUARDED_LIST;
        if (tests && NodeTag(img.nodes[i]) == index) stack.push_back(i);
    }
    std::vector<bool> seen(img.nodeCount);
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        // seen keeps a node shared by several switches from being walked twice. Out-of-range
        // indices are dropped.
        if (i >= img.nodeCount || seen[i]) continue;
        seen[i] = true;
        const Node n = img.nodes[i];
        if (IsLeafKind(NodeKindOf(n))) {
            keys.insert(NodeTag(n));
            continue;
        }
        const NodeBlock b = ChildBlock(&img, n);
        for (uint32_t c = 0; c < b.count && b.first + c < img.nodeCount; ++c)
            stack.push_back(b.first + c);
    }
    return keys;
}

std::string ParamHover(const Place& p, const Target& t) {
    const CompiledImage& ci = p.analysis->image;
    std::string s = std::string("**parameter ") + (t.isString ? "s" : "i") +
                    std::to_string(t.index) + "** (" + (t.isString ? "string" : "integer") + ")";
    if (t.paramSymbol) {
        s += " `" + EchoText(t.paramSymbol->name) + "`";
        if (!t.paramSymbol->description.empty()) s += "\n\n" + Md(t.paramSymbol->description);
    }
    const std::set<uint32_t> keys = KeysReading(ci.Image(), t.isString, t.index);
    // The count covers every key found, even when the list below is cut short.
    s += "\n\n" + (keys.empty() ? std::string("no key's tree tests it")
                                : "tested by " + std::to_string(keys.size()) +
                                      (keys.size() == 1 ? " key:" : " keys:"));
    size_t shown = 0;
    for (uint32_t k : keys) {
        // At most 20 keys are listed, then " ..." ends the list.
        if (shown++ == 20) {
            s += " ...";
            break;
        }
        s += " " + KeyHex(k);
        // Every key symbol with this number adds its name, so a key declared under two names shows
        // both.
        for (const KeySymbol& ks : ci.keySymbols)
            if (ks.key == k) s += " (" + Md(ks.name) + ")";
    }
    return s;
}

std::string NodeHover(const Place& p, const Target& t) {
    const CompiledImage& ci = p.analysis->image;
    // t.name comes without the '@', as Resolve takes it from the word's text.
    auto it = ci.names.find(t.name);
    if (it == ci.names.end()) return "**@" + Md(t.name) + "**: no node has this name";
    std::string s = "**@" + Md(t.name) + "**: node " + std::to_string(it->second);
    const DataBaseImage img = ci.Image();
    // The kind and definition site are added only when the node index and origin are in range; an
    // origin line of 0 means no known line.
    if (it->second < img.nodeCount)
        s += ", " + std::string(NodeKindSpelling(NodeKindOf(img.nodes[it->second])));
    if (it->second < ci.origins.size() && ci.origins[it->second].line > 0)
        s += ", defined at " + Md(ci.origins[it->second].file) + ":" +
             std::to_string(ci.origins[it->second].line);
    size_t users = 0;
    std::string where;
    // Uses are found by scanning every text of the compile for @name words, the same rule Uses
    // applies to nodes.
    for (const auto& file : p.analysis->texts) {
        for (const Word& w : ScanWords(file.second)) {
            if (w.type != WORD_REF || w.text != t.name) continue;
            // All uses are counted, but only the first ten are listed, each as file name without
            // directory and 1-based line.
            if (users++ < 10) {
                size_t line = 0, col = 0;
                TextLines(file.second).PositionOf(w.begin, ENCODING_UTF8, &line, &col);
                where += "\n- " + Md(file.first.substr(file.first.find_last_of('/') + 1)) + ":" +
                         std::to_string(line + 1);
            }
        }
    }
    s += "\n\nused " + std::to_string(users) + (users == 1 ? " time" : " times") + where;
    return s;
}

} // namespace

Json Hover(const Place& p, Encoding e) {
    // Hover text is chosen by what Resolve makes of the word; a word it resolves to nothing yields
    // an empty text and a null result.
    const Target t = Resolve(p);
    std::string text;
    if (t.kind == Target::KEY)
        text = KeyHover(p, t);
    else if (t.kind == Target::PARAM)
        text = ParamHover(p, t);
    else if (t.kind == Target::NODE)
        text = NodeHover(p, t);
    else if (t.kind == Target::INCLUDE)
        text = "include **" + Md(t.path) + "**";
    if (text.empty()) return nullptr;
    // The range is that of the hovered word, so the client can highlight it.
    return {{"contents", {{"kind", "markdown"}, {"value", text}}},
            {"range", RangeOf(*p.text, p.word->begin, p.word->end, e)}};
}

} // namespace zel::lsp
