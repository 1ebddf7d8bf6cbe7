/*
** trees.cpp - reading a key's trees: what a node is, which nodes a key's
** answer depends on, which parameter values the trees test, the tree as
** text (`tree`), the directory (`keys`) and the path of one evaluation
** (`explain`).
**
** The path comes from the library's own evaluator (engine/evaluate_walk.h)
** instantiated here with a tracer that records it; nothing here decides a
** branch itself.  Every node number read from the image is bounds-checked,
** and renderings stop at a fixed depth, so a malformed image cannot make
** the tool loop.
*/
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "computed/computed.h"
#include "engine/evaluate_walk.h"
#include "platform/platform.h"
#include "tools/cli/cli.h"
#include "tools/cli/commands.h"
#include "tools/dsl/dsl.h"

namespace zeldb_cli {

using namespace zel;

// Reads a key's node trees out of a database image and shows them three ways: the `keys` listing,
// the `tree` rendering and the `explain` trace of one evaluation. TreesOfKey turns a key's route
// into the list of roots to read, and both RunTree and CollectTestedValues start from that list.
// TreeWriter needs Count to run over a whole tree before Write, because Write names a node only
// when Count has seen it reached more than once. The explain path runs the engine's Walk with a
// Recorder whose callbacks build a flat list of steps, which RenderSteps turns into indented lines
// before the real answer from Ask is appended.
static const int kMaxDepth = 64;

// Only "child" has an irregular plural here; any other word just gets an "s", so Plural(0, "case")
// gives "0 cases" and Plural(1, "part") gives "1 part".
static std::string Plural(uint32_t n, const std::string& word) {
    if (n == 1) return "1 " + word;
    return std::to_string(n) + " " + (word == "child" ? std::string("children") : word + "s");
}

/* The mask of a mask switch, or false when its mask node is malformed. */
static bool MaskOf(const DataBaseImage* img, Node sw, Node* pMask) {
    // The switch's index field is the number of its mask node, so a failed read or a node of
    // another kind both count as a bad mask.
    return NodeAt(img, NodeIndex(sw), pMask) && NodeKindOf(*pMask) == NODE_MASK;
}

/* The node number of a switch's first case: a mask switch's cases follow
** its mask node; false when that mask node is missing. */
static bool FirstCase(const DataBaseImage* img, Node sw, uint32_t* pFirst) {
    Node mask;
    // A plain switch's index field points straight at its case block; for a mask switch the block
    // starts at the number held in the mask node's own index field.
    if (NodeKindOf(sw) != NODE_MASK_SWITCH) *pFirst = NodeIndex(sw);
    else if (MaskOf(img, sw, &mask)) *pFirst = NodeIndex(mask);
    else return false;
    return true;
}

/* The label text of a string case, or false. */
static bool LabelOf(const DataBaseImage* img, Node c, std::string* pText) {
    Node label;
    // The case's info field is the number of its label node, which must be a bytes node whose
    // index and count address the string pool.
    if (!NodeAt(img, c.info, &label) || NodeKindOf(label) != NODE_BYTES) return false;
    // The whole label, from index up to index + count, must lie inside stringCount characters, or
    // no text is copied.
    if (img->stringPool == nullptr || NodeIndex(label) + NodeCount(label) > img->stringCount)
        return false;
    pText->assign(img->stringPool + NodeIndex(label), NodeCount(label));
    return true;
}

// Wraps text in double quotes, backslash-escapes quotes and backslashes, keeps printable ASCII as
// is and writes every other byte as \xHH in upper case, so a tab becomes \x09.
static std::string QuoteText(const std::string& s) {
    std::string q = "\"";
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') q += '\\', q += static_cast<char>(c);
        else if (c >= 0x20 && c < 0x7F) q += static_cast<char>(c);
        else std::snprintf(buf, sizeof buf, "\\x%02X", c), q += buf;
    }
    return q + "\"";
}

/* "case 9", "case 10..20", "default", "case \"BK\"". */
static std::string CaseLabel(const DataBaseImage* img, Node c) {
    switch (NodeKindOf(c)) {
    // The info field is printed as signed, so a stored 0xFFFFFFFF reads as "case -1".
    case NODE_CASE: return "case " + std::to_string(static_cast<int32_t>(c.info));
    case NODE_DEFAULT: return "default";
    case NODE_RANGE_CASE: {
        // A range case's info indexes two consecutive int32 pool entries, the low and then the
        // high bound.
        const uint32_t r = c.info;
        // The first test keeps r + 1 from wrapping round to 0, and the second keeps the high bound
        // inside the pool.
        if (img->int32Pool == nullptr || r >= 0xFFFFFFFFu || r + 1 >= img->int32Count)
            return "case <range outside the pool>";
        return "case " + std::to_string(img->int32Pool[r]) + ".." +
               std::to_string(img->int32Pool[r + 1]);
    }
    case NODE_STRING_CASE: {
        std::string text;
        return LabelOf(img, c, &text) ? "case " + QuoteText(text) : "case <bad label>";
    }
    default: return NodeKindName(NodeKindOf(c)) + " (not a case)";
    }
}

/* A leaf's value in the description language's notation. */
static std::string LeafValueText(const DataBaseImage* img, Node n) {
    // Index and count locate the leaf's values in the pool that matches its kind; end is one past
    // the last value and serves every bounds check below.
    const uint32_t kind = NodeKindOf(n), index = NodeIndex(n), count = NodeCount(n);
    const uint32_t end = index + count;
    std::string s = NodeKindName(kind);
    switch (kind) {
    case NODE_COMPUTED: return s + " " + std::to_string(count);
    case NODE_TEXT:
        if (img->bytePool == nullptr || end > img->byteCount) return s + " <outside the pool>";
        return s + " " + QuoteText(std::string(reinterpret_cast<const char*>(img->bytePool + index),
                                               count > 0 ? count - 1 : 0));
    case NODE_BYTES:
        if (img->bytePool == nullptr || end > img->byteCount) return s + " <outside the pool>";
        return s + " <" + HexBytes(img->bytePool + index, count) + ">";
    default: break;
    }
    // Eight-bit kinds read the byte pool, sixteen-bit kinds the int16 pool and NODE_INT32 the
    // int32 pool; each is checked before any value is read.
    const bool bytes = kind == NODE_INT8 || kind == NODE_UINT8;
    const bool sixteen = kind == NODE_INT16 || kind == NODE_UINT16;
    if ((bytes && (img->bytePool == nullptr || end > img->byteCount)) ||
        (sixteen && (img->int16Pool == nullptr || end > img->int16Count)) ||
        (kind == NODE_INT32 && (img->int32Pool == nullptr || end > img->int32Count)))
        return s + " <outside the pool>";
    if (count == 0) return s + " ()";
    for (uint32_t k = 0; k < count; k++) {
        int64_t v = 0;
        switch (kind) {
        // The signed kinds sign-extend through a cast, so a stored 0xFF prints as -1 for NODE_INT8
        // and as 255 for NODE_UINT8.
        case NODE_INT8: v = static_cast<int8_t>(img->bytePool[index + k]); break;
        case NODE_UINT8: v = img->bytePool[index + k]; break;
        case NODE_INT16: v = static_cast<int16_t>(img->int16Pool[index + k]); break;
        case NODE_UINT16: v = img->int16Pool[index + k]; break;
        case NODE_INT32: v = img->int32Pool[index + k]; break;
        }
        s += (k == 0 ? " " : ", ") + std::to_string(v);
    }
    return s;
}

// Gives one line per node for the `keys` listing and the explain trace; a leaf shows its tag as
// the key it answers, and switches show the parameter they test, with "i" for an integer and "s"
// for a string parameter.
std::string DescribeNode(const DataBaseImage* img, Node n) {
    const uint32_t kind = NodeKindOf(n);
    if (IsLeafKind(kind)) return "leaf of key " + Hex(NodeTag(n)) + ": " + LeafValueText(img, n);
    switch (kind) {
    case NODE_SEQUENCE: return "sequence of " + Plural(NodeCount(n), "child");
    case NODE_GUARDED_LIST:
        return "guarded list on i" + std::to_string(NodeTag(n)) + ", " + Plural(NodeCount(n), "child");
    case NODE_GUARD: return "guard " + std::to_string(NodeTag(n)) + ", " + Plural(NodeCount(n), "child");
    case NODE_SWITCH:
        return "switch on i" + std::to_string(NodeTag(n)) + ", " + Plural(NodeCount(n), "case");
    case NODE_MASK_SWITCH: {
        Node mask;
        const std::string m = MaskOf(img, n, &mask) ? Hex(mask.info, 1) : std::string("<bad mask>");
        return "mask switch on i" + std::to_string(NodeTag(n)) + " & " + m + ", " +
               Plural(NodeCount(n), "case");
    }
    case NODE_STRING_SWITCH:
        return "string switch on s" + std::to_string(NodeTag(n)) + ", " + Plural(NodeCount(n), "case");
    case NODE_PRINTER_DATA_SWITCH:
        return "printer-data switch on value name " + std::to_string(NodeTag(n)) + ", " +
               Plural(NodeCount(n), "case");
    case NODE_LOCALE_SWITCH:
        return "locale switch " + Hex(NodeTag(n)) + ", " + Plural(NodeCount(n), "case");
    case NODE_CASE:
    case NODE_DEFAULT:
        // A case or default reached directly is described as a sequence of its children, matching
        // how TreeWriter and CollectTestedValues read it.
        return NodeKindName(kind) + " read as a sequence of " + Plural(NodeCount(n), "child");
    default: return NodeKindName(kind) + " (not evaluable)";
    }
}

// The root is widened to int64_t so that every 32-bit node number stays apart from the -1 returned
// when FindDirectoryEntry fails.
int64_t RootOf(const DataBaseImage* img, uint16_t key) {
    uint32_t root = 0;
    if (FindDirectoryEntry(img, key, &root) != DBR_OK) return -1;
    return root;
}

/* The composite row of a key, or -1. */
static int64_t CompositeRow(const DataBaseImage* img, uint16_t key) {
    // When any of the three tables is absent there are no rows; otherwise the first row whose key
    // matches wins, by a linear scan.
    if (img->compositeKeys == nullptr || img->compositePartCounts == nullptr ||
        img->compositeFirstParts == nullptr)
        return -1;
    for (uint32_t i = 0; i < img->compositeCount; i++)
        if (img->compositeKeys[i] == key) return i;
    return -1;
}

// Yields, in order, the roots a key's answer reads, each with a role for the headings; a key
// missing from the directory is skipped by addKey without any error. A key on the parameter-set
// route, or an option list whose items come from a category and that has no per-item or default
// keys, gives an empty list.
std::vector<TreeRoot> TreesOfKey(const DataBaseImage* img, int family, uint16_t key) {
    std::vector<TreeRoot> roots;
    auto addKey = [&](uint16_t k, const std::string& role) {
        const int64_t r = RootOf(img, k);
        if (r >= 0) roots.push_back({static_cast<uint32_t>(r), k, role});
    };
    switch (RouteOf(family, key)) {
    case ROUTE_ORDINARY: addKey(key, "tree of key " + Hex(key)); break;
    case ROUTE_COMPOSITE: {
        const int64_t row = CompositeRow(img, key);
        if (row < 0 || img->compositeParts == nullptr) break;
        // Parts are taken in order from compositeFirstParts[row]; the first position past
        // compositePartCount ends the list, so any later parts are dropped too.
        for (uint32_t l = 0; l < img->compositePartCounts[row]; l++) {
            const uint32_t pos = img->compositeFirstParts[row] + l;
            if (pos >= img->compositePartCount) break;
            roots.push_back({img->compositeParts[pos], 0x5008, "part " + std::to_string(l)});
        }
        break;
    }
    case ROUTE_OPTION_LIST: {
        const OptionListRow* row = FindOptionListRow(key);
        if (row == nullptr) break;
        if (!row->itemsFromCategory) addKey(key, "items: tree of key " + Hex(key));
        // Key 0x1011 also reads the tree of key 0x1010, which RunExplain shows as the reference
        // list.
        if (key == 0x1011) addKey(0x1010, "reference list: tree of key 0x1010");
        for (uint16_t k : row->perItemKeys) addKey(k, "per item: tree of key " + Hex(k));
        if (row->defaultKey >= 0)
            addKey(static_cast<uint16_t>(row->defaultKey),
                   "default entry: tree of key " + Hex(static_cast<uint32_t>(row->defaultKey)));
        break;
    }
    case ROUTE_PARAMETER_SET: break;
    }
    return roots;
}

template <class T>
static void AddUnique(std::vector<T>& v, const T& x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

// Gathers, for each integer and string parameter, the values that the given trees test, by a
// depth-first walk on an explicit stack. The seen set visits each node number once, so shared
// subtrees are read once and a cycle in a malformed image still ends.
TestedValues CollectTestedValues(const DataBaseImage* img, const std::vector<TreeRoot>& roots) {
    TestedValues tv;
    std::set<uint32_t> seen;
    std::vector<uint32_t> todo;
    for (const TreeRoot& r : roots) todo.push_back(r.node);
    auto block = [&](uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) todo.push_back(first + i);
    };
    while (!todo.empty()) {
        const uint32_t number = todo.back();
        todo.pop_back();
        Node n;
        // A number already seen, or one outside the node table, is dropped without looking
        // further.
        if (!seen.insert(number).second || !NodeAt(img, number, &n)) continue;
        const uint32_t kind = NodeKindOf(n);
        switch (kind) {
        case NODE_SEQUENCE:
        case NODE_GUARD:
        case NODE_CASE:
        case NODE_DEFAULT: block(NodeIndex(n), NodeCount(n)); break;
        case NODE_GUARDED_LIST:
            for (uint32_t i = 0; i < NodeCount(n); i++) {
                Node c;
                // Each guard's tag is the value it tests for the list's parameter, so the values
                // are filed under the list's own tag.
                if (NodeAt(img, NodeIndex(n) + i, &c) && NodeKindOf(c) == NODE_GUARD)
                    AddUnique(tv.ints[NodeTag(n)], static_cast<int32_t>(NodeTag(c)));
            }
            block(NodeIndex(n), NodeCount(n));
            break;
        case NODE_SWITCH:
        case NODE_MASK_SWITCH:
        case NODE_PRINTER_DATA_SWITCH:
        case NODE_LOCALE_SWITCH:
        case NODE_STRING_SWITCH: {
            uint32_t first = 0;
            if (!FirstCase(img, n, &first)) break;
            // Printer-data and locale switches contribute no values, but their case targets are
            // still followed below.
            const bool onInt = kind == NODE_SWITCH || kind == NODE_MASK_SWITCH;
            for (uint32_t i = 0; i < NodeCount(n); i++) {
                Node c;
                if (!NodeAt(img, first + i, &c)) continue;
                const uint32_t ck = NodeKindOf(c);
                if (onInt && ck == NODE_CASE) {
                    AddUnique(tv.ints[NodeTag(n)], static_cast<int32_t>(c.info));
                } else if (onInt && ck == NODE_RANGE_CASE && img->int32Pool != nullptr &&
                           c.info < 0xFFFFFFFFu && c.info + 1 < img->int32Count) {
                    // Only the two bounds of a range are recorded, not the values between them: a
                    // range 10..20 adds 10 and 20.
                    AddUnique(tv.ints[NodeTag(n)], img->int32Pool[c.info]);
                    AddUnique(tv.ints[NodeTag(n)], img->int32Pool[c.info + 1]);
                } else if (kind == NODE_STRING_SWITCH && ck == NODE_STRING_CASE) {
                    std::string text;
                    if (LabelOf(img, c, &text)) AddUnique(tv.strings[NodeTag(n)], text);
                }
                // A case's index field is the number of its target node; cases of unknown kinds
                // are not followed.
                if (ck == NODE_CASE || ck == NODE_RANGE_CASE || ck == NODE_STRING_CASE ||
                    ck == NODE_DEFAULT)
                    todo.push_back(NodeIndex(c));
            }
            break;
        }
        default: break;
        }
    }
    return tv;
}

TestedValues TestedValuesOfKey(const DataBaseImage* img, int family, uint16_t key) {
    TestedValues tv = CollectTestedValues(img, TreesOfKey(img, family, key));
    // The parameter-set route has no tree, so its tested values come from the selector table
    // instead.
    if (RouteOf(family, key) == ROUTE_PARAMETER_SET && img->parameterSetSelectors != nullptr) {
        static const uint32_t kParams[5] = {4, 9, 5, 8, 6};
        for (uint32_t r = 0; r < img->parameterSetSelectorCount; r++) {
            // Each row's first five little-endian 16-bit fields are sign-extended and filed under
            // the parameters in kParams order; bytes FE FF in the first field add -2 to parameter
            // 4.
            const uint8_t* row = img->parameterSetSelectors + r * PARAMETER_SET_SELECTOR_SIZE;
            for (int f = 0; f < 5; f++)
                AddUnique(tv.ints[kParams[f]],
                          static_cast<int32_t>(static_cast<int16_t>(row[2 * f] | (row[2 * f + 1] << 8))));
        }
    }
    return tv;
}

/* ------------------------------------------------------------------- tree */

namespace {

// Renders one tree as indented text with a node number on each line; Count must run over the whole
// tree before Write so that shared nodes can be named once and then referenced.
class TreeWriter {
public:
    explicit TreeWriter(const DataBaseImage* img) : img_(img) {}

    /* Counts how often each node is reached, to name the shared ones. */
    void Count(uint32_t number, int depth) {
        // The count is raised before the test, so the second visit records 2 and goes no deeper; a
        // shared subtree is therefore counted through once.
        if (++refs_[number] > 1 || depth > kMaxDepth) return;
        Node n;
        if (!NodeAt(img_, number, &n)) return;
        ForEachChild(n, [&](uint32_t child, const std::string&) { Count(child, depth + 1); });
    }

    void Write(uint32_t number, int depth, const std::string& lead) {
        const std::string pad(2 * depth, ' ');
        Node n;
        if (!NodeAt(img_, number, &n)) {
            Line(pad + lead + "<node " + std::to_string(number) + " outside the table>", number);
            return;
        }
        // A node reached more than once is written in full the first time, prefixed "nN = ", and
        // every later time only as "@nN".
        if (written_.count(number) && refs_[number] > 1) {
            Line(pad + lead + "@n" + std::to_string(number), number);
            return;
        }
        // Marking before the children are written is what turns a node that leads back to itself
        // into an "@n" reference instead of endless recursion.
        written_.insert(number);
        const std::string name = refs_[number] > 1 ? "n" + std::to_string(number) + " = " : "";
        const uint32_t kind = NodeKindOf(n);
        // Leaves are written before the depth test, so a leaf deeper than kMaxDepth still shows
        // its value.
        if (IsLeafKind(kind)) {
            Line(pad + lead + name + Hex(NodeTag(n)) + ": " + LeafValueText(img_, n), number);
            return;
        }
        if (depth > kMaxDepth) {
            Line(pad + lead + "... (deeper than " + std::to_string(kMaxDepth) + " levels)", number);
            return;
        }
        std::string head;
        switch (kind) {
        case NODE_SEQUENCE: head = "{"; break;
        case NODE_GUARDED_LIST: head = "guarded i" + std::to_string(NodeTag(n)) + " {"; break;
        case NODE_GUARD: head = "guard " + std::to_string(NodeTag(n)) + " {"; break;
        case NODE_CASE:
        case NODE_DEFAULT: head = "{  # " + NodeKindName(kind) + " read as a sequence"; break;
        case NODE_SWITCH: head = "switch i" + std::to_string(NodeTag(n)) + " {"; break;
        case NODE_MASK_SWITCH: {
            Node mask;
            head = "switch i" + std::to_string(NodeTag(n)) + " & " +
                   (MaskOf(img_, n, &mask) ? Hex(mask.info, 1) : std::string("<bad mask>")) + " {";
            break;
        }
        case NODE_STRING_SWITCH: head = "switch s" + std::to_string(NodeTag(n)) + " {"; break;
        case NODE_PRINTER_DATA_SWITCH: head = "switch printer " + std::to_string(NodeTag(n)) + " {"; break;
        case NODE_LOCALE_SWITCH: head = "switch locale " + Hex(NodeTag(n)) + " {"; break;
        default:
            Line(pad + lead + "<" + NodeKindName(kind) + ", not evaluable>", number);
            return;
        }
        Line(pad + lead + name + head, number);
        ForEachChild(n, [&](uint32_t child, const std::string& childLead) {
            Write(child, depth + 1, childLead);
        });
        // The closing brace goes straight to out_ and not through Line, so it carries no node
        // number.
        out_ += pad + "}\n";
    }

    std::string Text() const { return out_; }

private:
    /* Children and case targets, with the lead that a case puts before its target. */
    void ForEachChild(Node n, const std::function<void(uint32_t, const std::string&)>& f) {
        const uint32_t kind = NodeKindOf(n);
        switch (kind) {
        case NODE_SEQUENCE:
        case NODE_GUARDED_LIST:
        case NODE_GUARD:
        case NODE_CASE:
        case NODE_DEFAULT:
            for (uint32_t i = 0; i < NodeCount(n); i++) f(NodeIndex(n) + i, "");
            return;
        case NODE_SWITCH:
        case NODE_MASK_SWITCH:
        case NODE_STRING_SWITCH:
        case NODE_PRINTER_DATA_SWITCH:
        case NODE_LOCALE_SWITCH: {
            uint32_t first = 0;
            if (!FirstCase(img_, n, &first)) return;
            for (uint32_t i = 0; i < NodeCount(n); i++) {
                Node c;
                if (!NodeAt(img_, first + i, &c)) {
                    f(first + i, "");
                    continue;
                }
                // Each case yields its target's number, with the case's label as the lead.
                f(NodeIndex(c), CaseLabel(img_, c) + ": ");
            }
            return;
        }
        default: return;
        }
    }

    // Pads the text to 48 columns so the node numbers line up; longer text is kept whole and
    // pushes its number to the right.
    void Line(const std::string& text, uint32_t number) {
        std::string s = text;
        if (s.size() < 48) s.resize(48, ' ');
        out_ += s + "  # node " + std::to_string(number) + "\n";
    }

    const DataBaseImage* img_;
    // Times each node number was reached during Count; a value above 1 makes the node shared.
    std::map<uint32_t, int> refs_;
    std::set<uint32_t> written_;
    std::string out_;
};

} // namespace

// Count runs over the whole tree before Write, so reference counts are complete when names are
// chosen.
static std::string RenderTree(const DataBaseImage* img, uint32_t root) {
    TreeWriter w(img);
    w.Count(root, 0);
    w.Write(root, 0, "");
    return w.Text();
}

// The output is built in full before it is printed, so a ToolError thrown for a key without roots
// leaves stdout empty.
int RunTree(const Database& db, uint16_t key) {
    const int family = FamilyOfKey(key);
    const Route route = RouteOf(family, key);
    std::string out;
    if (route == ROUTE_PARAMETER_SET) {
        out += "# key " + Hex(key) + ": the parameter-set record, from the selector table (" +
               std::to_string(db.img->parameterSetSelectorCount) + " rows); no tree\n";
    } else if (route == ROUTE_OPTION_LIST) {
        const OptionListRow* row = FindOptionListRow(key);
        out += "# key " + Hex(key) + ": option list";
        if (row->category >= 0) out += ", category " + std::to_string(row->category);
        if (row->itemsFromCategory) out += ", items from the OptionListTable";
        if (row->variedParam >= 0)
            out += ", per-item keys under i" + std::to_string(row->variedParam) + " = item";
        out += "\n";
    }
    const std::vector<TreeRoot> roots = TreesOfKey(db.img, family, key);
    // The parameter-set and option-list routes already printed their header, so for them an empty
    // list of roots is not an error.
    if (roots.empty() && route != ROUTE_PARAMETER_SET && route != ROUTE_OPTION_LIST)
        throw ToolError("key " + Hex(key) + " has no tree in " + db.name);
    for (const TreeRoot& r : roots) {
        out += "# " + r.role + " (node " + std::to_string(r.node) + ", evaluated for key " +
               Hex(r.evaluatedFor) + ")\n";
        out += RenderTree(db.img, r.node);
    }
    std::fputs(out.c_str(), stdout);
    return EXIT_ANSWER;
}

/* -------------------------------------------------------------------- keys */

static std::map<uint16_t, std::string> KeyLines(const DataBaseImage* img) {
    // The map keeps keys in ascending order, so the listing is sorted whatever the directory's
    // order.
    std::map<uint16_t, std::string> lines;
    if (img->directoryKeys != nullptr && img->directoryNodes != nullptr) {
        for (uint32_t i = 0; i < img->directoryCount; i++) {
            const uint16_t key = img->directoryKeys[i];
            if (lines.count(key)) continue; /* lookup takes the first entry */
            const uint32_t root = img->directoryNodes[i];
            const int family = FamilyOfKey(key);
            std::string route;
            switch (RouteOf(family, key)) {
            case ROUTE_OPTION_LIST: route = "  (answered as an option list)"; break;
            case ROUTE_COMPOSITE: route = "  (answered as a composite)"; break;
            case ROUTE_PARAMETER_SET: route = "  (answered as the parameter set)"; break;
            case ROUTE_ORDINARY: break;
            }
            Node n;
            const std::string what = NodeAt(img, root, &n) ? DescribeNode(img, n)
                                                           : std::string("<outside the table>");
            char head[64];
            // The family name is padded to eight columns and the node number to five, so the key,
            // family and node columns line up.
            std::snprintf(head, sizeof head, "%s  %-8s node %-5u ", Hex(key).c_str(),
                          FamilyName(family), root);
            lines[key] = head + what + route;
        }
    }
    /* Drv special keys answered from the extra tables alone. */
    for (uint16_t key = 0x100C; key <= 0x101E; key++) {
        if (lines.count(key) || RouteOf(FAMILY_DRV, key) == ROUTE_ORDINARY) continue;
        std::string what;
        const OptionListRow* row = FindOptionListRow(key);
        if (row != nullptr && row->itemsFromCategory && img->optionCategories != nullptr) {
            // The first category that matches gives the item count.
            for (uint32_t c = 0; c < img->optionListCount; c++)
                if (img->optionCategories[c] == row->category) {
                    what = "option list of category " + std::to_string(row->category) + ", " +
                           Plural(img->optionItemCounts[c], "item");
                    break;
                }
        } else if (RouteOf(FAMILY_DRV, key) == ROUTE_COMPOSITE) {
            const int64_t r = CompositeRow(img, key);
            if (r >= 0) what = "composite of " + Plural(img->compositePartCounts[r], "part");
        } else if (key == 0x101E && img->parameterSetSelectors != nullptr &&
                   img->parameterSetSelectorCount > 0) {
            what = "parameter set, " + Plural(img->parameterSetSelectorCount, "selector row");
        }
        // The fixed spacing after "drv" matches the %-8s family column of the directory lines.
        if (!what.empty()) lines[key] = Hex(key) + "  drv      (no entry) " + what;
    }
    return lines;
}

// The keys come from the listing's map, so they are ascending and include the drv keys that have
// no directory entry.
std::vector<uint16_t> AnswerableKeys(const DataBaseImage* img) {
    std::vector<uint16_t> keys;
    for (const auto& entry : KeyLines(img)) keys.push_back(entry.first);
    return keys;
}

int RunKeys(const Database& db) {
    for (const auto& entry : KeyLines(db.img)) std::printf("%s\n", entry.second.c_str());
    return EXIT_ANSWER;
}

/* ----------------------------------------------------------------- explain */

namespace {

/* Records the path of one walk: one step per node entered, one per guard
** that did not pass. */
struct Recorder {
    struct Step {
        // Number of steps still open when this one began, which is its indent level.
        int depth = 0;
        uint32_t number = 0;
        Node node{};
        bool skippedGuard = false;
        // Stays DBR_NOT_FOUND until Leave sets it; skipped guards are never opened, so they keep
        // it.
        int32_t rc = DBR_NOT_FOUND;
        std::string note;     /* why it was entered */
        std::string selected; /* a switch's value */
        std::vector<std::string> passedOver;
    };

    const DataBaseImage* img;
    std::vector<Step> steps;
    // Indices into steps rather than pointers, since push_back may move the vector's storage.
    std::vector<size_t> open;
    // Note from a matched case or a passed guard, waiting for the next Enter to attach it to the
    // node entered.
    std::string pending;

    void Enter(uint32_t number, Node node) {
        Step s;
        s.depth = static_cast<int>(open.size());
        s.number = number;
        s.node = node;
        // The swap also empties pending, so a note never carries over to a later node.
        s.note.swap(pending);
        steps.push_back(s);
        open.push_back(steps.size() - 1);
    }
    void Leave(int32_t rc) {
        steps[open.back()].rc = rc;
        open.pop_back();
    }
    Step* Current() { return open.empty() ? nullptr : &steps[open.back()]; }
    void Guard(uint32_t number, Node guard, int32_t value, bool passed) {
        const Step* list = Current();
        // The tested parameter is taken from the open step's tag, which is expected to be the
        // guarded list; with nothing open it is just "the parameter".
        const std::string p = list ? "i" + std::to_string(NodeTag(list->node)) : "the parameter";
        const std::string why = p + " = " + std::to_string(value);
        if (passed) {
            // A passed guard is not recorded here; its note waits for the guard's own Enter.
            pending = "passed, " + why;
            return;
        }
        // A failed guard is pushed as a closed step at the current depth and never enters open.
        Step s;
        s.depth = static_cast<int>(open.size());
        s.number = number;
        s.node = guard;
        s.skippedGuard = true;
        s.note = "skipped, " + why;
        steps.push_back(s);
    }
    void Selected(int32_t rc, uint32_t value) {
        Step* sw = Current();
        if (sw == nullptr) return;
        const uint32_t kind = NodeKindOf(sw->node);
        const uint32_t tag = NodeTag(sw->node);
        if (rc == DBR_OK) {
            // The value is shown as signed, so 0xFFFFFFFF reads as -1.
            const std::string v = std::to_string(static_cast<int32_t>(value));
            switch (kind) {
            case NODE_MASK_SWITCH: sw->selected = "i" + std::to_string(tag) + " & mask = " + v; break;
            case NODE_PRINTER_DATA_SWITCH: sw->selected = "printer value = " + v; break;
            case NODE_LOCALE_SWITCH: sw->selected = "country code = " + v; break;
            default: sw->selected = "i" + std::to_string(tag) + " = " + v; break;
            }
        } else if (kind == NODE_PRINTER_DATA_SWITCH && rc == DBR_NOT_FOUND) {
            sw->selected = "the printer holds no such value: only a last default is taken";
        } else if (kind == NODE_SWITCH || kind == NODE_MASK_SWITCH) {
            sw->selected = "integer parameter " + std::to_string(tag) + " is missing";
        } else {
            sw->selected = "the selector answered " + ResultName(rc);
        }
    }
    // A matching case's label becomes the note of the target entered next; any other case is
    // listed under the switch as passed over.
    void Case(uint32_t, Node c, bool match) {
        Step* sw = Current();
        if (match) pending = CaseLabel(img, c);
        else if (sw != nullptr) sw->passedOver.push_back(CaseLabel(img, c));
    }
};

// Gives the reason text shown beside a failure; with no query the parameter counts read 0, and
// results not named here give an empty string.
std::string Why(const DataBaseQuery* q, Node n, int32_t rc) {
    const uint32_t kind = NodeKindOf(n);
    switch (rc) {
    case DBR_NO_PARAM:
        return "integer parameter " + std::to_string(NodeTag(n)) + " is missing (the query has " +
               std::to_string(q ? q->cIntParams : 0) + ")";
    case DBR_NO_STRING_PARAM:
        return "string parameter " + std::to_string(NodeTag(n)) + " is missing (the query has " +
               std::to_string(q ? q->cStringParams : 0) + ")";
    case DBR_NO_PRINTER: return "the printer-data switch has no printer";
    case DBR_NO_KEY: return "the printer-data value names (key 0x0008) are not in the directory";
    case DBR_FAILED:
        if (kind == NODE_LOCALE_SWITCH) return "the locale selector failed";
        if (kind == NODE_PRINTER_DATA_SWITCH) return "the printer-data selector failed";
        return "malformed node or reference";
    default: return "";
    }
}

// Prints steps in the order recorded, indented by depth plus baseDepth so nested traces sit under
// their headings.
std::string RenderSteps(const DataBaseImage* img, const DataBaseQuery* q, uint16_t key,
                        const std::vector<Recorder::Step>& steps, int baseDepth) {
    std::string out;
    for (size_t i = 0; i < steps.size(); i++) {
        const Recorder::Step& s = steps[i];
        std::string line(2 * (s.depth + baseDepth), ' ');
        const uint32_t kind = NodeKindOf(s.node);
        if (s.skippedGuard) {
            out += line + "node " + std::to_string(s.number) + ": guard " +
                   std::to_string(NodeTag(s.node)) + ": " + s.note + "\n";
            continue;
        }
        /* A case that matched leads to its target; a guard that passed says so. */
        if (!s.note.empty() && kind != NODE_GUARD) line += s.note + " -> ";
        line += "node " + std::to_string(s.number) + ": " + DescribeNode(img, s.node);
        if (!s.note.empty() && kind == NODE_GUARD) line += ": " + s.note;
        if (!s.selected.empty()) line += "; " + s.selected;
        if (!s.passedOver.empty()) {
            line += "; passed over";
            for (size_t k = 0; k < s.passedOver.size(); k++)
                line += (k ? ", " : " ") + s.passedOver[k];
        }
        bool childHasRc = false, hasChild = false;
        // Steps are in preorder, so the run of deeper steps after s is its subtree, and those one
        // level deeper are its entered children.
        for (size_t j = i + 1; j < steps.size() && steps[j].depth > s.depth; j++)
            if (steps[j].depth == s.depth + 1 && !steps[j].skippedGuard) {
                hasChild = true;
                // When a child already ended with the same result, the reason is given there, and
                // the parent does not repeat it.
                if (steps[j].rc == s.rc) childHasRc = true;
            }
        if (IsLeafKind(kind)) {
            line += s.rc == DBR_OK ? "  -> the leaf for key " + Hex(key)
                                   : "  -> not this key";
        } else if (s.rc != DBR_OK && s.rc != DBR_NOT_FOUND && !childHasRc) {
            line += "  -> " + ResultName(s.rc) + ": " + Why(q, s.node, s.rc);
        } else if (s.rc == DBR_NOT_FOUND && !hasChild && kind != NODE_SEQUENCE &&
                   kind != NODE_GUARD) {
            line += kind == NODE_GUARDED_LIST ? "  -> no guard passed" : "  -> no case matched";
        } else if (s.rc == DBR_NOT_FOUND && s.depth == 0) {
            line += "  -> no leaf for key " + Hex(key) + " on this path";
        }
        out += line + "\n";
    }
    return out;
}

} // namespace

/* Walks node `number` for key with the recording tracer and renders it. */
static std::string TraceNode(const DataBaseImage* img, const DataBaseQuery* q, uint16_t key,
                             uint32_t number, int32_t* pRc, int baseDepth) {
    // The root is entered and left here around Walk, so it becomes step 0 at depth 0 and carries
    // Walk's result.
    Recorder rec;
    rec.img = img;
    Node node;
    if (!NodeAt(img, number, &node)) {
        *pRc = DBR_FAILED;
        return std::string(2 * baseDepth, ' ') + "node " + std::to_string(number) +
               " lies outside the node table: DBR_FAILED\n";
    }
    LeafNode leaf{};
    rec.Enter(number, node);
    *pRc = Walk(img, key, q, node, &leaf, rec);
    rec.Leave(*pRc);
    return RenderSteps(img, q, key, rec.steps, baseDepth);
}

/* The directory lookup and the tree walk of one key, as ResolveKey does them. */
static std::string TraceKey(const DataBaseImage* img, const DataBaseQuery* q, uint16_t key,
                            int32_t* pRc, int baseDepth) {
    // DBR_NO_KEY means the key is missing; any other failure is reported as an absent or empty
    // directory.
    const std::string pad(2 * baseDepth, ' ');
    uint32_t root = 0;
    const int32_t rc = FindDirectoryEntry(img, key, &root);
    if (rc != DBR_OK) {
        *pRc = rc;
        return pad + "key " + Hex(key) +
               (rc == DBR_NO_KEY ? " is not in the directory: DBR_NO_KEY\n"
                                 : ": the directory is absent or empty: DBR_FAILED\n");
    }
    return pad + "directory: key " + Hex(key) + " -> node " + std::to_string(root) + "\n" +
           TraceNode(img, q, key, root, pRc, baseDepth);
}

int RunExplain(const Database& db, Family family, uint16_t key, Query& query) {
    RequireKeyInFamily(family, key);
    const DataBaseImage* img = db.img;
    DataBaseQuery q = query.Record();
    std::string out = std::string(FamilyName(family)) + " " + Hex(key) + " in " + db.name +
                      ", query: " + query.Describe() + "\n";
    bool opened = false;
    // A printer is opened only when the query names one; the handle serves the selectors during
    // the trace and is closed before Ask.
    if (q.pPrinterName != nullptr) {
        opened = PlatformOpenPrinter(q.pPrinterName, &q.hPrinter);
        if (!opened) q.hPrinter = nullptr;
        out += opened ? "printer: opened by name\n"
                      : "printer: no printer of that name; the query goes on without one\n";
    }
    int32_t rc = DBR_OK;
    switch (RouteOf(family, key)) {
    case ROUTE_ORDINARY:
        out += "route: lookup, then read\n" + TraceKey(img, &q, key, &rc, 0);
        break;
    case ROUTE_COMPOSITE: {
        out += "route: composite command sequence\n";
        const int64_t row = CompositeRow(img, key);
        if (row < 0 || img->nodes == nullptr || img->compositeParts == nullptr) {
            out += "no row of the CompositeTable holds key " + Hex(key) + ": DBR_NOT_FOUND\n";
            break;
        }
        out += "CompositeTable row " + std::to_string(row) + ": " +
               Plural(img->compositePartCounts[row], "part") + ", each evaluated for key 0x5008\n";
        // Parts are traced in order until one fails, so later parts are not shown after a failure.
        for (uint32_t l = 0; l < img->compositePartCounts[row] && rc == DBR_OK; l++) {
            const uint32_t pos = img->compositeFirstParts[row] + l;
            if (pos >= img->compositePartCount) {
                out += "part " + std::to_string(l) + ": position beyond the part list: DBR_FAILED\n";
                break;
            }
            out += "part " + std::to_string(l) + ":\n" +
                   TraceNode(img, &q, 0x5008, img->compositeParts[pos], &rc, 1);
        }
        break;
    }
    case ROUTE_OPTION_LIST: {
        const OptionListRow* row = FindOptionListRow(key);
        out += "route: option list\n";
        // Items come either from the OptionListTable or from the key's own leaf, which is then
        // traced one level in.
        if (row->itemsFromCategory) {
            out += "items: category " + std::to_string(row->category) + " of the OptionListTable\n";
        } else {
            out += "items: the leaf of key " + Hex(key) + "\n" + TraceKey(img, &q, key, &rc, 1);
        }
        if (row->category >= 0)
            out += "info1: each item's value in category " + std::to_string(row->category) + "\n";
        if (row->variedParam >= 0) {
            out += "per item: key";
            for (uint16_t k : row->perItemKeys) out += " " + Hex(k);
            out += " under a derived record with i" + std::to_string(row->variedParam) +
                   " = the item\n";
        }
        if (key == 0x1011) {
            // The reference and default traces keep their results in separate variables, apart
            // from rc.
            int32_t refRc;
            out += "reference list (info3): the leaf of key 0x1010\n" +
                   TraceKey(img, &q, 0x1010, &refRc, 1);
        }
        if (row->defaultKey >= 0) {
            int32_t defRc;
            out += "default entry: key " + Hex(static_cast<uint32_t>(row->defaultKey)) + "\n" +
                   TraceKey(img, &q, static_cast<uint16_t>(row->defaultKey), &defRc, 1);
        }
        break;
    }
    case ROUTE_PARAMETER_SET: {
        out += "route: parameter-set record, from the selector table\n";
        static const uint32_t kParams[5] = {4, 9, 5, 8, 6};
        std::vector<int32_t> v;
        // Collection stops at the first missing parameter, so fewer than five values means at
        // least one is missing.
        for (uint32_t p : kParams) {
            int32_t x;
            if (!GetIntParam(&q, p, &x)) break;
            v.push_back(x);
        }
        if (img->parameterSetSelectors == nullptr) {
            out += "the selector table is absent\n";
        } else if (v.size() < 5) {
            out += "integer parameters 4, 9, 5, 8 and 6 are needed; the query has " +
                   std::to_string(q.cIntParams) + "\n";
        } else {
            out += "i4 = " + std::to_string(v[0]) + ", i9 = " + std::to_string(v[1]) +
                   ", i5 = " + std::to_string(v[2]) + ", i8 = " + std::to_string(v[3]) +
                   ", i6 = " + std::to_string(v[4]) + "\n";
            int64_t match = -1;
            for (uint32_t r = 0; r < img->parameterSetSelectorCount && match < 0; r++) {
                const uint8_t* row = img->parameterSetSelectors + r * PARAMETER_SET_SELECTOR_SIZE;
                bool all = true;
                for (int f = 0; f < 5; f++)
                    all = all && static_cast<int16_t>(row[2 * f] | (row[2 * f + 1] << 8)) == v[f];
                if (all) {
                    match = r;
                    // Fields 5 to 8 are printed unsigned as records A to D, from the same
                    // little-endian byte pairs.
                    auto field = [&](int f) { return std::to_string(row[2 * f] | (row[2 * f + 1] << 8)); };
                    out += "selector row " + std::to_string(r) + " matches: records A " + field(5) +
                           ", B " + field(6) + ", C " + field(7) + ", D " + field(8) + "\n";
                }
            }
            if (match < 0)
                out += "no selector row matches (" +
                       Plural(img->parameterSetSelectorCount, "row") + ")\n";
        }
        break;
    }
    }
    if (opened) PlatformClosePrinter(q.hPrinter);
    // The answer comes from Ask with the caller's query, apart from the trace, so the trace above
    // explains it but does not produce it.
    const Answer a = Ask(db, family, key, query);
    out += "answer: " + ResultName(a.rc);
    if (a.rc == DBR_OK) out += ", " + Plural(static_cast<uint32_t>(a.bytes.size()), "byte") + ": " + SummariseValue(db, a);
    else if (a.rc == DBR_MORE_DATA && a.sizeWritten) out += ", size " + std::to_string(a.size);
    std::printf("%s\n", out.c_str());
    // Only DBR_OK gives EXIT_ANSWER; every other result, DBR_MORE_DATA included, gives
    // EXIT_RESULT.
    return a.rc == DBR_OK ? EXIT_ANSWER : EXIT_RESULT;
}

} // namespace zeldb_cli
