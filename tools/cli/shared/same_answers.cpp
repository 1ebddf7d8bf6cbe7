/*
** same_answers.cpp - see same_answers.h.
**
** Two nodes, walked for a key, are the same when they have the same kind
** and the same info word, a leaf of the key holds the same pool contents
** (a leaf of another key answers "not found" whatever it holds: only its
** key is compared), and the nodes they lead to (a container's block, a
** switch's members, a case's target, a mask switch's mask) are the same in
** turn.  So a key is not disturbed by a change to another key's leaf in a
** tree they share.  A switch's members are compared
** as members (value, range, label, target), never walked as nodes: the
** evaluator reads them so.  Everything the evaluator reads from the image
** is one of these; the printer-data switch also reads the tree of the key
** that names the printer's values, which is compared once, when first met.
*/
#include "tools/cli/shared/same_answers.h"

#include <cstring>

#include "drv/drv.h"
#include "engine/image.h"
#include "tools/cli/shared/cli.h"

namespace zel::cli {

using namespace zel;

namespace {

/* The pool a leaf kind reads, as bytes: its start, its element count, and
** the size of one element. */
struct Pool {
    const void* data;
    uint32_t count;
    size_t size;
};

bool PoolOfLeaf(const DataBaseImage* img, uint32_t kind, Pool* p) {
    switch (kind) {
    case NODE_BYTES:
    case NODE_TEXT:
    case NODE_INT8:
    case NODE_UINT8: *p = {img->bytePool, img->byteCount, 1}; return true;
    case NODE_INT16:
    case NODE_UINT16: *p = {img->int16Pool, img->int16Count, 2}; return true;
    case NODE_INT32: *p = {img->int32Pool, img->int32Count, 4}; return true;
    default: return false;
    }
}

/* The run [index, index + count) of the pool, or null when it lies
** outside it.  An empty run stands for the one element at index, which an
** option list's per-item read takes even so. */
const uint8_t* Run(const Pool& p, uint32_t index, uint32_t* count) {
    if (*count == 0) *count = 1;
    if (p.data == nullptr || index > p.count || *count > p.count - index) return nullptr;
    return static_cast<const uint8_t*>(p.data) + size_t{index} * p.size;
}

bool SameBytes(const uint8_t* x, size_t nx, const uint8_t* y, size_t ny) {
    if ((x == nullptr) != (y == nullptr) || nx != ny) return false;
    return nx == 0 || std::memcmp(x, y, nx) == 0;
}

} // namespace

bool SameAnswers::SameLeafValue(Node x, Node y) const {
    Pool px, py;
    if (!PoolOfLeaf(a_, NodeKindOf(x), &px) || !PoolOfLeaf(b_, NodeKindOf(y), &py)) return false;
    uint32_t nx = NodeCount(x), ny = NodeCount(y);
    const uint8_t* rx = Run(px, NodeIndex(x), &nx);
    const uint8_t* ry = Run(py, NodeIndex(y), &ny);
    if (rx == nullptr || ry == nullptr) return false; /* outside its pool: not proved */
    return SameBytes(rx, nx * px.size, ry, ny * py.size);
}

/* The pair (u, v) added to todo in the role r: false when a number lies
** beyond what a pair key holds. */
bool SameAnswers::Push(std::vector<uint64_t>* todo, uint32_t u, uint32_t v, Role r) {
    if (u > kMaxNode || v > kMaxNode) return false;
    todo->push_back(PairKey(u, v, r));
    return true;
}

/* The count pairs (u + i, v + i) added likewise. */
bool SameAnswers::PushBlock(std::vector<uint64_t>* todo, uint32_t u, uint32_t v, uint32_t count,
                            Role r) {
    for (uint32_t i = 0; i < count; i++)
        if (!Push(todo, u + i, v + i, r)) return false;
    return true;
}

/* Two members of a switch, of one kind: the same test, then their targets. */
bool SameAnswers::MemberPair(Node n, Node m, std::vector<uint64_t>* todo) const {
    switch (NodeKindOf(n)) {
    case NODE_CASE:
    case NODE_DEFAULT: return n.info == m.info && Push(todo, NodeIndex(n), NodeIndex(m), AS_NODE);
    case NODE_RANGE_CASE: {
        const uint32_t r = n.info, s = m.info;
        const bool inA = a_->int32Pool != nullptr && r < 0xFFFFFFFFu && r + 1 < a_->int32Count;
        const bool inB = b_->int32Pool != nullptr && s < 0xFFFFFFFFu && s + 1 < b_->int32Count;
        if (!inA || !inB || a_->int32Pool[r] != b_->int32Pool[s] ||
            a_->int32Pool[r + 1] != b_->int32Pool[s + 1])
            return false;
        return Push(todo, NodeIndex(n), NodeIndex(m), AS_NODE);
    }
    case NODE_STRING_CASE: {
        Node u, v;
        if (!NodeAt(a_, n.info, &u) || !NodeAt(b_, m.info, &v) || NodeKindOf(u) != NODE_BYTES ||
            NodeKindOf(v) != NODE_BYTES || NodeCount(u) != NodeCount(v))
            return false;
        const uint32_t ou = NodeIndex(u), ov = NodeIndex(v), length = NodeCount(u);
        if (a_->stringPool == nullptr || b_->stringPool == nullptr ||
            ou + length > a_->stringCount || ov + length > b_->stringCount ||
            std::memcmp(a_->stringPool + ou, b_->stringPool + ov, length) != 0)
            return false;
        return Push(todo, NodeIndex(n), NodeIndex(m), AS_NODE);
    }
    default: return false; /* no case: not proved */
    }
}

/* The node pair (x in A, y in B) as the role reads it: false when it
** differs; otherwise the pairs it leads to are added to todo. */
bool SameAnswers::Pair(uint32_t x, uint32_t y, Role role, uint16_t key,
                       std::vector<uint64_t>* todo) {
    Node n, m;
    if (!NodeAt(a_, x, &n) || !NodeAt(b_, y, &m)) return false;
    const uint32_t kind = NodeKindOf(n);
    if (kind != NodeKindOf(m)) return false;
    if (role == AS_MEMBER) return MemberPair(n, m, todo);
    if (IsLeafKind(kind)) {
        if (NodeTag(n) != NodeTag(m)) return false;
        if (NodeTag(n) != key) return true; /* not found, in both */
        return n.info == m.info && (kind == NODE_COMPUTED || SameLeafValue(n, m));
    }
    if (n.info != m.info) return false;
    switch (kind) {
    case NODE_SEQUENCE:
    case NODE_GUARD:
    case NODE_CASE: /* outside a switch, a case or default reads as a sequence */
    case NODE_DEFAULT:
    case NODE_GUARDED_LIST:
        return PushBlock(todo, NodeIndex(n), NodeIndex(m), NodeCount(n), AS_NODE);
    case NODE_PRINTER_DATA_SWITCH:
        if (!PrinterNamesSame()) return false;
        return PushBlock(todo, NodeIndex(n), NodeIndex(m), NodeCount(n), AS_MEMBER);
    case NODE_SWITCH:
    case NODE_LOCALE_SWITCH:
    case NODE_STRING_SWITCH:
        return PushBlock(todo, NodeIndex(n), NodeIndex(m), NodeCount(n), AS_MEMBER);
    case NODE_MASK_SWITCH: {
        Node u, v;
        if (!NodeAt(a_, NodeIndex(n), &u) || !NodeAt(b_, NodeIndex(m), &v) ||
            NodeKindOf(u) != NODE_MASK || NodeKindOf(v) != NODE_MASK || u.info != v.info)
            return false;
        return PushBlock(todo, NodeIndex(u), NodeIndex(v), NodeCount(n), AS_MEMBER);
    }
    default: return false;
    }
}

/* The trees from node x of A and node y of B.  A pair met again during
** the walk is taken as the same (it is being proved, or was): only the
** pairs of a walk that found no difference are remembered. */
bool SameAnswers::Trees(uint32_t x, uint32_t y, uint16_t key) {
    if (x > kMaxNode || y > kMaxNode) return false;
    std::unordered_set<uint64_t>& proved = proved_[key];
    std::vector<uint64_t> todo{PairKey(x, y, AS_NODE)};
    std::unordered_set<uint64_t> walked;
    while (!todo.empty()) {
        const uint64_t k = todo.back();
        todo.pop_back();
        if (proved.count(k) != 0 || !walked.insert(k).second) continue;
        const uint32_t u = static_cast<uint32_t>(k >> 32), v = static_cast<uint32_t>(k >> 1);
        if (!Pair(u, v & kMaxNode, static_cast<Role>(k & 1), key, &todo)) return false;
    }
    proved.insert(walked.begin(), walked.end());
    return true;
}

/* The key's directory entry in both (the same result), and its trees. */
bool SameAnswers::KeyTree(uint16_t key) {
    uint32_t x = 0, y = 0;
    const int32_t rx = FindDirectoryEntry(a_, key, &x), ry = FindDirectoryEntry(b_, key, &y);
    if (rx != ry) return false;
    return rx != DBR_OK || Trees(x, y, key);
}

bool SameAnswers::PrinterNamesSame() {
    if (printerNames_ == UNKNOWN) {
        printerNames_ = DIFFERENT; /* while it is being proved */
        printerNames_ = KeyTree(KEY_PRINTER_DATA_NAMES) ? SAME : DIFFERENT;
    }
    return printerNames_ == SAME;
}

/* The first entry of the category in both, item by item. */
bool SameAnswers::SameCategory(uint16_t category) const {
    if (OptionTablesPresent(a_) != OptionTablesPresent(b_)) return false;
    uint32_t ex = 0, ey = 0;
    const bool fx = FindOptionCategory(a_, category, &ex);
    const bool fy = FindOptionCategory(b_, category, &ey);
    if (fx != fy) return false;
    if (!fx) return true;
    const uint32_t n = a_->optionItemCounts[ex];
    if (n != b_->optionItemCounts[ey]) return false;
    for (uint32_t k = 0; k < n; k++) {
        uint32_t px = 0, py = 0;
        const bool inA = OptionItemPosition(a_, a_->optionFirstItems[ex], k, &px);
        const bool inB = OptionItemPosition(b_, b_->optionFirstItems[ey], k, &py);
        if (inA != inB) return false;
        if (!inA) return true; /* both stop here */
        if (a_->optionItemIds[px] != b_->optionItemIds[py] ||
            a_->optionItemValues[px] != b_->optionItemValues[py])
            return false;
    }
    return true;
}

bool SameAnswers::SameParameterSets() const {
    auto same = [](const uint8_t* x, uint32_t cx, const uint8_t* y, uint32_t cy, size_t size) {
        if (cx != cy) return false;
        return SameBytes(x, x ? size_t{cx} * size : 0, y, y ? size_t{cy} * size : 0);
    };
    return same(a_->parameterSetSelectors, a_->parameterSetSelectorCount, b_->parameterSetSelectors,
                b_->parameterSetSelectorCount, PARAMETER_SET_SELECTOR_SIZE) &&
           same(a_->parameterSetPartA, a_->parameterSetPartACount, b_->parameterSetPartA,
                b_->parameterSetPartACount, PARAMETER_SET_PART_A_SIZE) &&
           same(a_->parameterSetPartB, a_->parameterSetPartBCount, b_->parameterSetPartB,
                b_->parameterSetPartBCount, PARAMETER_SET_PART_B_SIZE) &&
           same(a_->parameterSetPartC, a_->parameterSetPartCCount, b_->parameterSetPartC,
                b_->parameterSetPartCCount, PARAMETER_SET_PART_C_SIZE) &&
           same(a_->parameterSetPartD, a_->parameterSetPartDCount, b_->parameterSetPartD,
                b_->parameterSetPartDCount, PARAMETER_SET_PART_D_SIZE);
}

bool SameAnswers::Key(int family, uint16_t key) {
    switch (RouteOf(family, key)) {
    case ROUTE_ORDINARY: return KeyTree(key);
    case ROUTE_COMPOSITE: {
        uint32_t ex = 0, ey = 0;
        const bool inA = FindCompositeRow(a_, key, &ex), inB = FindCompositeRow(b_, key, &ey);
        if (inA != inB) return false;
        if (!inA) return true;
        const uint32_t parts = a_->compositePartCounts[ex];
        if (parts != b_->compositePartCounts[ey]) return false;
        for (uint32_t l = 0; l < parts; l++) {
            uint32_t x = 0, y = 0;
            const bool px = CompositePartNode(a_, ex, l, &x), py = CompositePartNode(b_, ey, l, &y);
            if (!px || !py || !Trees(x, y, DRV_KEY_COMMAND_PART)) return false;
        }
        return true;
    }
    case ROUTE_OPTION_LIST: {
        const OptionListRow* row = OptionListRowOf(key);
        if (row == nullptr) return false;
        if (ItemsFromCategory(*row) ? !SameCategory(row->listCategory) : !KeyTree(key))
            return false;
        if (HasCategory(*row) && !SameCategory(row->category)) return false;
        for (uint16_t k : {row->itemKeys[0], row->itemKeys[1], row->itemKeys[2], row->referenceKey,
                           row->defaultKey})
            if (k != 0 && !KeyTree(k)) return false;
        return true;
    }
    case ROUTE_PARAMETER_SET: return SameParameterSets();
    }
    return false;
}

} // namespace zel::cli
