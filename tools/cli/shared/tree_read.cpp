/*
** tree_read.cpp - reading a key's trees: what a node is, which nodes a
** key's answer depends on (root, composite parts, the keys an option list
** reads), and which parameter values the trees test.  The composite rows
** are found with the lookups drv/drv.h declares for the handler and the tools, the
** selector rows read with the image's accessors.
**
** Every node number read from the image is bounds-checked and every walk
** keeps a set of the nodes it has seen, so a malformed image (a cycle, a
** reference outside a table) cannot make the tool loop or read outside
** the image.
*/
#include "tools/cli/shared/tree_read.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "computed/computed.h"
#include "drv/drv.h"
#include "engine/image.h"

namespace zel::cli {

using namespace zel;

std::string Plural(uint32_t n, const std::string& word) {
    if (n == 1) return "1 " + word;
    return std::to_string(n) + " " + (word == "child" ? std::string("children") : word + "s");
}

/* The mask of a mask switch, or false when its mask node is malformed. */
bool MaskOf(const DataBaseImage* img, Node sw, Node* pMask) {
    return NodeAt(img, NodeIndex(sw), pMask) && NodeKindOf(*pMask) == NODE_MASK;
}

/* The label text of a string case, or false. */
bool LabelOf(const DataBaseImage* img, Node c, std::string* pText) {
    Node label;
    if (!NodeAt(img, c.info, &label) || NodeKindOf(label) != NODE_BYTES) return false;
    if (img->stringPool == nullptr || NodeIndex(label) + NodeCount(label) > img->stringCount)
        return false;
    pText->assign(img->stringPool + NodeIndex(label), NodeCount(label));
    return true;
}

std::string QuoteText(const std::string& s) {
    std::string q = "\"";
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            q += '\\', q += static_cast<char>(c);
        else if (c >= 0x20 && c < 0x7F)
            q += static_cast<char>(c);
        else
            std::snprintf(buf, sizeof buf, "\\x%02X", c), q += buf;
    }
    return q + "\"";
}

/* "case 9", "case 10..20", "default", "case \"BK\"". */
std::string CaseLabel(const DataBaseImage* img, Node c) {
    switch (NodeKindOf(c)) {
    case NODE_CASE: return "case " + std::to_string(static_cast<int32_t>(c.info));
    case NODE_DEFAULT: return "default";
    case NODE_RANGE_CASE: {
        const uint32_t r = c.info;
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
std::string LeafValueText(const DataBaseImage* img, Node n) {
    const uint32_t kind = NodeKindOf(n), index = NodeIndex(n), count = NodeCount(n);
    const uint32_t end = index + count;
    std::string s = NodeKindName(kind);
    switch (kind) {
    case NODE_COMPUTED: return s + " " + std::to_string(count);
    case NODE_TEXT:
        if (img->bytePool == nullptr || end > img->byteCount) return s + " <outside the pool>";
        return s + " " +
               QuoteText(std::string(reinterpret_cast<const char*>(img->bytePool + index),
                                     count > 0 ? count - 1 : 0));
    case NODE_BYTES:
        if (img->bytePool == nullptr || end > img->byteCount) return s + " <outside the pool>";
        return s + " <" + HexBytes(img->bytePool + index, count) + ">";
    default: break;
    }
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

std::string DescribeNode(const DataBaseImage* img, Node n, const Names& names) {
    const uint32_t kind = NodeKindOf(n);
    const auto ip = [&](uint32_t i) { return names.ParamText(false, i); };
    const auto sp = [&](uint32_t i) { return names.ParamText(true, i); };
    if (IsLeafKind(kind))
        return "leaf of key " + names.KeyText(NodeTag(n)) + ": " + LeafValueText(img, n);
    switch (kind) {
    case NODE_SEQUENCE: return "sequence of " + Plural(NodeCount(n), "child");
    case NODE_GUARDED_LIST:
        return "guarded list on " + ip(NodeTag(n)) + ", " + Plural(NodeCount(n), "child");
    case NODE_GUARD:
        return "guard " + std::to_string(NodeTag(n)) + ", " + Plural(NodeCount(n), "child");
    case NODE_SWITCH: return "switch on " + ip(NodeTag(n)) + ", " + Plural(NodeCount(n), "case");
    case NODE_MASK_SWITCH: {
        Node mask;
        const std::string m = MaskOf(img, n, &mask) ? Hex(mask.info, 1) : std::string("<bad mask>");
        return "mask switch on " + ip(NodeTag(n)) + " & " + m + ", " + Plural(NodeCount(n), "case");
    }
    case NODE_STRING_SWITCH:
        return "string switch on " + sp(NodeTag(n)) + ", " + Plural(NodeCount(n), "case");
    case NODE_PRINTER_DATA_SWITCH:
        return "printer-data switch on value name " + std::to_string(NodeTag(n)) + ", " +
               Plural(NodeCount(n), "case");
    case NODE_LOCALE_SWITCH:
        return "locale switch " + Hex(NodeTag(n)) + ", " + Plural(NodeCount(n), "case");
    case NODE_CASE:
    case NODE_DEFAULT:
        return NodeKindName(kind) + " read as a sequence of " + Plural(NodeCount(n), "child");
    default: return NodeKindName(kind) + " (not evaluable)";
    }
}

int64_t RootOf(const DataBaseImage* img, uint16_t key) {
    uint32_t root = 0;
    if (FindDirectoryEntry(img, key, &root) != DBR_OK) return -1;
    return root;
}

/* The composite row of a key, as the handler finds it, or -1. */
int64_t CompositeRow(const DataBaseImage* img, uint16_t key) {
    uint32_t entry = 0;
    return FindCompositeRow(img, key, &entry) ? static_cast<int64_t>(entry) : -1;
}

std::vector<TreeRoot> TreesOfKey(const DataBaseImage* img, int family, uint16_t key) {
    std::vector<TreeRoot> roots;
    auto addKey = [&](uint16_t k, const std::string& role) {
        const int64_t r = RootOf(img, k);
        if (r >= 0) roots.push_back({static_cast<uint32_t>(r), k, role});
    };
    switch (RouteOf(family, key)) {
    case ROUTE_ORDINARY: addKey(key, "tree of key " + Hex(key)); break;
    case ROUTE_COMPOSITE: {
        uint32_t entry = 0, node = 0;
        if (!FindCompositeRow(img, key, &entry)) break;
        for (uint32_t l = 0; l < img->compositePartCounts[entry]; l++) {
            if (!CompositePartNode(img, entry, l, &node)) break;
            roots.push_back({node, DRV_KEY_COMMAND_PART, "part " + std::to_string(l)});
        }
        break;
    }
    case ROUTE_OPTION_LIST: {
        const OptionListRow* row = OptionListRowOf(key);
        if (row == nullptr) break;
        if (!ItemsFromCategory(*row)) addKey(key, "items: tree of key " + Hex(key));
        if (row->referenceKey != 0)
            addKey(row->referenceKey, "reference list: tree of key " + Hex(row->referenceKey));
        for (uint16_t k : PerItemKeys(*row)) addKey(k, "per item: tree of key " + Hex(k));
        if (row->defaultKey != 0)
            addKey(row->defaultKey, "default entry: tree of key " + Hex(row->defaultKey));
        break;
    }
    case ROUTE_PARAMETER_SET: break;
    }
    return roots;
}

namespace {

/* Lists of values in the order first met, without repeats: each list has a
** set of what it holds beside it, so that a switch of many cases costs a
** search per case, not a scan of the list. */
template <class T>
class UniqueLists {
public:
    explicit UniqueLists(std::map<uint32_t, std::vector<T>>* lists) : lists_(lists) {
        for (const auto& [p, values] : *lists) seen_[p].insert(values.begin(), values.end());
    }
    void Add(uint32_t param, const T& x) {
        if (seen_[param].insert(x).second) (*lists_)[param].push_back(x);
    }

private:
    std::map<uint32_t, std::vector<T>>* lists_;
    std::map<uint32_t, std::set<T>> seen_;
};

/* The walk of CollectTestedValues: every node reached from the roots, each
** once per key it is evaluated for, its tested values added as it is met. */
class TestedValueWalk {
public:
    TestedValueWalk(const DataBaseImage* img, bool toLeaves, TestedValues* tv)
        : img_(img), toLeaves_(toLeaves), ints_(&tv->ints), strings_(&tv->strings),
          ranges_(&tv->ranges) {}

    void Run(const std::vector<TreeRoot>& roots) {
        for (const TreeRoot& r : roots) {
            reach_.emplace(r.evaluatedFor, KeyReach(img_, r.evaluatedFor));
            todo_.push_back({r.node, r.evaluatedFor});
        }
        while (!todo_.empty()) {
            const auto [number, forKey] = todo_.back();
            todo_.pop_back();
            key_ = forKey;
            Node n;
            if (seen_.insert({number, forKey}).second && NodeAt(img_, number, &n) && Leads(number))
                Visit(n);
        }
    }

private:
    const DataBaseImage* img_;
    bool toLeaves_;
    UniqueLists<int32_t> ints_;
    UniqueLists<std::string> strings_;
    UniqueLists<std::pair<int32_t, int32_t>> ranges_;
    std::map<uint16_t, KeyReach> reach_;
    std::set<std::pair<uint32_t, uint16_t>> seen_;
    std::vector<std::pair<uint32_t, uint16_t>> todo_; /* node, the key it is evaluated for */
    uint16_t key_ = 0;

    bool Leads(uint32_t node) { return !toLeaves_ || reach_.at(key_)(node); }
    void Push(uint32_t node) {
        if (Leads(node)) todo_.push_back({node, key_});
    }
    void Block(uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) Push(first + i);
    }

    void Visit(Node n) {
        switch (NodeKindOf(n)) {
        case NODE_SEQUENCE:
        case NODE_GUARD:
        case NODE_CASE:
        case NODE_DEFAULT: Block(NodeIndex(n), NodeCount(n)); break;
        case NODE_GUARDED_LIST: GuardedList(n); break;
        case NODE_SWITCH:
        case NODE_MASK_SWITCH:
        case NODE_PRINTER_DATA_SWITCH:
        case NODE_LOCALE_SWITCH:
        case NODE_STRING_SWITCH: Switch(n); break;
        default: break;
        }
    }

    void GuardedList(Node n) {
        for (uint32_t i = 0; i < NodeCount(n); i++) {
            Node c;
            if (NodeAt(img_, NodeIndex(n) + i, &c) && NodeKindOf(c) == NODE_GUARD &&
                Leads(NodeIndex(n) + i))
                ints_.Add(NodeTag(n), static_cast<int32_t>(NodeTag(c)));
        }
        Block(NodeIndex(n), NodeCount(n));
    }

    void Switch(Node n) {
        const NodeBlock cases = ChildBlock(img_, n);
        for (uint32_t i = 0; i < cases.count; i++) {
            Node c;
            if (!NodeAt(img_, cases.first + i, &c)) continue;
            if (!IsCaseKind(NodeKindOf(c)) || !Leads(NodeIndex(c))) continue;
            AddCase(n, c);
            Push(NodeIndex(c));
        }
    }

    /* What case c of switch n tests: a value, a range and its two ends, or a
    ** label. */
    void AddCase(Node n, Node c) {
        const uint32_t kind = NodeKindOf(n), ck = NodeKindOf(c);
        const bool onInt = kind == NODE_SWITCH || kind == NODE_MASK_SWITCH;
        if (onInt && ck == NODE_CASE) {
            ints_.Add(NodeTag(n), static_cast<int32_t>(c.info));
        } else if (onInt && ck == NODE_RANGE_CASE && img_->int32Pool != nullptr &&
                   c.info < 0xFFFFFFFFu && c.info + 1 < img_->int32Count) {
            const int32_t lo = img_->int32Pool[c.info], hi = img_->int32Pool[c.info + 1];
            ints_.Add(NodeTag(n), lo);
            ints_.Add(NodeTag(n), hi);
            ranges_.Add(NodeTag(n), std::make_pair(lo, hi));
        } else if (kind == NODE_STRING_SWITCH && ck == NODE_STRING_CASE) {
            std::string text;
            if (LabelOf(img_, c, &text)) strings_.Add(NodeTag(n), text);
        }
    }
};

} // namespace

TestedValues CollectTestedValues(const DataBaseImage* img, const std::vector<TreeRoot>& roots,
                                 bool toLeaves) {
    TestedValues tv;
    TestedValueWalk(img, toLeaves, &tv).Run(roots);
    return tv;
}

TestedValues TestedValuesOfKey(const DataBaseImage* img, int family, uint16_t key, bool toLeaves) {
    TestedValues tv = CollectTestedValues(img, TreesOfKey(img, family, key), toLeaves);
    if (RouteOf(family, key) == ROUTE_PARAMETER_SET && img->parameterSetSelectors != nullptr) {
        UniqueLists<int32_t> ints(&tv.ints);
        for (uint32_t r = 0; r < img->parameterSetSelectorCount; r++)
            for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS; f++)
                ints.Add(kParameterSetSelectorParams[f], SelectorKeyField(SelectorRow(img, r), f));
    }
    return tv;
}

void ForEachChild(const DataBaseImage* img, Node n,
                  const std::function<void(uint32_t, const std::string&)>& f) {
    const uint32_t kind = NodeKindOf(n);
    /* a case or default met outside its switch reads as a sequence, as the evaluator reads it */
    const bool sequence = IsContainerKind(kind) || kind == NODE_CASE || kind == NODE_DEFAULT;
    if (!sequence && !IsSwitchKind(kind)) return;
    const NodeBlock b = sequence ? NodeBlock{NodeIndex(n), NodeCount(n)} : ChildBlock(img, n);
    for (uint32_t i = 0; i < b.count; i++) {
        Node c;
        if (!sequence && NodeAt(img, b.first + i, &c))
            f(NodeIndex(c), CaseLabel(img, c));
        else
            f(b.first + i, "");
    }
}

/* Depth first with an explicit stack: a node's answer is known once all
** its children's are.  A node met again while still open (a cycle, which
** only a malformed image has) counts as reaching nothing. */
bool KeyReach::operator()(uint32_t root) {
    struct Frame {
        uint32_t node;
        std::vector<uint32_t> children;
        size_t next = 0;
        bool reach = false;
    };
    std::vector<Frame> stack;
    auto open = [&](uint32_t number) {
        Frame fr;
        fr.node = number;
        Node n;
        if (!NodeAt(img_, number, &n)) {
            memo_[number] = false;
            return;
        }
        if (IsLeafKind(NodeKindOf(n))) {
            memo_[number] = NodeTag(n) == key_;
            return;
        }
        memo_[number] = false; /* while open */
        ForEachChild(img_, n, [&](uint32_t c, const std::string&) { fr.children.push_back(c); });
        stack.push_back(std::move(fr));
    };
    if (memo_.count(root)) return memo_[root];
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.children.size() && !top.reach) {
            const uint32_t c = top.children[top.next++];
            const size_t at = stack.size() - 1;
            if (!memo_.count(c)) open(c); /* may push, moving `top` */
            if (stack.size() == at + 1) stack[at].reach = stack[at].reach || memo_[c];
            continue;
        }
        const uint32_t node = top.node;
        const bool reach = top.reach;
        memo_[node] = reach;
        stack.pop_back();
        if (!stack.empty()) stack.back().reach = stack.back().reach || reach;
    }
    return memo_[root];
}

} // namespace zel::cli
