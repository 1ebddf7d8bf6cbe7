/*
** evaluate_walk.h - the interpreter of the decision trees.
**
** EvaluateRoot evaluates one node and, through it, the node's descendants,
** and yields the leaf that answers the requested key.  Invariants:
**   - the leaf slot is written only when the result is DBR_OK;
**   - every node number is tested against nodeCount before it is read;
**   - lists go on to their next member only on DBR_NOT_FOUND; every other
**     result ends every enclosing list and travels up unchanged;
**   - in a switch the first matching case is final, DBR_NOT_FOUND included;
**   - nothing is allocated here (the selectors of selectors.cpp allocate and
**     release their own scratch blocks).
** The walk is a loop over the nodes that have one way on (a matched case's
** target, a guard that passes, the last child of a sequence or guarded
** list); it recurses only into a member that must come back, one before the
** last of a sequence or guarded list.  The image is acyclic, so it ends.
**
** A block of guards or of cases that the image indexes (search.cpp) is
** searched by value instead of scanned when it has WALK_SEARCH_MIN_MEMBERS
** members or more: the index puts equal values in block order, so the same
** members are tried in the same order and the first match still wins.  An
** index is trusted only as far as the checker verifies it (every member of
** an indexed block of one kind, guards or cases); the walk checks the first
** member's kind and keeps every read inside the block.
**
** Every step here is written once over a tracer (engine/trace.h) and calls
** its hooks (trace_hooks.def); the branches taken never depend on the
** tracer, and a search reports itself (GuardSearch, CaseSearch) before the
** guards and the case it finds.  The library's instances, with NoTrace,
** are compiled once in steps.cpp; the tools run the same templates with
** their recording tracer.
*/
#ifndef ZELDB_ENGINE_EVALUATE_WALK_H
#define ZELDB_ENGINE_EVALUATE_WALK_H

#include "engine/image.h"
#include "engine/trace.h"

namespace zel {

/* Node number n of the image, or false when it lies outside the table. */
inline bool NodeAt(const DataBaseImage* img, uint32_t n, Node* pNode) {
    if (img->nodes == nullptr || n >= img->nodeCount) return false;
    *pNode = img->nodes[n];
    return true;
}

/* NodeAt inside the walk, where the node table is known to be there. */
inline bool TableNodeAt(const DataBaseImage* img, uint32_t n, Node* pNode) {
    if (n >= img->nodeCount) return false;
    *pNode = img->nodes[n];
    return true;
}

/* What a step of the walk answers when the node it evaluates has one way on
** (a matched case's target, a guard that passes, the last child of a
** sequence): no result of its own, but the node the walk goes on to, whose
** result is the step's.  Every result code differs from it. */
constexpr int32_t WALK_ON = 0x40000000;

/* The node a step sends the walk on to: its number, and the node read. */
struct WalkNext {
    uint32_t number;
    Node node;
};

/* A leaf evaluated: the requested key's leaf is the answer, any other is
** no match. */
inline int32_t EvaluateLeaf(DWORD dwKey, Node node, LeafNode* pLeaf) {
    if (NodeTag(node) != (dwKey & 0xFFFFu)) return DBR_NOT_FOUND;
    *pLeaf = node;
    return DBR_OK;
}

template <class Trace>
int32_t WalkNodes(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                  LeafNode* pLeaf, Trace& trace);

/* A node already read from the table, evaluated as the child `number`: a
** leaf at once, any other node by the walk. */
template <class Trace>
inline int32_t EvaluateChild(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                             uint32_t number, Node child, LeafNode* pLeaf, Trace& trace) {
    trace.Enter(number, child);
    const int32_t rc = IsLeafKind(NodeKindOf(child))
                           ? EvaluateLeaf(dwKey, child, pLeaf)
                           : WalkNodes(img, dwKey, q, child, pLeaf, trace);
    trace.Leave(rc);
    return rc;
}

/* Children first .. first+count-1 in order, stopping at the first result
** other than DBR_NOT_FOUND. */
template <class Trace>
int32_t EvaluateSequence(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                         uint32_t first, uint32_t count, LeafNode* pLeaf, Trace& trace) {
    for (uint32_t i = 0; i < count; i++) {
        Node child;
        if (!TableNodeAt(img, first + i, &child)) return DBR_FAILED;
        const int32_t rc = EvaluateChild(img, dwKey, q, first + i, child, pLeaf, trace);
        if (rc != DBR_NOT_FOUND) return rc;
    }
    return DBR_NOT_FOUND;
}

/* The same, but the last child is the walk's way on (WALK_ON with it in
** *pNext): the children before it come back, it does not need to. */
template <class Trace>
int32_t StepSequence(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q, uint32_t first,
                     uint32_t count, LeafNode* pLeaf, Trace& trace, WalkNext* pNext) {
    if (count == 0) return DBR_NOT_FOUND;
    const uint32_t last = first + count - 1;
    for (uint32_t i = first; i < last; i++) {
        Node child;
        if (!TableNodeAt(img, i, &child)) return DBR_FAILED;
        const int32_t rc = EvaluateChild(img, dwKey, q, i, child, pLeaf, trace);
        if (rc != DBR_NOT_FOUND) return rc;
    }
    pNext->number = last;
    return TableNodeAt(img, last, &pNext->node) ? WALK_ON : DBR_FAILED;
}

/* A matched case, string case or default: its target is the way on. */
inline int32_t StepTarget(const DataBaseImage* img, Node caseNode, WalkNext* pNext) {
    pNext->number = NodeIndex(caseNode);
    return TableNodeAt(img, pNext->number, &pNext->node) ? WALK_ON : DBR_FAILED;
}

/* The index of a guarded list whose block is all guards: its entries and
** how many there are. */
struct GuardIndex {
    const uint16_t* entries;
    uint32_t length;
};

/* The index of a guarded list whose block is all guards, or false when
** the list is not searched by value (too short, not indexed, or not all
** guards).  Found once, it serves every walk that meets the list. */
inline bool FindGuardIndex(const DataBaseImage* img, Node list, GuardIndex* pIndex) {
    const uint32_t first = NodeIndex(list), count = NodeCount(list);
    /* FindListIndex keeps the block inside the node table. */
    return count >= LIST_INDEX_MIN_MEMBERS &&
           FindListIndex(img, first, count, &pIndex->entries, &pIndex->length) &&
           pIndex->length == count && NodeKindOf(img->nodes[first]) == NODE_GUARD;
}

/* A guarded list searched through its index: the guards whose value equals
** the parameter, in block order, each passing as it would in the scan and
** entered.  When pNext is given, the last of them is not entered: its
** members are the way on (WALK_ON).  The parameter is needed at once, as the
** first member is a guard; one outside 0..65535 equals no guard's tag. */
template <class Trace>
inline int32_t StepIndexedGuards(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                                 Node list, const GuardIndex& index, LeafNode* pLeaf, Trace& trace,
                                 WalkNext* pNext) {
    const uint32_t first = NodeIndex(list), count = NodeCount(list);
    int32_t param;
    if (!GetIntParam(q, NodeTag(list), &param)) return DBR_NO_PARAM;
    trace.GuardSearch(first, count, param);
    if (param < 0 || param > 0xFFFF) return DBR_NOT_FOUND;
    const uint32_t value = static_cast<uint32_t>(param);
    const uint16_t* entries = index.entries;
    const uint32_t length = index.length;
    const Node* block = img->nodes + first;
    for (uint32_t j = LowerBoundGuard(img, first, count, entries, length, value);
         j < length && entries[j] < count; j++) {
        const Node guard = block[entries[j]];
        if (NodeTag(guard) != value) break;
        trace.Guard(first + entries[j], guard, param, true);
        if (pNext != nullptr &&
            (j + 1 == length || entries[j + 1] >= count || NodeTag(block[entries[j + 1]]) != value))
            return StepSequence(img, dwKey, q, NodeIndex(guard), NodeCount(guard), pLeaf, trace,
                                pNext);
        trace.Enter(first + entries[j], guard);
        const int32_t rc =
            EvaluateSequence(img, dwKey, q, NodeIndex(guard), NodeCount(guard), pLeaf, trace);
        trace.Leave(rc);
        if (rc != DBR_NOT_FOUND) return rc;
    }
    return DBR_NOT_FOUND;
}

/* A guarded list: its members in order, a guard's members only when the
** guard passes; the last member, when reached and entered, is the way on.
** A list of WALK_SEARCH_MIN_MEMBERS guards or more that the image indexes
** is searched instead. */
template <class Trace>
inline int32_t StepGuardedList(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                               Node list, LeafNode* pLeaf, Trace& trace, WalkNext* pNext) {
    const uint32_t first = NodeIndex(list), count = NodeCount(list);
    GuardIndex index;
    if (count >= WALK_SEARCH_MIN_MEMBERS && FindGuardIndex(img, list, &index))
        return StepIndexedGuards(img, dwKey, q, list, index, pLeaf, trace, pNext);
    for (uint32_t i = 0; i < count; i++) {
        Node child;
        if (!TableNodeAt(img, first + i, &child)) return DBR_FAILED;
        const bool isGuard = NodeKindOf(child) == NODE_GUARD;
        if (isGuard) {
            int32_t value;
            if (!GetIntParam(q, NodeTag(list), &value)) return DBR_NO_PARAM;
            const bool passed = value == static_cast<int32_t>(NodeTag(child));
            trace.Guard(first + i, child, value, passed);
            if (!passed) continue;
        }
        if (i + 1 == count) {
            pNext->number = first + i;
            pNext->node = child;
            return WALK_ON;
        }
        int32_t rc;
        if (isGuard) {
            trace.Enter(first + i, child);
            rc = EvaluateSequence(img, dwKey, q, NodeIndex(child), NodeCount(child), pLeaf, trace);
            trace.Leave(rc);
        } else {
            rc = EvaluateChild(img, dwKey, q, first + i, child, pLeaf, trace);
        }
        if (rc != DBR_NOT_FOUND) return rc;
    }
    return DBR_NOT_FOUND;
}

/* The value a switch selects on: an integer parameter (a mask switch's
** masked), the locale selector's or the printer-data selector's value.
** DBR_OK with *pValue; DBR_NOT_FOUND only from a printer-data selector that
** found no value; any other result is the switch's own answer. */
template <class Trace>
int32_t SwitchValue(const DataBaseImage* img, const DataBaseQuery* q, Node sw, uint32_t mask,
                    uint32_t* pValue, Trace& trace) {
    const uint32_t selector = NodeTag(sw);
    *pValue = 0;
    switch (NodeKindOf(sw)) {
    case NODE_SWITCH:
    case NODE_MASK_SWITCH: {
        int32_t param;
        if (!GetIntParam(q, selector, &param)) {
            trace.Selected(DBR_NO_PARAM, 0);
            return DBR_NO_PARAM;
        }
        *pValue = static_cast<uint32_t>(param) & mask;
        trace.Selected(DBR_OK, *pValue);
        return DBR_OK;
    }
    case NODE_LOCALE_SWITCH: {
        const int32_t rc = ReadLocaleSelector(static_cast<uint16_t>(selector), pValue);
        trace.Selected(rc, *pValue);
        return rc == DBR_OK ? DBR_OK : DBR_FAILED;
    }
    case NODE_PRINTER_DATA_SWITCH: {
        const int32_t rc = ReadPrinterDataSelector(img, static_cast<uint16_t>(selector), q, pValue);
        trace.Selected(rc, *pValue);
        return rc;
    }
    }
    return DBR_OK;
}

/* A printer-data switch without a value: only a final default is taken. */
template <class Trace>
int32_t StepFinalDefault(const DataBaseImage* img, uint32_t first, uint32_t n, Trace& trace,
                         WalkNext* pNext) {
    if (n == 0) return DBR_NOT_FOUND;
    Node last;
    if (!TableNodeAt(img, first + n - 1, &last)) return DBR_FAILED;
    trace.Case(first + n - 1, last, NodeKindOf(last) == NODE_DEFAULT);
    if (NodeKindOf(last) != NODE_DEFAULT) return DBR_NOT_FOUND;
    return StepTarget(img, last, pNext);
}

/* An indexed block of cases, perhaps ending in one default: the first case
** of the value, else the default, else no match.  False when the block has
** no usable index; the caller then scans it. */
template <class Trace>
bool StepIndexedCases(const DataBaseImage* img, uint32_t first, uint32_t n, uint32_t value,
                      Trace& trace, WalkNext* pNext, int32_t* pRc) {
    const uint16_t* entries;
    uint32_t length;
    if (!FindListIndex(img, first, n, &entries, &length) || length == 0) return false;
    const Node* block = img->nodes + first;
    if (NodeKindOf(block[0]) != NODE_CASE ||
        !(length == n || (length == n - 1 && NodeKindOf(block[n - 1]) == NODE_DEFAULT)))
        return false;
    trace.CaseSearch(first, n, value);
    const uint32_t j = LowerBoundCase(img, first, n, entries, length, value);
    uint32_t taken = n;
    if (j < length && entries[j] < n && block[entries[j]].info == value)
        taken = entries[j];
    else if (length != n)
        taken = n - 1;
    *pRc = DBR_NOT_FOUND;
    if (taken == n) return true;
    trace.Case(first + taken, block[taken], true);
    *pRc = StepTarget(img, block[taken], pNext);
    return true;
}

/* The cases first .. first+n-1 tried in order against the value: the first
** that matches is final, its target the way on.  A block of
** WALK_SEARCH_MIN_MEMBERS or more that the image indexes is searched. */
template <class Trace>
int32_t StepCases(const DataBaseImage* img, uint32_t first, uint32_t n, uint32_t value,
                  Trace& trace, WalkNext* pNext) {
    if (n >= WALK_SEARCH_MIN_MEMBERS) {
        int32_t rc;
        if (StepIndexedCases(img, first, n, value, trace, pNext, &rc)) return rc;
    }
    for (uint32_t i = 0; i < n; i++) {
        Node c;
        if (!TableNodeAt(img, first + i, &c)) return DBR_FAILED;
        bool match;
        switch (NodeKindOf(c)) {
        case NODE_CASE: match = (c.info == value); break;
        case NODE_DEFAULT: match = true; break;
        case NODE_RANGE_CASE: {
            const uint32_t r = c.info;
            if (img->int32Pool == nullptr || r >= 0xFFFFFFFFu || r + 1 >= img->int32Count)
                return DBR_FAILED;
            const int32_t v = static_cast<int32_t>(value);
            match = img->int32Pool[r] <= v && v <= img->int32Pool[r + 1];
            break;
        }
        default: return DBR_FAILED;
        }
        trace.Case(first + i, c, match);
        if (match) return StepTarget(img, c, pNext);
    }
    return DBR_NOT_FOUND;
}

/* Switch, mask switch, printer-data switch and locale switch: the value
** comes before the cases (a switch with none needs it too), then the case. */
template <class Trace>
int32_t StepSwitch(const DataBaseImage* img, const DataBaseQuery* q, Node sw, Trace& trace,
                   WalkNext* pNext) {
    const uint32_t n = NodeCount(sw);
    uint32_t first = NodeIndex(sw);
    uint32_t mask = 0xFFFFFFFFu;
    if (NodeKindOf(sw) == NODE_MASK_SWITCH) {
        Node maskNode;
        if (!TableNodeAt(img, first, &maskNode) || NodeKindOf(maskNode) != NODE_MASK)
            return DBR_FAILED;
        mask = maskNode.info;
        first = NodeIndex(maskNode);
    }
    uint32_t value;
    const int32_t rc = SwitchValue(img, q, sw, mask, &value, trace);
    if (rc == DBR_NOT_FOUND && NodeKindOf(sw) == NODE_PRINTER_DATA_SWITCH)
        return StepFinalDefault(img, first, n, trace, pNext);
    if (rc != DBR_OK) return rc;
    return StepCases(img, first, n, value, trace, pNext);
}

template <class Trace>
int32_t StepStringSwitch(const DataBaseImage* img, const DataBaseQuery* q, Node sw, Trace& trace,
                         WalkNext* pNext) {
    const uint32_t first = NodeIndex(sw), n = NodeCount(sw), s = NodeTag(sw);
    /* The parameter's length, counted when the first string case needs it. */
    const char* param = nullptr;
    size_t paramLength = 0;
    for (uint32_t i = 0; i < n; i++) {
        Node c;
        if (!TableNodeAt(img, first + i, &c)) return DBR_FAILED;
        const uint32_t kind = NodeKindOf(c);
        if (kind == NODE_DEFAULT) {
            trace.Case(first + i, c, true);
            return StepTarget(img, c, pNext);
        }
        if (kind != NODE_STRING_CASE) return DBR_FAILED;

        Node label;
        if (!TableNodeAt(img, c.info, &label) || NodeKindOf(label) != NODE_BYTES) return DBR_FAILED;
        if (q == nullptr || q->ppStringParams == nullptr || s >= q->cStringParams)
            return DBR_NO_STRING_PARAM;
        const uint32_t offset = NodeIndex(label), length = NodeCount(label);
        if (img->stringPool == nullptr || offset + length > img->stringCount) return DBR_FAILED;

        if (param == nullptr) {
            param = q->ppStringParams[s];
            if (param == nullptr) param = "";
            while (param[paramLength] != '\0') paramLength++;
        }
        /* A label of two characters (the common one) is compared as one
        ** 16-bit word; the parameter's terminator stands behind its two. */
        const uint8_t* text = reinterpret_cast<const uint8_t*>(img->stringPool + offset);
        const bool match =
            static_cast<uint16_t>(paramLength) == length &&
            (length == 2 ? ReadLE16(text) == ReadLE16(reinterpret_cast<const uint8_t*>(param))
                         : BytesEqual(text, param, static_cast<uint16_t>(length)) != 0);
        trace.Case(first + i, c, match);
        if (match) return StepTarget(img, c, pNext);
    }
    return DBR_NOT_FOUND;
}

/* The walk: a loop over the nodes with one way on, each entered as the
** child it is; a node whose children must come back (a sequence's or a
** guarded list's members before the last) has them walked by recursion.
** Each node entered on the way on gives the result of the one after it, so
** every one is left, innermost first, with the last one's result.  The
** caller (EvaluateChild) answers a leaf itself, so the walk tests for one
** only on its way on; pLeaf is not null. */
template <class Trace>
int32_t WalkNodes(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                  LeafNode* pLeaf, Trace& trace) {
    if (img->nodes == nullptr) return DBR_FAILED;
    uint32_t entered = 0;
    int32_t rc;
    WalkNext next = {0, Node{0, 0}};
    for (;;) {
        switch (NodeKindOf(node)) {
        case NODE_SEQUENCE:
        case NODE_GUARD:
        case NODE_CASE: /* a case or default met outside its switch reads as a sequence */
        case NODE_DEFAULT:
            rc = StepSequence(img, dwKey, pQuery, NodeIndex(node), NodeCount(node), pLeaf, trace,
                              &next);
            break;
        case NODE_GUARDED_LIST:
            rc = StepGuardedList(img, dwKey, pQuery, node, pLeaf, trace, &next);
            break;
        case NODE_SWITCH:
        case NODE_PRINTER_DATA_SWITCH:
        case NODE_LOCALE_SWITCH:
        case NODE_MASK_SWITCH: rc = StepSwitch(img, pQuery, node, trace, &next); break;
        case NODE_STRING_SWITCH: rc = StepStringSwitch(img, pQuery, node, trace, &next); break;
        default: /* a leaf; 0, string case, mask, range case, 22 and above fail */
            rc = IsLeafKind(NodeKindOf(node)) ? EvaluateLeaf(dwKey, node, pLeaf) : DBR_FAILED;
            break;
        }
        if (rc != WALK_ON) break;
        trace.Enter(next.number, next.node);
        entered++;
        node = next.node;
        if (IsLeafKind(NodeKindOf(node))) {
            rc = EvaluateLeaf(dwKey, node, pLeaf);
            break;
        }
    }
    for (; entered != 0; entered--) trace.Leave(rc);
    return rc;
}

/* The node where a walk is to start, or false when it lies outside the
** node table. */
template <class Trace>
bool RootNodeAt(const DataBaseImage* img, uint32_t number, Node* pNode, Trace& trace) {
    if (NodeAt(img, number, pNode)) return true;
    trace.OutsideTable(number);
    return false;
}

/* Node `number`, already read, evaluated as the root of a walk for dwKey:
** DBR_FAILED when there is no leaf slot.  The library's EvaluateRootNode is
** this step with NoTrace (steps.cpp). */
template <class Trace>
int32_t EvaluateRootNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                         uint32_t number, Node node, LeafNode* pLeaf, Trace& trace) {
    if (pLeaf == nullptr) return DBR_FAILED;
    return EvaluateChild(img, dwKey, q, number, node, pLeaf, trace);
}

/* Node `number` evaluated as the root of a walk for dwKey, as a handler or
** a lookup starts one: DBR_FAILED when it lies outside the node table or
** there is no leaf slot.  The library's EvaluateRoot is this step with
** NoTrace (steps.cpp). */
template <class Trace>
int32_t EvaluateRoot(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q, uint32_t number,
                     LeafNode* pLeaf, Trace& trace) {
    Node node;
    if (!RootNodeAt(img, number, &node, trace)) return DBR_FAILED;
    if (pLeaf == nullptr) return DBR_FAILED;
    return EvaluateChild(img, dwKey, q, number, node, pLeaf, trace);
}

/* A guarded list whose index was found already (FindGuardIndex), evaluated
** as the root `number` of a walk: searched at once, as the walk searches a
** long one, whatever its length, every guard that passes entered. */
template <class Trace>
int32_t EvaluateIndexedRoot(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                            uint32_t number, Node list, const GuardIndex& index, LeafNode* pLeaf,
                            Trace& trace) {
    trace.Enter(number, list);
    const int32_t rc = StepIndexedGuards(img, dwKey, q, list, index, pLeaf, trace, nullptr);
    trace.Leave(rc);
    return rc;
}

/* A key looked up and evaluated: the key's first directory entry, then its
** tree.  The library's ResolveKey is this step with NoTrace (lookup.cpp). */
template <class Trace>
int32_t ResolveKey(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q, LeafNode* pLeaf,
                   Trace& trace) {
    uint32_t root = 0;
    const int32_t rc = FindDirectoryEntry(img, dwKey, &root);
    trace.Directory(static_cast<uint16_t>(dwKey), rc, root);
    if (rc != DBR_OK) return rc;
    return EvaluateRoot(img, dwKey, q, root, pLeaf, trace);
}

/* The library's NoTrace steps are its own compiled functions (image.h):
** a step that hands NoTrace down calls them through these, without the
** empty tracer.  The walk's instance is compiled once (steps.cpp); every
** other translation unit calls it. */
inline int32_t ResolveKey(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                          LeafNode* pLeaf, NoTrace&) {
    return ResolveKey(img, dwKey, q, pLeaf);
}
inline int32_t EvaluateRoot(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                            uint32_t number, LeafNode* pLeaf, NoTrace&) {
    return EvaluateRoot(img, dwKey, q, number, pLeaf);
}
inline int32_t EvaluateRootNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q,
                                uint32_t number, Node node, LeafNode* pLeaf, NoTrace&) {
    return EvaluateRootNode(img, dwKey, q, number, node, pLeaf);
}
inline int32_t WalkNodes(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* q, Node node,
                         LeafNode* pLeaf, NoTrace&) {
    return WalkNodes(img, dwKey, q, node, pLeaf);
}

} // namespace zel

#endif /* ZELDB_ENGINE_EVALUATE_WALK_H */
