/*
** layout_walk.h - the compiler's node layout, replayed over an image: which
** node lays out which block, where copies stand, and the pool runs in the
** order the compiler stores them (the events that pool_schedule.h replays).
*/
#ifndef ZELDB_TOOLS_DSL_LAYOUT_WALK_H
#define ZELDB_TOOLS_DSL_LAYOUT_WALK_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drv/drv.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/check.h"

namespace zel {
namespace dsl {

/* A node's two words as one number: equal nodes, equal words. */
inline uint64_t Words(Node n) { return (uint64_t(n.ref) << 32) | n.info; }

/*
** The compiler's layout, replayed.  compile.cpp gives node 0 to the
** sequence of the roots and nodes 1..n to the roots, then lays each root
** out depth first: an owner takes the next free numbers for its block (a
** switch: its mask node, its cases, one label per string case) and its
** members are laid out in order, each with all below it; a case target
** written at its case takes the next free number.  The defs that nothing
** in the trees laid out come after everything, in the order of the text.
** A node written as '@x' where a node goes is a copy of x's words.
**
** The walk follows the image in that order, taking each non-leaf member
** whose block starts at the next free number as its owner (any other is a
** copy), and records what the pools must see: a run stored at each leaf,
** each range pair, the groups of runs of owners and of case targets laid
** out at their case, and the places where a copy stands or a case names a
** target.
*/
enum EventKind : uint8_t { EV_OP, EV_BEGIN, EV_END, EV_VISIT, EV_TREF, EV_ALLOC };
enum PoolId : uint8_t { POOL_BYTE, POOL_INT16, POOL_INT32, POOL_KINDS };
const char* const kPoolNames[POOL_KINDS] = {"BytePool", "Int16Pool", "Int32Pool"};

struct LayoutEvent {
    EventKind kind;
    PoolId pool;    /* EV_OP */
    bool movable;   /* EV_OP of a leaf, EV_BEGIN: may be laid out at a later place */
    bool resolves;  /* EV_OP: a leaf that copies of it may name (not a def) */
    uint32_t node;  /* EV_TREF: the target */
    uint32_t index; /* EV_OP: the run's position; EV_BEGIN, EV_END: the matching event;
                       ** EV_TREF: the case node */
    uint32_t count; /* EV_OP: the run's length; EV_BEGIN: the case laying the target
                       ** out, or kNoNode for a member or a def */
};

class LayoutWalk {
public:
    explicit LayoutWalk(const DataBaseImage& img) : img_(img) {}

    /* false, with the problem, where the image departs from the layout */
    bool Run(std::string* problem) {
        const uint32_t n = img_.nodeCount, roots = NodeCount(img_.nodes[0]);
        placed_.assign(n, 0);
        order_.assign(n, 0);
        blockStart_.assign(n, 0);
        for (uint32_t i = 0; i < n; ++i)
            if (IsContainer(NodeKindOf(N(i))) || IsSwitch(NodeKindOf(N(i))))
                blockStart_[NodeIndex(N(i))] = 1;
        ownerOf.assign(n, kNoNode);
        placedBy.assign(n, kNoNode);
        rootSlot.assign(n, 0);
        placed_[0] = 1;
        ownerOf[1] = 0;
        next_ = 1 + roots;
        for (uint32_t i = roots; i > 0; --i) {
            rootSlot[i] = 1;
            tasks_.push_back({TASK_CHILD, i, 0});
        }
        Drain();
        if (problem_.empty()) Defs();
        if (problem_.empty()) CopiesHaveOwners();
        if (problem_.empty()) Named();
        *problem = problem_;
        return problem_.empty();
    }

    uint32_t LabelLength() const { return labelLength_; }

    std::vector<LayoutEvent> events;
    std::vector<uint32_t> ownerOf;  /* block start -> the node that lays the block out */
    std::vector<uint32_t> copies;   /* non-leaf nodes met as copies, in order */
    std::vector<uint32_t> placedBy; /* case target laid out at its case -> that case */
    std::vector<uint32_t> defs;
    std::vector<uint8_t> rootSlot;
    std::vector<uint8_t> named; /* named by '@': in a case, a composite, a key not a root's */
    std::vector<std::pair<uint32_t, uint32_t>> targetRefs; /* (case node, target) named by '@' */

private:
    enum TaskKind { TASK_CHILD, TASK_TARGET, TASK_END };
    struct Task {
        TaskKind kind;
        uint32_t node;  /* the member's slot, the case node, or the owner */
        uint32_t begin; /* TASK_END: its EV_BEGIN */
    };
    const DataBaseImage& img_;
    std::vector<Task> tasks_;
    std::vector<uint8_t> placed_;
    std::vector<uint8_t> blockStart_; /* a container's or switch's block starts here */
    std::vector<uint32_t> order_;     /* when each node was laid out (1, 2, ...) */
    uint32_t clock_ = 0;
    uint32_t next_ = 0;
    std::string problem_;
    std::map<std::string, uint32_t> labels_;
    uint32_t labelLength_ = 0;
    std::set<uint32_t> namedBefore_; /* named by a case before they were laid out */

    Node N(uint32_t n) const { return img_.nodes[n]; }
    void Fail(const std::string& p) {
        if (problem_.empty()) problem_ = p;
    }
    void Placed(uint32_t n) {
        placed_[n] = 1;
        order_[n] = ++clock_;
    }

    void Drain() {
        while (!tasks_.empty() && problem_.empty()) {
            const Task t = tasks_.back();
            tasks_.pop_back();
            if (t.kind == TASK_CHILD)
                Member(t.node);
            else if (t.kind == TASK_TARGET)
                Target(t.node);
            else {
                events[t.begin].index = static_cast<uint32_t>(events.size());
                events.push_back({EV_END, POOL_BYTE, false, false, t.node, t.begin, 0});
            }
        }
    }

    /* A node where a node goes (a root, a member of a block). */
    void Member(uint32_t s) {
        Placed(s);
        const Node node = N(s);
        if (IsLeafKind(NodeKindOf(node))) {
            LeafRun(s, true, true);
            return;
        }
        const uint32_t b = NodeIndex(node);
        if (b == next_ && ownerOf[b] == kNoNode) {
            Owner(s, true);
            return;
        }
        copies.push_back(s);
        events.push_back({EV_VISIT, POOL_BYTE, false, false, s, 0, 0});
    }

    /* A case's target: laid out here when it takes the next free number,
    ** unless a block starts there: then it is the first member of a block
    ** laid out next, and named here before it is laid out.  (A later case
    ** naming the same target before anything else takes a number could
    ** lay it out instead; the pools decide.) */
    void Target(uint32_t cn) {
        const uint32_t t = NodeIndex(N(cn));
        if (!placed_[t] && t == next_ && !blockStart_[t]) {
            placedBy[t] = cn;
            New(t, cn);
            return;
        }
        targetRefs.push_back({cn, t});
        events.push_back({EV_TREF, POOL_BYTE, false, false, t, cn, 0});
        if (!placed_[t]) namedBefore_.insert(t);
    }

    /* A node that takes the next free number: the target of case node cn,
    ** or a def (cn kNoNode). */
    void New(uint32_t t, uint32_t cn) {
        ++next_;
        Placed(t);
        if (IsLeafKind(NodeKindOf(N(t)))) {
            if (cn == kNoNode) {
                events.push_back({EV_ALLOC, POOL_BYTE, false, false, t, 0, 0});
                LeafRun(t, false, false);
                return;
            }
            const uint32_t begin = static_cast<uint32_t>(events.size());
            events.push_back({EV_BEGIN, POOL_BYTE, true, false, t, begin + 2, cn});
            LeafRun(t, false, true);
            if (events.size() == begin + 1) events[begin].index = begin + 1; /* a computed value */
            events.push_back({EV_END, POOL_BYTE, false, false, t, begin, 0});
            return;
        }
        const uint32_t b = NodeIndex(N(t));
        if (b != next_) {
            Fail(Fmt("node %u: %s, its block starts at node %u; the compiler lays the block out "
                     "right after the node, at node %u",
                     t,
                     cn == kNoNode ? "laid out after the trees"
                                   : Fmt("the target of case node %u", cn).c_str(),
                     b, next_));
            return;
        }
        Owner(t, cn != kNoNode, cn);
    }

    void Owner(uint32_t s, bool movable, uint32_t cn = kNoNode) {
        const Node node = N(s);
        const uint32_t b = NodeIndex(node);
        ownerOf[b] = s;
        const uint32_t begin = static_cast<uint32_t>(events.size());
        events.push_back({EV_BEGIN, POOL_BYTE, movable, false, s, 0, cn});
        tasks_.push_back({TASK_END, s, begin});
        if (IsContainer(NodeKindOf(node))) {
            const uint32_t count = NodeCount(node);
            next_ = b + count;
            for (uint32_t i = count; i > 0; --i) tasks_.push_back({TASK_CHILD, b + i - 1, 0});
            return;
        }
        Switch(s);
    }

    void Switch(uint32_t s) {
        const Node node = N(s);
        uint32_t first = NodeIndex(node);
        if (NodeKindOf(node) == NODE_MASK_SWITCH) {
            Placed(first);
            next_ = first + 1;
            first = NodeIndex(N(first));
            if (first != next_) {
                Fail(Fmt("node %u: the cases of mask switch %u start at node %u; the compiler "
                         "lays them out right after its mask node, at node %u",
                         NodeIndex(node), s, first, next_));
                return;
            }
        }
        const uint32_t count = NodeCount(node);
        for (uint32_t i = 0; i < count; ++i) Placed(first + i);
        next_ = first + count;
        for (uint32_t i = 0; i < count && problem_.empty(); ++i) Label(s, first + i);
        for (uint32_t i = 0; i < count; ++i) {
            const Node c = N(first + i);
            if (NodeKindOf(c) == NODE_RANGE_CASE)
                events.push_back({EV_OP, POOL_INT32, false, false, first + i, c.info, 2});
        }
        for (uint32_t i = count; i > 0; --i) tasks_.push_back({TASK_TARGET, first + i - 1, 0});
    }

    /* A string case's label node comes next, its text stored whole, once:
    ** where an equal label is stored, else at the StringPool's end. */
    void Label(uint32_t s, uint32_t cn) {
        if (NodeKindOf(N(cn)) != NODE_STRING_CASE) return;
        const uint32_t l = N(cn).info;
        if (l != next_) {
            Fail(Fmt("case node %u: its label is node %u; the compiler lays the labels of switch "
                     "%u out after its cases, in case order, so this one at node %u",
                     cn, l, s, next_));
            return;
        }
        Placed(l);
        ++next_;
        const Node ln = N(l);
        const std::string text(img_.stringPool + NodeIndex(ln), NodeCount(ln));
        uint32_t at = labelLength_;
        auto it = labels_.find(text);
        if (!text.empty() && it != labels_.end()) at = it->second;
        if (NodeIndex(ln) != at) {
            Fail(Fmt("node %u: label \"%s\" at %u of the StringPool; the compiler stores it at %u "
                     "(%s)",
                     l, text.c_str(), NodeIndex(ln), at,
                     it != labels_.end() ? "where the same label is" : "the pool's end"));
            return;
        }
        if (at == labelLength_ && !text.empty()) {
            labels_[text] = at;
            labelLength_ += NodeCount(ln);
        }
    }

    /* The run a leaf stores in its pool (a computed value stores none). */
    void LeafRun(uint32_t n, bool movable, bool resolves) {
        const Node node = N(n);
        PoolId pool;
        switch (NodeKindOf(node)) {
        case NODE_INT16:
        case NODE_UINT16: pool = POOL_INT16; break;
        case NODE_INT32: pool = POOL_INT32; break;
        case NODE_COMPUTED: return;
        default: pool = POOL_BYTE; break;
        }
        events.push_back({EV_OP, pool, movable, resolves, n, NodeIndex(node), NodeCount(node)});
    }

    /* After the trees, the defs that nothing in them laid out, each taking
    ** the next free number, in the order of their text (which the
    ** decompiler writes in number order).  A node that a case named before
    ** it was laid out is no def: the compiler lays a def out at the first
    ** case that names it. */
    void Defs() {
        while (problem_.empty() && next_ < img_.nodeCount) {
            const uint32_t w = next_;
            if (namedBefore_.count(w)) return TargetNowhere(w);
            defs.push_back(w);
            New(w, kNoNode);
            Drain();
        }
        for (uint32_t t : namedBefore_)
            if (!placed_[t]) return TargetNowhere(t);
    }

    void TargetNowhere(uint32_t t) {
        for (const auto& r : targetRefs)
            if (r.second == t)
                return Fail(Fmt("node %u: the target of case node %u, laid out nowhere in the "
                                "trees; the compiler lays such a target out at its case",
                                t, r.first));
    }

    /* Every copy repeats the words of the node that lays its block out; a
    ** def is laid out at its first copy, so no copy comes before one. */
    void CopiesHaveOwners() {
        std::set<uint32_t> isDef(defs.begin(), defs.end());
        for (uint32_t c : copies) {
            const uint32_t b = NodeIndex(N(c)), owner = ownerOf[b];
            if (owner == kNoNode)
                return Fail(Fmt("node %u: a %s whose block (node %u) no node lays out", c,
                                NodeKindName(NodeKindOf(N(c))).c_str(), b));
            if (owner == 0)
                return Fail(Fmt("node %u: a copy of node 0, the sequence of the roots, which a "
                                "description cannot name",
                                c));
            if (Words(N(owner)) != Words(N(c)))
                return Fail(Fmt("node %u: shares the block of node %u but not its words (%08X "
                                "%08X, not %08X %08X); a copy repeats its node's words",
                                c, owner, N(c).ref, N(c).info, N(owner).ref, N(owner).info));
            if (isDef.count(owner) && order_[c] < order_[owner])
                return Fail(Fmt("node %u: a copy of node %u, which is laid out later as a def; "
                                "the compiler lays a def out at its first copy",
                                c, owner));
        }
    }

    /* Nodes that a description names with '@': they are laid out where
    ** they stand, never copies. */
    void Named() {
        named.assign(img_.nodeCount, 0);
        for (const auto& r : targetRefs) named[r.second] = 1;
        for (uint32_t i = 0; i < img_.compositePartCount; ++i) named[img_.compositeParts[i]] = 1;
        for (uint32_t i = 0; i < img_.directoryCount; ++i)
            if (!rootSlot[img_.directoryNodes[i]]) named[img_.directoryNodes[i]] = 1;
        for (LayoutEvent& e : events)
            if ((e.kind == EV_OP || (e.kind == EV_BEGIN && e.count == kNoNode)) && named[e.node])
                e.movable = false;
    }
};

} // namespace dsl
} // namespace zel

#endif
