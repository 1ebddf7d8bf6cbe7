/*
** check.cpp - every invariant that an image keeps, checked without trusting
** any of it: each node number, pool run, label and range pair is bounded
** before it is followed, so a malformed image gives problem lines, never a
** crash.  The walk starts at the directory roots, node 0 and the composite
** parts; label and mask nodes are reached through their owners.
**
** Two scopes (check.h).  The structure: what the engine relies on.  The
** compiler's form, tested only on an image whose structure holds: what makes
** the image one that a description compiles to, so that the decompiler can
** write it back table for table.  Its rules each live in one function below
** and each problem line names the table, key or node and the rule.  The
** problems that a description can cause (too deep, too costly, a value too
** long for its option record, no key, a repeated selector row) also carry
** the nodes, keys or rows they are about (check.h: ImageProblem), so that
** the compiler can report them where the text wrote them.
**
** No walk here recurses: the node graph is followed with explicit stacks, so
** an image of any depth (a chain of a million nodes too) is checked in
** memory proportional to its size.
**
** Evaluation cost: the number of nodes one evaluation can visit at most is
** counted per node over the shared graph, each node once, in the order the
** depth-first walk finishes them (children before their owners), so sharing
** is never expanded into paths.
**
** Layout: the compiler's layout pass is replayed over the image (LayoutWalk),
** predicting each node number as compile.cpp hands it out, and the pools are
** replayed run by run in that order with the compiler's own rule for where a
** run goes (pool_runs.h; PoolSchedule).  A node named before it is laid out
** ('@x' before x, a case naming a target that a later case writes out) gives
** the same node table as the text that writes it at the first place, with
** the pools in another order; the replay tries such readings, bounded, and
** keeps the one the pools show.
*/
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "drv/drv.h"
#include "tools/builder/image_index.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/check.h"
#include "tools/dsl/pool_runs.h"

namespace zel {

namespace {

/* Costs saturate here, far above any bound, so that sums never wrap. */
const uint64_t kCostCap = UINT64_C(1) << 60;

uint64_t AddCost(uint64_t a, uint64_t b) { return a + b >= kCostCap ? kCostCap : a + b; }

/* The nodes that evaluating node n enters (children, case targets), with
** none of them trusted: a node number beyond the table is left out. */
void Successors(const DataBaseImage& img, uint32_t n, std::vector<uint32_t>* out) {
    out->clear();
    const uint32_t kind = NodeKindOf(img.nodes[n]);
    if (IsContainer(kind) || IsSwitch(kind))
        ForEachChildNode(&img, img.nodes[n], [&](uint32_t c) { out->push_back(c); });
}

bool HoldsKey(const DataBaseImage& img, uint32_t start, uint32_t key) {
    if (start >= img.nodeCount) return false;
    std::vector<uint8_t> seen(img.nodeCount, 0);
    std::vector<uint32_t> stack(1, start), next;
    seen[start] = 1;
    while (!stack.empty()) {
        const uint32_t n = stack.back();
        stack.pop_back();
        const Node node = img.nodes[n];
        if (IsLeafKind(NodeKindOf(node))) {
            if (NodeTag(node) == key) return true;
            continue;
        }
        Successors(img, n, &next);
        for (uint32_t s : next)
            if (!seen[s]) {
                seen[s] = 1;
                stack.push_back(s);
            }
    }
    return false;
}

/* Option-list keys whose leaf value the Drv reads into a fixed space (one
** record word per item, two words for a default entry), from the Drv's
** option-list rows. */
struct SizedKey {
    uint16_t key;
    uint32_t maxBytes;
    const char* role;
};
const std::vector<SizedKey>& SizedKeys() {
    static const std::vector<SizedKey> keys = [] {
        std::vector<SizedKey> v;
        uint32_t count = 0;
        const OptionListRow* rows = OptionListRows(&count);
        for (uint32_t r = 0; r < count; ++r) {
            for (uint16_t key : {rows[r].itemKeys[0], rows[r].itemKeys[1], rows[r].itemKeys[2],
                                 rows[r].defaultKey}) {
                bool defaultEntry = false;
                const uint32_t max = key != 0 ? OptionListValueLimit(key, &defaultEntry) : 0;
                const bool listed = std::any_of(v.begin(), v.end(),
                                                [&](const SizedKey& k) { return k.key == key; });
                if (max != 0 && !listed)
                    v.push_back(
                        {key, max, defaultEntry ? "option-list default" : "option-list per-item"});
            }
        }
        return v;
    }();
    return keys;
}

uint64_t Words(Node n) { return (uint64_t(n.ref) << 32) | n.info; }

bool Printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

/* ======================================================================
** Where the compiler stores a run (pool_runs.h: AddRun), asked of a pool
** that is already whole: of the image's pool, the compiler had built only
** the first len elements when it stored the run found at idx.  Positions
** are chained by their first element and by their first `width` elements,
** as RunIndex chains them, so that finding the first earlier occurrence
** costs what the compiler's own search costs.
*/
template <class T>
class RunSearch {
public:
    RunSearch(const T* pool, uint32_t size, unsigned width) : p_(pool), n_(size), width_(width) {
        Index(1, &one_);
        Index(width_, &wide_);
    }

    /* AddRun's position for the run pool[idx, idx+k) given the pool's
    ** first len elements: its first full occurrence there, else the
    ** earliest start from which the pool's end begins the run. */
    uint32_t Store(uint32_t len, uint32_t idx, uint32_t k) const {
        if (k == 0) return 0;
        const T* run = p_ + idx;
        const uint32_t limit = std::min(idx, len + 1 > k ? len - k + 1 : 0);
        if (limit > 0) {
            const uint32_t full = FirstFull(run, k, limit);
            if (full != kNoNode) return full;
        }
        if (uint64_t(idx) + k <= len) return idx;
        return len - dsl::TailThatBeginsRun(p_, len, run, k, &border_);
    }

private:
    struct Chains {
        uint32_t mask = 0;
        std::vector<uint32_t> head, count, next; /* per bucket, per bucket, per position */
    };
    const T* p_;
    uint32_t n_;
    unsigned width_;
    Chains one_, wide_;
    mutable std::vector<uint32_t> border_;

    static uint64_t Key(const T* p, unsigned w) {
        uint64_t key = 0;
        for (unsigned i = 0; i < w; ++i)
            key = key * UINT64_C(0x100000001B3) + static_cast<uint64_t>(p[i]);
        return key;
    }
    static uint32_t Bucket(const Chains& c, uint64_t key) {
        return static_cast<uint32_t>((key * UINT64_C(0x9E3779B97F4A7C15)) >> 32) & c.mask;
    }
    void Index(unsigned w, Chains* c) {
        const uint32_t positions = n_ >= w ? n_ - w + 1 : 0;
        uint32_t buckets = 1024;
        while (buckets < positions) buckets *= 2;
        c->mask = buckets - 1;
        c->head.assign(buckets, kNoNode);
        c->count.assign(buckets, 0);
        c->next.assign(positions, kNoNode);
        for (uint32_t q = positions; q-- > 0;) { /* chains in ascending order */
            const uint32_t b = Bucket(*c, Key(p_ + q, w));
            c->next[q] = c->head[b];
            c->head[b] = q;
            ++c->count[b];
        }
    }
    bool Equal(uint32_t p, const T* run, uint32_t k) const {
        for (uint32_t i = 0; i < k; ++i)
            if (p_[p + i] != run[i]) return false;
        return true;
    }
    /* The first p < limit where the whole run occurs, or kNoNode: through
    ** the chain of its rarest group of width_ elements (of its first
    ** element for a shorter run). */
    uint32_t FirstFull(const T* run, uint32_t k, uint32_t limit) const {
        const Chains& c = k >= width_ ? wide_ : one_;
        const unsigned w = k >= width_ ? width_ : 1;
        uint32_t offset = 0, bucket = Bucket(c, Key(run, w));
        /* a group that occurs once occurs only in this run: nothing earlier */
        for (uint32_t j = 1; k >= width_ && j + width_ <= k && c.count[bucket] > 1; ++j) {
            const uint32_t b = Bucket(c, Key(run + j, w));
            if (c.count[b] < c.count[bucket]) {
                bucket = b;
                offset = j;
            }
        }
        for (uint32_t q = c.head[bucket]; q != kNoNode; q = c.next[q]) {
            if (q < offset) continue;
            const uint32_t p = q - offset;
            if (p >= limit) break;
            if (Equal(p, run, k)) return p;
        }
        return kNoNode;
    }
};

/* ======================================================================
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

/* ======================================================================
** The pools, replayed in the layout's order.  Each run must be stored
** where the image has it, and every element stored.  Readings of one node
** table that order the runs differently: an owner met in place (a movable
** EV_BEGIN) may instead be a copy of an equal node met later, and a case
** target laid out at its case may instead be laid out at a later case
** naming it (its group of runs then comes there), as long as the blocks
** are still laid out in the order of their numbers; a movable leaf may be
** a copy of a later equal leaf (its run comes there).  The replay stores
** what it can where it is met; at a run that does not fit it first moves
** the outermost group it is in, trying each later place, then leaves the
** leaf to a later equal one; a group laid out while an earlier-numbered
** one waits moves as well; when all of that fails it goes back to the last
** choice.  Work is bounded; an image that needs more is reported as not
** matched.
*/
class PoolSchedule {
public:
    /* named: the nodes that a description names; with force, a copy so
    ** named lays its block out from the start. */
    PoolSchedule(const DataBaseImage& img, const std::vector<LayoutEvent>& events,
                 const std::vector<uint8_t>& named, bool force)
        : img_(img), ev_(events),
          search_{RunSearch<uint8_t>(img.bytePool, img.bytePool ? img.byteCount : 0, 4),
                  RunSearch<uint16_t>(img.int16Pool, img.int16Pool ? img.int16Count : 0, 2),
                  RunSearch<int32_t>(img.int32Pool, img.int32Pool ? img.int32Count : 0, 2)} {
        deferTo_.assign(ev_.size(), kNoNode);
        runHere_.assign(ev_.size(), kNoNode);
        inPlace_.assign(ev_.size(), 0);
        for (size_t i = 0; i < ev_.size(); ++i)
            if (ev_[i].kind == EV_BEGIN || ev_[i].kind == EV_ALLOC)
                allocs_.push_back(static_cast<uint32_t>(i));
        Twins(named, force);
        budget_ = 16 * static_cast<uint64_t>(ev_.size()) + 100000;
    }

    bool Run(std::string* problem) {
        s_ = State();
        while (!Execute()) {
            if (!Backtrack()) {
                const std::string why =
                    first_.empty() ? "the nodes named where they are laid out and the order of "
                                     "their blocks match no layout of the compiler"
                                   : first_;
                *problem = limit_ ? "the order of the pools matches no layout of the compiler "
                                    "within the search limit (" +
                                        why + ")"
                                  : why;
                return false;
            }
        }
        return true;
    }

    uint32_t Length(PoolId p) const { return s_.len[p]; }
    /* The leaves left to a later equal one: (copy, node). */
    std::vector<std::pair<uint32_t, uint32_t>> LeafCopies() const {
        return std::vector<std::pair<uint32_t, uint32_t>>(leafCopies_.begin(),
                                                          leafCopies_.begin() + s_.copies);
    }
    /* The groups laid out at a later place: (EV_BEGIN, EV_VISIT or EV_TREF). */
    std::vector<std::pair<uint32_t, uint32_t>> Moves() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (size_t b = 0; b < ev_.size(); ++b)
            if (deferTo_[b] != kNoNode) out.push_back({static_cast<uint32_t>(b), deferTo_[b]});
        return out;
    }

private:
    struct Frame {
        uint32_t begin;
        uint32_t returnTo; /* kNoNode: met in place; else where its moved run returns */
    };
    struct State {
        uint32_t cursor = 0;
        uint32_t nextAlloc = 0; /* of allocs_: the group (or def) numbered next */
        std::vector<Frame> stack;
        uint32_t len[POOL_KINDS] = {0, 0, 0};
        std::map<uint64_t, std::vector<uint32_t>> pending; /* left leaves by words: their events */
        size_t copies = 0;                                 /* of leafCopies_ */
    };
    struct Decision {
        uint32_t begin;
        size_t option;
        std::vector<uint32_t> places; /* later places ahead when it was made */
        State at;                     /* at its EV_BEGIN */
    };

    const DataBaseImage& img_;
    const std::vector<LayoutEvent>& ev_;
    struct Searches {
        RunSearch<uint8_t> bytes;
        RunSearch<uint16_t> int16s;
        RunSearch<int32_t> int32s;
    } search_;
    std::vector<uint32_t> allocs_; /* EV_BEGIN and EV_ALLOC events: blocks in number order */
    std::map<uint32_t, std::vector<uint32_t>> twins_; /* EV_BEGIN -> later places it may move to */
    std::map<uint32_t, State> atBegin_;
    std::vector<uint32_t> deferTo_, runHere_;
    std::vector<uint8_t> inPlace_;
    std::vector<Decision> decisions_;
    std::vector<std::pair<uint32_t, uint32_t>> leafCopies_;
    State s_;
    std::string first_;
    uint64_t steps_ = 0, budget_ = 0;
    bool limit_ = false;

    /* A run that fits where it is with the first len elements of its pool
    ** built fits there with more of it built too (an earlier occurrence
    ** is then only longer to match), so a run met again is not searched
    ** again: for each run, the least length at which it fitted. */
    std::unordered_map<uint64_t, uint32_t> fitted_[POOL_KINDS];
    static uint64_t RunKey(const LayoutEvent& e) { return (uint64_t(e.index) << 16) | e.count; }
    bool Fits(const LayoutEvent& e) const {
        auto it = fitted_[e.pool].find(RunKey(e));
        return it != fitted_[e.pool].end() && it->second <= s_.len[e.pool];
    }
    void Fitted(const LayoutEvent& e) {
        auto ins = fitted_[e.pool].insert({RunKey(e), s_.len[e.pool]});
        if (!ins.second && ins.first->second > s_.len[e.pool]) ins.first->second = s_.len[e.pool];
    }

    uint32_t Store(const LayoutEvent& e, uint32_t len) const {
        switch (e.pool) {
        case POOL_INT16: return search_.int16s.Store(len, e.index, e.count);
        case POOL_INT32: return search_.int32s.Store(len, e.index, e.count);
        default: return search_.bytes.Store(len, e.index, e.count);
        }
    }

    /* For each movable group, the later places it may be laid out at: for
    ** an owner met in place, the copies of it; for a case target, the cases
    ** naming it.  A copy that a description names must be the owner, so the
    ** owner moves there from the start. */
    void Twins(const std::vector<uint8_t>& named, bool force) {
        std::map<uint64_t, std::vector<uint32_t>> visits, refs;
        for (size_t i = 0; i < ev_.size(); ++i) {
            const uint32_t at = static_cast<uint32_t>(i);
            if (ev_[i].kind == EV_VISIT) visits[Words(img_.nodes[ev_[i].node])].push_back(at);
            if (ev_[i].kind == EV_TREF) refs[ev_[i].node].push_back(at);
        }
        for (size_t b = 0; b < ev_.size(); ++b) {
            const LayoutEvent& e = ev_[b];
            if (e.kind != EV_BEGIN || !e.movable) continue;
            const bool target = e.count != kNoNode;
            const auto& by = target ? refs : visits;
            auto it = by.find(target ? e.node : Words(img_.nodes[e.node]));
            if (it == by.end()) continue;
            std::vector<uint32_t> places;
            for (uint32_t v : it->second)
                if (v > e.index) places.push_back(v);
            for (uint32_t v : places) {
                if (target || !force || !named[ev_[v].node]) continue;
                deferTo_[b] = v; /* forced: the named copy lays the block out */
                runHere_[v] = static_cast<uint32_t>(b);
                places.clear();
                break;
            }
            if (!places.empty()) twins_[static_cast<uint32_t>(b)] = places;
        }
    }

    void Charge(uint64_t n) {
        steps_ += n;
        if (steps_ > budget_) limit_ = true;
    }

    /* Whether event a (a group or def) is the one numbered next. */
    bool Numbered(uint32_t a) {
        if (s_.nextAlloc >= allocs_.size() || allocs_[s_.nextAlloc] != a) return false;
        ++s_.nextAlloc;
        return true;
    }

    /* Runs the events from the state to the end; false where the reading
    ** fails and cannot be mended there (or past the work bound). */
    bool Execute() {
        for (;;) {
            Charge(1);
            if (limit_) return false;
            if (s_.cursor == ev_.size()) {
                if (!s_.pending.empty()) {
                    const uint32_t e = s_.pending.begin()->second.front();
                    Note(e, Store(ev_[e], s_.len[ev_[e].pool]));
                    return false;
                }
                return s_.nextAlloc == allocs_.size(); /* a moved group never laid out */
            }
            const uint32_t i = s_.cursor;
            const LayoutEvent& e = ev_[i];
            switch (e.kind) {
            case EV_BEGIN:
                if (deferTo_[i] != kNoNode) {
                    s_.cursor = e.index + 1;
                    break;
                }
                if (twins_.count(i) && !inPlace_[i]) {
                    Charge(s_.stack.size() + s_.pending.size());
                    atBegin_[i] = s_;
                }
                if (!Numbered(i)) {
                    if (!MoveToo(i)) return false;
                    break;
                }
                s_.stack.push_back({i, kNoNode});
                ++s_.cursor;
                break;
            case EV_END: {
                const Frame f = s_.stack.back();
                s_.stack.pop_back();
                s_.cursor = f.returnTo != kNoNode ? f.returnTo : i + 1;
                break;
            }
            case EV_VISIT:
            case EV_TREF:
                if (runHere_[i] == kNoNode) {
                    ++s_.cursor;
                    break;
                }
                if (!Numbered(runHere_[i])) return false;
                s_.stack.push_back({runHere_[i], i + 1});
                s_.cursor = runHere_[i] + 1;
                break;
            case EV_ALLOC:
                if (!Numbered(i)) return false;
                ++s_.cursor;
                break;
            case EV_OP: {
                const uint32_t at = Fits(e) ? e.index : Store(e, s_.len[e.pool]);
                if (at == e.index) {
                    Fitted(e);
                    s_.len[e.pool] = std::max(s_.len[e.pool], e.index + e.count);
                    if (e.resolves) Resolve(e);
                    ++s_.cursor;
                    break;
                }
                Note(i, at);
                if (!Mend(i)) return false;
                break;
            }
            }
        }
    }

    /* A stored leaf run answers the equal leaves left to it. */
    void Resolve(const LayoutEvent& e) {
        auto it = s_.pending.find(Words(img_.nodes[e.node]));
        if (it == s_.pending.end()) return;
        leafCopies_.resize(s_.copies);
        for (uint32_t w : it->second) leafCopies_.push_back({ev_[w].node, e.node});
        s_.copies = leafCopies_.size();
        s_.pending.erase(it);
    }

    void Note(uint32_t i, uint32_t at) {
        if (!first_.empty()) return;
        const LayoutEvent& e = ev_[i];
        const bool range = NodeKindOf(img_.nodes[e.node]) == NODE_RANGE_CASE;
        first_ = Fmt("node %u: %s at %u..%u of the %s; the compiler stores %s at %u, the first "
                     "place it fits",
                     e.node, range ? "its range pair" : "its run", e.index, e.index + e.count,
                     kPoolNames[e.pool], range ? "that pair" : "an equal run", at);
    }

    /* Whether event z is still to come from the current state. */
    bool Ahead(uint32_t z) const {
        uint32_t from = s_.cursor;
        for (size_t k = s_.stack.size(); k-- > 0;) {
            const Frame& f = s_.stack[k];
            if (f.returnTo == kNoNode) continue;
            if (z > from && z <= ev_[f.begin].index) return true;
            from = f.returnTo - 1;
        }
        return z > from;
    }

    void Apply(const Decision& d) {
        const uint32_t v = d.places[d.option];
        deferTo_[d.begin] = v;
        runHere_[v] = d.begin;
    }
    void Unapply(const Decision& d) {
        if (d.option < d.places.size()) runHere_[d.places[d.option]] = kNoNode;
        deferTo_[d.begin] = kNoNode;
        inPlace_[d.begin] = 0;
    }

    /* A choice for the group at event b, from state at: its later places
    ** still ahead, then its own place. */
    void Decide(uint32_t b, const State& at) {
        Decision d{b, 0, {}, at};
        s_ = at;
        for (uint32_t v : twins_[b])
            if (Ahead(v)) d.places.push_back(v);
        if (d.places.empty())
            inPlace_[b] = 1;
        else
            Apply(d);
        decisions_.push_back(d);
    }

    /* At run i that does not fit: move the outermost group around it that
    ** may still move, else leave a movable leaf to a later equal one. */
    bool Mend(uint32_t i) {
        for (const Frame& f : s_.stack) {
            if (f.returnTo != kNoNode || inPlace_[f.begin] || !twins_.count(f.begin)) continue;
            Decide(f.begin, atBegin_[f.begin]);
            return true;
        }
        const LayoutEvent& e = ev_[i];
        if (e.movable) {
            Charge(s_.pending.size());
            s_.pending[Words(img_.nodes[e.node])].push_back(i);
            ++s_.cursor;
            return true;
        }
        return false;
    }

    /* Group b is met while a group numbered before it waits for its place:
    ** b moves to a later place too, if it may. */
    bool MoveToo(uint32_t b) {
        if (inPlace_[b] || !twins_.count(b)) return false;
        Decide(b, s_);
        return !inPlace_[b];
    }

    /* The last choice that has another option takes it. */
    bool Backtrack() {
        while (!decisions_.empty() && !limit_) {
            Decision& d = decisions_.back();
            Unapply(d);
            s_ = d.at;
            Charge(s_.stack.size() + s_.pending.size());
            if (d.option < d.places.size())
                ++d.option;
            else
                d.option = d.places.size() + 1;
            if (d.option < d.places.size()) {
                Apply(d);
                return true;
            }
            if (d.option == d.places.size()) {
                inPlace_[d.begin] = 1;
                return true;
            }
            decisions_.pop_back();
        }
        return false;
    }
};

class Checker {
public:
    Checker(const DataBaseImage& img, uint32_t maxDepth, uint64_t maxCost, CheckScope scope)
        : img_(img), maxDepth_(maxDepth), maxCost_(maxCost), scope_(scope) {}

    std::vector<ImageProblem> Run() {
        Tables();
        if (!img_.nodes || img_.nodeCount == 0) {
            Problem("the image has no nodes");
            return problems_;
        }
        reached_.assign(img_.nodeCount, 0);
        evaluated_.assign(img_.nodeCount, 0);
        ownedAside_.assign(img_.nodeCount, 0);
        state_.assign(img_.nodeCount, 0);
        depth_.assign(img_.nodeCount, 0);

        std::vector<uint32_t> starts = DirectoryRoots();
        starts.push_back(0);
        Composites(&starts);
        WalkAndMeasureDepth(starts);
        AsideNodesNotEvaluated();
        CostWithinLimit();
        SizedLeaves();
        Unreached();
        Options();
        ParameterSets();
        if (scope_ == CHECK_ALL && problems_.empty()) CompilerForm();
        return problems_;
    }

    uint32_t deepest() {
        Run();
        uint32_t d = 0;
        for (uint32_t v : depth_) d = v > d ? v : d;
        return d;
    }

    const EvaluationCost& costliest() const { return costliest_; }
    void SetNodeNames(const std::vector<std::string>* names) { names_ = names; }
    void SetLayout(ImageLayout* layout) { layout_ = layout; }

private:
    const DataBaseImage& img_;
    uint32_t maxDepth_;
    uint64_t maxCost_;
    CheckScope scope_;
    const std::vector<std::string>* names_ = nullptr;
    ImageLayout* layout_ = nullptr;
    std::vector<ImageProblem> problems_;
    std::vector<uint8_t> reached_;
    std::vector<uint8_t> evaluated_;  /* entered by evaluation */
    std::vector<uint8_t> ownedAside_; /* a label or mask node, read only by its owner */
    std::vector<uint8_t> state_;      /* 0 new, 1 on the path, 2 done */
    std::vector<uint32_t> depth_;
    std::vector<uint32_t> finished_; /* evaluated nodes, children before owners */
    bool cyclic_ = false;
    EvaluationCost costliest_;
    uint32_t costliestKey_ = 0; /* the directory key or composite of costliest_ */
    bool costliestComposite_ = false;

    void Problem(const std::string& p) {
        ImageProblem problem;
        problem.text = p;
        Problem(std::move(problem));
    }
    void Problem(ImageProblem p) {
        if (problems_.size() < 200) {
            problems_.push_back(std::move(p));
        } else if (problems_.size() == 200) {
            problems_.emplace_back();
            problems_.back().text = "... further problems not shown";
        }
    }

    std::string NodeLabel(uint32_t n) const {
        if (names_ && n < names_->size() && !(*names_)[n].empty())
            return Fmt("node %u (%s)", n, (*names_)[n].c_str());
        return Fmt("node %u", n);
    }

    void Tables() {
        struct T {
            const void* p;
            uint32_t n;
            const char* name;
        } tables[] = {
            {img_.nodes, img_.nodeCount, "node table"},
            {img_.directoryKeys, img_.directoryCount, "directory keys"},
            {img_.directoryNodes, img_.directoryCount, "directory nodes"},
            {img_.compositeKeys, img_.compositeCount, "composite keys"},
            {img_.compositePartCounts, img_.compositeCount, "composite part counts"},
            {img_.compositeFirstParts, img_.compositeCount, "composite first parts"},
            {img_.compositeParts, img_.compositePartCount, "composite part list"},
            {img_.optionCategories, img_.optionListCount, "option categories"},
            {img_.optionItemCounts, img_.optionListCount, "option item counts"},
            {img_.optionFirstItems, img_.optionListCount, "option first items"},
            {img_.optionItemIds, img_.optionItemCount, "option item ids"},
            {img_.optionItemValues, img_.optionItemCount, "option item values"},
            {img_.int32Pool, img_.int32Count, "Int32Pool"},
            {img_.int16Pool, img_.int16Count, "Int16Pool"},
            {img_.bytePool, img_.byteCount, "BytePool"},
            {img_.stringPool, img_.stringCount, "StringPool"},
            {img_.parameterSetSelectors, img_.parameterSetSelectorCount, "selector table"},
            {img_.parameterSetPartA, img_.parameterSetPartACount, "part A table"},
            {img_.parameterSetPartB, img_.parameterSetPartBCount, "part B table"},
            {img_.parameterSetPartC, img_.parameterSetPartCCount, "part C table"},
            {img_.parameterSetPartD, img_.parameterSetPartDCount, "part D table"},
        };
        for (const T& t : tables)
            if (!t.p && t.n) Problem(Fmt("the %s is absent but counts %u elements", t.name, t.n));
    }

    /* The directory's keys, each once, and their nodes inside the table. */
    std::vector<uint32_t> DirectoryRoots() {
        std::vector<uint32_t> starts;
        if (!img_.directoryKeys || !img_.directoryNodes || img_.directoryCount == 0) {
            ImageProblem p;
            p.kind = PROBLEM_NO_DIRECTORY;
            p.text = "the directory is empty";
            Problem(std::move(p));
            return starts;
        }
        std::set<uint32_t> keys;
        for (uint32_t i = 0; i < img_.directoryCount; ++i) {
            uint32_t key = img_.directoryKeys[i], node = img_.directoryNodes[i];
            if (!keys.insert(key).second) Problem(Fmt("directory: key 0x%04X appears twice", key));
            if (node >= img_.nodeCount)
                Problem(Fmt("directory: key 0x%04X names node %u, beyond the %u nodes", key, node,
                            img_.nodeCount));
            else
                starts.push_back(node);
        }
        return starts;
    }

    void WalkAndMeasureDepth(const std::vector<uint32_t>& starts) {
        uint32_t deepest = 0, from = 0;
        for (uint32_t s : starts) {
            Evaluated(s, "a root");
            uint32_t d = Visit(s);
            if (d > deepest) {
                deepest = d;
                from = s;
            }
        }
        if (maxDepth_ && deepest > maxDepth_ && !cyclic_) {
            ImageProblem p;
            p.kind = PROBLEM_DEPTH;
            p.text = Fmt("nesting depth %u exceeds the limit of %u", deepest, maxDepth_);
            p.amount = deepest;
            p.limit = maxDepth_;
            p.path = DeepestChain(from);
            Problem(std::move(p));
        }
    }

    /* The deepest chain of nested evaluations from node n: each step to a
    ** node one level less deep, the first such in evaluation order. */
    std::vector<uint32_t> DeepestChain(uint32_t n) const {
        std::vector<uint32_t> chain{n}, next;
        while (depth_[n] > 1) {
            Successors(img_, n, &next);
            const auto it = std::find_if(next.begin(), next.end(),
                                         [&](uint32_t c) { return depth_[c] + 1 == depth_[n]; });
            if (it == next.end()) break;
            n = *it;
            chain.push_back(n);
        }
        return chain;
    }

    void AsideNodesNotEvaluated() {
        for (uint32_t i = 0; i < img_.nodeCount; ++i) {
            if (evaluated_[i] && ownedAside_[i])
                Problem(Fmt("node %u is a label or mask node and is also evaluated as a node", i));
        }
    }

    void CostWithinLimit() {
        if (cyclic_) return;
        Costs();
        if (!maxCost_ || costliest_.nodes <= maxCost_) return;
        std::string path;
        const std::vector<uint32_t>& nodes = costliest_.path;
        for (size_t i = 0; i < nodes.size() && i < 24; ++i)
            path += (i ? " -> " : "") + NodeLabel(nodes[i]);
        if (nodes.size() > 24) path += " -> ...";
        ImageProblem p;
        p.kind = PROBLEM_COST;
        p.text = Fmt("%s: one evaluation can visit %llu nodes, above the limit of %llu "
                     "(costliest path: ",
                     costliest_.what.c_str(), static_cast<unsigned long long>(costliest_.nodes),
                     static_cast<unsigned long long>(maxCost_)) +
                 path + ")";
        p.path = nodes;
        p.key = costliestKey_;
        p.composite = costliestComposite_;
        p.amount = costliest_.nodes;
        p.limit = maxCost_;
        Problem(std::move(p));
    }

    /* A node that evaluation enters directly must not be a case, label or mask. */
    void Evaluated(uint32_t n, const char* as) {
        if (n >= img_.nodeCount) return;
        uint32_t k = NodeKindOf(img_.nodes[n]);
        if (k == NODE_CASE || k == NODE_STRING_CASE || k == NODE_DEFAULT || k == NODE_MASK ||
            k == NODE_RANGE_CASE)
            Problem(Fmt("node %u: a %s stands as %s, outside any switch", n,
                        NodeKindName(k).c_str(), as));
    }

    bool Run16(uint32_t n, const char* what, uint64_t index, uint64_t count, uint64_t size) {
        if (index + count > size) {
            Problem(Fmt("node %u: %s run %llu..%llu lies beyond the pool of %llu", n, what,
                        static_cast<unsigned long long>(index),
                        static_cast<unsigned long long>(index + count),
                        static_cast<unsigned long long>(size)));
            return false;
        }
        return true;
    }

    /* Depth of nested evaluations from node n (1 for a leaf); 0 on a cycle.
    ** A depth-first walk with an explicit stack: each frame holds a node
    ** and the nodes its evaluation enters, checked when the node is first
    ** met; a node's depth is known once all of them are done. */
    uint32_t Visit(uint32_t start) {
        struct Frame {
            uint32_t node;
            std::vector<uint32_t> next;
            size_t at;
            uint32_t depth;
        };
        uint32_t result = 0;
        std::vector<Frame> stack;
        auto enter = [&](uint32_t n)
            -> bool { /* true: a frame was pushed */
                      if (n >= img_.nodeCount) {
                          result = 0;
                          return false;
                      }
                      if (state_[n] == 2) {
                          result = depth_[n];
                          return false;
                      }
                      if (state_[n] == 1) {
                          if (!cyclic_)
                              Problem(Fmt("node %u: cycle (the node contains itself)", n));
                          cyclic_ = true;
                          result = 0;
                          return false;
                      }
                      state_[n] = 1;
                      reached_[n] = 1;
                      evaluated_[n] = 1;
                      Frame f{n, {}, 0, 1};
                      Enter(n, &f.next);
                      stack.push_back(std::move(f));
                      return true;
        };
        enter(start);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.at < f.next.size()) {
                const uint32_t c = f.next[f.at++];
                if (!enter(c) && result + 1 > stack.back().depth) stack.back().depth = result + 1;
                continue;
            }
            const uint32_t n = f.node, d = f.depth;
            state_[n] = 2;
            depth_[n] = d;
            finished_.push_back(n);
            stack.pop_back();
            result = d;
            if (!stack.empty() && d + 1 > stack.back().depth) stack.back().depth = d + 1;
        }
        return result;
    }

    /* Checks node n as evaluation meets it and lists the nodes it enters. */
    void Enter(uint32_t n, std::vector<uint32_t>* next) {
        const Node node = img_.nodes[n];
        const uint32_t kind = NodeKindOf(node), index = NodeIndex(node), count = NodeCount(node);
        if (IsLeafKind(kind)) {
            Leaf(n, node);
        } else if (IsContainer(kind)) {
            if (count == 0) Problem(Fmt("node %u: an empty %s", n, NodeKindName(kind).c_str()));
            if (uint64_t(index) + count > img_.nodeCount) {
                Problem(Fmt("node %u: children %u..%u lie beyond the %u nodes", n, index,
                            index + count - 1, img_.nodeCount));
            } else {
                for (uint32_t i = 0; i < count; ++i) {
                    Evaluated(index + i, "a child");
                    next->push_back(index + i);
                }
            }
        } else if (IsSwitch(kind)) {
            Switch(n, node, next);
        } else {
            Problem(Fmt("node %u: invalid node %s", n, NodeKindName(kind).c_str()));
        }
    }

    void Leaf(uint32_t n, Node node) {
        const uint32_t kind = NodeKindOf(node), index = NodeIndex(node), count = NodeCount(node);
        switch (kind) {
        case NODE_BYTES:
        case NODE_INT8:
        case NODE_UINT8: Run16(n, "byte", index, count, img_.bytePool ? img_.byteCount : 0); break;
        case NODE_TEXT:
            if (Run16(n, "text", index, count, img_.bytePool ? img_.byteCount : 0)) {
                if (count == 0 || img_.bytePool[index + count - 1] != 0)
                    Problem(Fmt("node %u: a text without its terminating NUL", n));
            }
            break;
        case NODE_INT16:
        case NODE_UINT16:
            Run16(n, "16-bit", index, count, img_.int16Pool ? img_.int16Count : 0);
            break;
        case NODE_INT32:
            Run16(n, "32-bit", index, count, img_.int32Pool ? img_.int32Count : 0);
            break;
        case NODE_COMPUTED:
            if (count < 1 || count > 5)
                Problem(Fmt("node %u: computed kind %u is not 1 to 5", n, count));
            break;
        }
    }

    /* A switch: [its mask node,] its case block inside the table, and each
    ** case in turn; the targets are what evaluation enters. */
    void Switch(uint32_t n, Node node, std::vector<uint32_t>* next) {
        const uint32_t kind = NodeKindOf(node), count = NodeCount(node);
        uint32_t first = NodeIndex(node);
        if (kind == NODE_MASK_SWITCH && !MaskNode(n, &first)) return;
        if (kind == NODE_LOCALE_SWITCH && NodeTag(node) != LOCALE_SELECTOR_COUNTRY)
            Problem(Fmt("node %u: locale selector 0x%04X is not 0x500F", n, NodeTag(node)));
        if (count == 0) Problem(Fmt("node %u: a %s without cases", n, NodeKindName(kind).c_str()));
        if (uint64_t(first) + count > img_.nodeCount) {
            Problem(Fmt("node %u: cases %u..%u lie beyond the %u nodes", n, first,
                        first + count - 1, img_.nodeCount));
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t cn = first + i;
            reached_[cn] = 1;
            if (!CaseFits(n, kind, cn, i, count)) continue;
            const Node c = img_.nodes[cn];
            if (NodeKindOf(c) == NODE_RANGE_CASE) RangePair(cn, c);
            if (NodeKindOf(c) == NODE_STRING_CASE) LabelNode(cn, c.info);
            const uint32_t t = NodeIndex(c);
            if (t >= img_.nodeCount) {
                Problem(Fmt("node %u: target %u is beyond the %u nodes", cn, t, img_.nodeCount));
                continue;
            }
            Evaluated(t, "a case target");
            next->push_back(t);
        }
    }

    /* A mask switch's node is a mask node; *first becomes its case block. */
    bool MaskNode(uint32_t n, uint32_t* first) {
        if (*first >= img_.nodeCount || NodeKindOf(img_.nodes[*first]) != NODE_MASK) {
            Problem(Fmt("node %u: a mask switch whose node %u is not a mask node", n, *first));
            return false;
        }
        reached_[*first] = 1;
        ownedAside_[*first] = 1;
        *first = NodeIndex(img_.nodes[*first]);
        return true;
    }

    /* Case i of switch n is of a kind the switch takes, a default last. */
    bool CaseFits(uint32_t n, uint32_t kind, uint32_t cn, uint32_t i, uint32_t count) {
        const uint32_t ck = NodeKindOf(img_.nodes[cn]);
        const bool ok = kind == NODE_STRING_SWITCH
                            ? ck == NODE_STRING_CASE || ck == NODE_DEFAULT
                            : ck == NODE_CASE || ck == NODE_RANGE_CASE || ck == NODE_DEFAULT;
        if (!ok) {
            Problem(
                Fmt("node %u: case %u of switch %u is a %s", cn, i, n, NodeKindName(ck).c_str()));
            return false;
        }
        if (ck == NODE_DEFAULT && i + 1 != count)
            Problem(Fmt("node %u: the default of switch %u is not its last case", cn, n));
        return true;
    }

    void RangePair(uint32_t cn, Node c) {
        if (!img_.int32Pool || uint64_t(c.info) + 1 >= img_.int32Count)
            Problem(Fmt("node %u: range pair at %u lies beyond the Int32Pool of %u", cn, c.info,
                        img_.int32Count));
        else if (img_.int32Pool[c.info] > img_.int32Pool[c.info + 1])
            Problem(Fmt("node %u: range %d..%d has its low bound above its high bound "
                        "and matches nothing",
                        cn, img_.int32Pool[c.info], img_.int32Pool[c.info + 1]));
    }

    void LabelNode(uint32_t cn, uint32_t l) {
        if (l >= img_.nodeCount) {
            Problem(Fmt("node %u: label node %u is beyond the %u nodes", cn, l, img_.nodeCount));
            return;
        }
        if (NodeKindOf(img_.nodes[l]) != NODE_BYTES) {
            Problem(Fmt("node %u: label node %u is a %s, not bytes", cn, l,
                        NodeKindName(NodeKindOf(img_.nodes[l])).c_str()));
            return;
        }
        reached_[l] = 1;
        ownedAside_[l] = 1;
        const Node ln = img_.nodes[l];
        if (uint64_t(NodeIndex(ln)) + NodeCount(ln) > (img_.stringPool ? img_.stringCount : 0))
            Problem(Fmt("node %u: label text %u..%u lies beyond the StringPool of %u", l,
                        NodeIndex(ln), NodeIndex(ln) + NodeCount(ln), img_.stringCount));
    }

    /* ---- evaluation cost ---- */

    /* The most nodes one evaluation of each node can visit, and the node
    ** below it that contributes most.  A leaf costs 1.  A sequence or guard
    ** costs itself and all its children.  A guarded list costs itself, every
    ** child that is not a guard, every guard read and skipped (1 each) and,
    ** for the one parameter value whose passing guards cost most, those
    ** guards whole.  A switch costs itself, its mask node, every case (and a
    ** string case's label node) scanned, and its costliest target.  A
    ** printer-data switch also evaluates the value-name tree of key 0x0008
    ** (where a printer-data switch fails at once, having no printer).
    ** Every node in finished_ comes after the nodes its evaluation enters. */
    void CostPass(uint64_t printerExtra, std::vector<uint64_t>* cost,
                  std::vector<uint32_t>* heavy) const {
        cost->assign(img_.nodeCount, 0);
        heavy->assign(img_.nodeCount, UINT32_MAX);
        std::vector<uint32_t> next;
        std::map<uint32_t, uint64_t> byValue;
        for (uint32_t n : finished_) {
            const Node node = img_.nodes[n];
            const uint32_t kind = NodeKindOf(node);
            Successors(img_, n, &next);
            uint64_t c = 1, most = 0;
            uint32_t h = UINT32_MAX;
            auto consider = [&](uint32_t s) {
                if ((*cost)[s] > most || h == UINT32_MAX) {
                    most = (*cost)[s];
                    h = s;
                }
            };
            if (kind == NODE_GUARDED_LIST) {
                byValue.clear();
                uint64_t bestGroup = 0;
                for (uint32_t s : next) {
                    if (NodeKindOf(img_.nodes[s]) == NODE_GUARD) {
                        c = AddCost(c, 1);
                        uint64_t& g = byValue[NodeTag(img_.nodes[s])];
                        g = AddCost(g, (*cost)[s] - 1);
                        if (g > bestGroup) bestGroup = g;
                    } else {
                        c = AddCost(c, (*cost)[s]);
                    }
                    consider(s);
                }
                c = AddCost(c, bestGroup);
            } else if (IsContainer(kind)) {
                for (uint32_t s : next) {
                    c = AddCost(c, (*cost)[s]);
                    consider(s);
                }
            } else if (IsSwitch(kind)) {
                uint32_t first = NodeIndex(node);
                const uint32_t count = NodeCount(node);
                if (kind == NODE_MASK_SWITCH) {
                    c = AddCost(c, 1);
                    /* the costs are worked out for images with other problems too:
                    ** a mask or case block beyond the table adds nothing */
                    first = first < img_.nodeCount ? NodeIndex(img_.nodes[first]) : img_.nodeCount;
                }
                c = AddCost(c, count);
                if (kind == NODE_STRING_SWITCH)
                    for (uint32_t i = 0; i < count && first + i < img_.nodeCount; ++i)
                        if (NodeKindOf(img_.nodes[first + i]) == NODE_STRING_CASE)
                            c = AddCost(c, 1);
                if (kind == NODE_PRINTER_DATA_SWITCH) c = AddCost(c, printerExtra);
                for (uint32_t s : next) consider(s);
                c = AddCost(c, most);
            }
            (*cost)[n] = c;
            (*heavy)[n] = h;
        }
    }

    void Costs() {
        std::vector<uint64_t> cost;
        std::vector<uint32_t> heavy;
        CostPass(0, &cost, &heavy);
        /* the value-name tree: the first directory entry of key 0x0008 */
        uint64_t names = 0;
        for (uint32_t i = 0; i < img_.directoryCount; ++i) {
            if (img_.directoryKeys[i] == KEY_PRINTER_DATA_NAMES) {
                if (img_.directoryNodes[i] < img_.nodeCount) names = cost[img_.directoryNodes[i]];
                break;
            }
        }
        bool printerSwitch = false;
        for (uint32_t n : finished_)
            printerSwitch = printerSwitch || NodeKindOf(img_.nodes[n]) == NODE_PRINTER_DATA_SWITCH;
        if (printerSwitch && names) CostPass(names, &cost, &heavy);

        auto take = [&](bool composite, uint32_t key, uint64_t c, uint32_t from) {
            if (c <= costliest_.nodes && !costliest_.what.empty()) return;
            costliestComposite_ = composite;
            costliestKey_ = key;
            costliest_.nodes = c;
            costliest_.what = Fmt(composite ? "composite 0x%04X" : "key 0x%04X", key);
            costliest_.path.clear();
            for (uint32_t n = from; n != UINT32_MAX && costliest_.path.size() <= img_.nodeCount;
                 n = heavy[n])
                costliest_.path.push_back(n);
        };
        for (uint32_t i = 0; i < img_.directoryCount; ++i) {
            const uint32_t node = img_.directoryNodes[i];
            if (node < img_.nodeCount) take(false, img_.directoryKeys[i], cost[node], node);
        }
        /* a composite query evaluates each of its parts in turn */
        if (img_.compositeKeys && img_.compositePartCounts && img_.compositeFirstParts &&
            img_.compositeParts) {
            for (uint32_t i = 0; i < img_.compositeCount; ++i) {
                const uint32_t first = img_.compositeFirstParts[i],
                               cnt = img_.compositePartCounts[i];
                if (uint64_t(first) + cnt > img_.compositePartCount) continue;
                uint64_t sum = 0, most = 0;
                uint32_t heaviest = UINT32_MAX;
                for (uint32_t l = 0; l < cnt; ++l) {
                    const uint32_t part = img_.compositeParts[first + l];
                    if (part >= img_.nodeCount) continue;
                    sum = AddCost(sum, cost[part]);
                    if (heaviest == UINT32_MAX || cost[part] > most) {
                        most = cost[part];
                        heaviest = part;
                    }
                }
                if (heaviest != UINT32_MAX) take(true, img_.compositeKeys[i], sum, heaviest);
            }
        }
    }

    /* Leaves whose value the Drv reads into a fixed space must fit it. */
    void SizedLeaves() {
        for (uint32_t n = 0; n < img_.nodeCount; ++n) {
            if (!evaluated_[n]) continue;
            const Node node = img_.nodes[n];
            const uint32_t kind = NodeKindOf(node), count = NodeCount(node);
            if (!IsLeafKind(kind) || kind == NODE_COMPUTED) continue;
            const uint64_t bytes = kind == NODE_BYTES  ? count
                                   : kind == NODE_TEXT ? 2ull * count
                                                       : 4ull * count;
            for (const SizedKey& k : SizedKeys()) {
                if (NodeTag(node) != k.key || bytes <= k.maxBytes) continue;
                ImageProblem p;
                p.kind = PROBLEM_VALUE_SIZE;
                p.text = Fmt("node %u: a value of key 0x%04X (%s) is %llu bytes as read, more "
                             "than the %u its option record takes",
                             n, k.key, k.role, static_cast<unsigned long long>(bytes), k.maxBytes);
                p.node = n;
                p.key = k.key;
                p.amount = bytes;
                p.limit = k.maxBytes;
                Problem(std::move(p));
            }
        }
    }

    void Composites(std::vector<uint32_t>* starts) {
        if (img_.compositeCount == 0) return;
        if (!img_.compositeKeys || !img_.compositePartCounts || !img_.compositeFirstParts) return;
        std::set<uint32_t> keys;
        for (uint32_t i = 0; i < img_.compositeCount; ++i) {
            const uint32_t key = img_.compositeKeys[i];
            const uint32_t first = img_.compositeFirstParts[i], cnt = img_.compositePartCounts[i];
            if (!keys.insert(key).second) Problem(Fmt("composite key 0x%04X appears twice", key));
            if (cnt == 0) Problem(Fmt("composite 0x%04X has no parts", key));
            if (!img_.compositeParts || uint64_t(first) + cnt > img_.compositePartCount) {
                Problem(Fmt("composite 0x%04X: parts %u..%u lie beyond the part list of %u", key,
                            first, first + cnt, img_.compositePartCount));
                continue;
            }
            for (uint32_t l = 0; l < cnt; ++l) {
                const uint32_t node = img_.compositeParts[first + l];
                if (node >= img_.nodeCount) {
                    Problem(Fmt("composite 0x%04X: part %u names node %u, beyond the %u nodes", key,
                                l, node, img_.nodeCount));
                    continue;
                }
                starts->push_back(node);
                if (!HoldsLeafOfKey(img_, node, DRV_KEY_COMMAND_PART))
                    Problem(Fmt("composite 0x%04X: part %u (node %u) holds no leaf of key 0x%04X",
                                key, l, node, DRV_KEY_COMMAND_PART));
            }
        }
    }

    void Unreached() {
        uint32_t n = 0, firstOne = 0;
        for (uint32_t i = 0; i < img_.nodeCount; ++i) {
            if (!reached_[i]) {
                if (n == 0) firstOne = i;
                ++n;
            }
        }
        if (n)
            Problem(Fmt("%u node(s) unreachable from the directory, node 0 and the composite "
                        "parts (the first is node %u)",
                        n, firstOne));
    }

    void Options() {
        if (img_.optionListCount == 0) return;
        if (!img_.optionCategories || !img_.optionItemCounts || !img_.optionFirstItems) return;
        std::set<uint32_t> cats;
        for (uint32_t i = 0; i < img_.optionListCount; ++i) {
            const uint32_t cat = img_.optionCategories[i];
            if (!cats.insert(cat).second) Problem(Fmt("option category %u appears twice", cat));
            const uint64_t end = uint64_t(img_.optionFirstItems[i]) + img_.optionItemCounts[i];
            if (end > (img_.optionItemIds && img_.optionItemValues ? img_.optionItemCount : 0))
                Problem(Fmt("option category %u: items %u..%llu lie beyond the item table of %u",
                            cat, img_.optionFirstItems[i], static_cast<unsigned long long>(end),
                            img_.optionItemCount));
        }
    }

    void ParameterSets() {
        const uint32_t rows = img_.parameterSetSelectorCount;
        if (rows == 0 || !img_.parameterSetSelectors) return;
        const uint8_t* parts[4] = {img_.parameterSetPartA, img_.parameterSetPartB,
                                   img_.parameterSetPartC, img_.parameterSetPartD};
        const uint32_t counts[4] = {img_.parameterSetPartACount, img_.parameterSetPartBCount,
                                    img_.parameterSetPartCCount, img_.parameterSetPartDCount};
        for (int k = 0; k < 4; ++k)
            if (!parts[k] || counts[k] == 0)
                Problem(Fmt("the selector table is present but part %c is absent", 'A' + k));
        std::map<std::vector<uint16_t>, uint32_t> seen;
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* row = SelectorRow(&img_, r);
            uint16_t f[PARAMETER_SET_SELECTOR_FIELDS];
            for (uint32_t k = 0; k < PARAMETER_SET_SELECTOR_FIELDS; ++k)
                f[k] = SelectorField(row, k);
            for (int k = 0; k < 4; ++k)
                if (f[5 + k] >= counts[k])
                    Problem(Fmt("selector row %u: record %u is beyond part %c (%u records)", r,
                                f[5 + k], 'A' + k, counts[k]));
            std::vector<uint16_t> sel(f, f + PARAMETER_SET_SELECTOR_KEYS);
            auto it = seen.find(sel);
            if (it != seen.end()) {
                ImageProblem p;
                p.kind = PROBLEM_SELECTOR_REPEAT;
                p.text =
                    Fmt("selector row %u repeats the parameter values of row %u", r, it->second);
                p.row = r;
                p.otherRow = it->second;
                Problem(std::move(p));
            } else
                seen[sel] = r;
        }
    }

    /* ================================================================
    ** The compiler's form: each rule below holds for every image the
    ** compiler emits, and what breaks one could not be written in a
    ** description (or would be written back other than it is).
    */
    void CompilerForm() {
        NodeZeroHoldsTheRoots();
        UnusedFieldsAreZero();
        TextsArePrintable();
        DirectoryIsSorted();
        CompositePartsBackToBack();
        OptionItemsBackToBack();
        if (problems_.empty()) LayoutIsTheCompilers();
    }

    /* Node 0 is the sequence of the roots, which are nodes 1, 2, ... */
    void NodeZeroHoldsTheRoots() {
        const Node z = img_.nodes[0];
        if (NodeKindOf(z) != NODE_SEQUENCE)
            Problem(Fmt("node 0 is of kind %s, where a compiled image has the sequence of its "
                        "roots",
                        NodeKindName(NodeKindOf(z)).c_str()));
        else if (NodeIndex(z) != 1)
            Problem(Fmt("node 0: its roots start at node %u; a compiled image has them from node 1 "
                        "on",
                        NodeIndex(z)));
    }

    /* Fields that nothing reads are 0: a sequence's tag, a default's info
    ** word, a label node's tag and a computed value's index. */
    void UnusedFieldsAreZero() {
        for (uint32_t n = 0; n < img_.nodeCount; ++n) {
            const Node node = img_.nodes[n];
            const uint32_t kind = NodeKindOf(node);
            if (kind == NODE_SEQUENCE && NodeTag(node) != 0)
                Problem(Fmt("node %u: a sequence with tag 0x%04X; its tag is unused and must be 0",
                            n, NodeTag(node)));
            if (kind == NODE_DEFAULT && node.info != 0)
                Problem(Fmt("node %u: a default with info word 0x%08X; it is unused and must be 0",
                            n, node.info));
            if (kind == NODE_BYTES && ownedAside_[n] && NodeTag(node) != 0)
                Problem(Fmt("node %u: a label node with tag 0x%04X; its tag is unused and must "
                            "be 0",
                            n, NodeTag(node)));
            if (kind == NODE_COMPUTED && NodeIndex(node) != 0)
                Problem(Fmt("node %u: a computed value with index %u; its index is unused and "
                            "must be 0",
                            n, NodeIndex(node)));
        }
    }

    /* Texts and labels hold printable ASCII (0x20-0x7E), as the language
    ** writes them; a text's only NUL is its last byte. */
    void TextsArePrintable() {
        for (uint32_t n = 0; n < img_.nodeCount; ++n) {
            const Node node = img_.nodes[n];
            const bool text = NodeKindOf(node) == NODE_TEXT && evaluated_[n];
            const bool label = NodeKindOf(node) == NODE_BYTES && ownedAside_[n];
            if (!text && !label) continue;
            const uint8_t* pool =
                text ? img_.bytePool : reinterpret_cast<const uint8_t*>(img_.stringPool);
            const uint8_t* p = pool + NodeIndex(node);
            const uint32_t length = text ? NodeCount(node) - 1 : NodeCount(node);
            for (uint32_t i = 0; i < length; ++i) {
                if (Printable(p[i])) continue;
                Problem(Fmt("node %u: byte 0x%02X at %u of its %s is not printable ASCII "
                            "(0x20-0x7E), which a description cannot write",
                            n, p[i], i, text ? "text" : "label"));
                break;
            }
        }
    }

    /* The directory is sorted by key. */
    void DirectoryIsSorted() {
        for (uint32_t i = 1; i < img_.directoryCount; ++i)
            if (img_.directoryKeys[i] < img_.directoryKeys[i - 1])
                return Problem(Fmt("directory: key 0x%04X at position %u comes after key 0x%04X; "
                                   "a compiled directory is sorted by key",
                                   img_.directoryKeys[i], i, img_.directoryKeys[i - 1]));
    }

    /* Composites list their parts back to back, in order, and the part
    ** list holds nothing else. */
    void CompositePartsBackToBack() {
        uint32_t end = 0;
        for (uint32_t i = 0; i < img_.compositeCount; ++i) {
            if (img_.compositeFirstParts[i] != end)
                return Problem(Fmt("composite 0x%04X: its parts start at %u of the part list, "
                                   "where the composites before it end at %u; a compiled image "
                                   "lists them back to back, in order",
                                   img_.compositeKeys[i], img_.compositeFirstParts[i], end));
            end += img_.compositePartCounts[i];
        }
        if (end != img_.compositePartCount)
            Problem(Fmt("the composite part list holds %u entry(ies) after the last "
                        "composite's parts, which nothing reads",
                        img_.compositePartCount - end));
    }

    /* Option categories list their items back to back, in order, each at
    ** least one, and the item table holds nothing else. */
    void OptionItemsBackToBack() {
        uint32_t end = 0;
        for (uint32_t i = 0; i < img_.optionListCount; ++i) {
            if (img_.optionItemCounts[i] == 0)
                return Problem(Fmt("option category %u has no items; a description gives every "
                                   "category at least one",
                                   img_.optionCategories[i]));
            if (img_.optionFirstItems[i] != end)
                return Problem(Fmt("option category %u: its items start at %u of the item table, "
                                   "where the categories before it end at %u; a compiled image "
                                   "lists them back to back, in order",
                                   img_.optionCategories[i], img_.optionFirstItems[i], end));
            end += img_.optionItemCounts[i];
        }
        if (end != img_.optionItemCount)
            Problem(Fmt("the option item table holds %u item(s) after the last category's, "
                        "which nothing reads",
                        img_.optionItemCount - end));
    }

    /* The nodes are numbered and the pools filled as the compiler lays a
    ** description out; nothing names a copy; no pool holds what nothing
    ** reads. */
    void LayoutIsTheCompilers() {
        LayoutWalk walk(img_);
        std::string problem;
        if (!walk.Run(&problem)) return Problem(problem);
        /* a copy that a description names lays its block out; if no reading
        ** lets it, the reading without that says what is wrong */
        PoolSchedule named(img_, walk.events, walk.named, true);
        std::unique_ptr<PoolSchedule> plain;
        const PoolSchedule* pools = &named;
        if (!named.Run(&problem)) {
            plain.reset(new PoolSchedule(img_, walk.events, walk.named, false));
            if (!plain->Run(&problem)) return Problem(problem);
            pools = plain.get();
        }
        std::vector<uint32_t> copyOf = CopiesAfterTheReplay(&walk, *pools);
        NoNameNamesACopy(walk, copyOf);
        PoolsHoldOnlyWhatIsRead(*pools, walk.LabelLength());
        if (layout_ && problems_.empty()) {
            layout_->copyOf = std::move(copyOf);
            layout_->placedBy = walk.placedBy;
            layout_->defs = walk.defs;
        }
    }

    /* Which node each copy repeats, once the replay has chosen where the
    ** moved owners lay their blocks out. */
    std::vector<uint32_t> CopiesAfterTheReplay(LayoutWalk* walk, const PoolSchedule& pools) {
        std::vector<uint32_t> owner = walk->ownerOf, copyOf(img_.nodeCount, kNoNode);
        std::vector<std::pair<uint32_t, uint32_t>> copies = pools.LeafCopies();
        for (const auto& m : pools.Moves()) {
            const LayoutEvent &group = walk->events[m.first], &place = walk->events[m.second];
            if (group.count != kNoNode) { /* a target laid out at a later case */
                walk->placedBy[group.node] = place.index;
                continue;
            }
            owner[NodeIndex(img_.nodes[group.node])] = place.node;
            copies.push_back({group.node, place.node});
        }
        for (uint32_t c : walk->copies) copyOf[c] = owner[NodeIndex(img_.nodes[c])];
        for (const auto& c : copies) copyOf[c.first] = c.second;
        for (uint32_t n = 0; n < img_.nodeCount; ++n)
            if (copyOf[n] == n) copyOf[n] = kNoNode;
        return copyOf;
    }

    /* A case target, a composite part or a key (other than a root's) names
    ** a node itself: '@x' names x, never a copy of it. */
    void NoNameNamesACopy(const LayoutWalk& walk, const std::vector<uint32_t>& copyOf) {
        for (const auto& r : walk.targetRefs)
            if (copyOf[r.second] != kNoNode)
                return Problem(Fmt("case node %u: its target, node %u, is a copy of node %u; a "
                                   "description names the node itself",
                                   r.first, r.second, copyOf[r.second]));
        for (uint32_t i = 0; i < img_.compositeCount; ++i)
            for (uint32_t l = 0; l < img_.compositePartCounts[i]; ++l) {
                const uint32_t p = img_.compositeParts[img_.compositeFirstParts[i] + l];
                if (copyOf[p] != kNoNode)
                    return Problem(Fmt("composite 0x%04X: part %u names node %u, a copy of node "
                                       "%u; a description names the node itself",
                                       img_.compositeKeys[i], l, p, copyOf[p]));
            }
        for (uint32_t i = 0; i < img_.directoryCount; ++i) {
            const uint32_t d = img_.directoryNodes[i];
            if (!walk.rootSlot[d] && copyOf[d] != kNoNode)
                return Problem(Fmt("directory: key 0x%04X names node %u, a copy of node %u; a "
                                   "description names the node itself",
                                   img_.directoryKeys[i], d, copyOf[d]));
        }
    }

    void PoolsHoldOnlyWhatIsRead(const PoolSchedule& pools, uint32_t labels) {
        const uint32_t sizes[POOL_KINDS] = {img_.bytePool ? img_.byteCount : 0,
                                            img_.int16Pool ? img_.int16Count : 0,
                                            img_.int32Pool ? img_.int32Count : 0};
        for (int p = 0; p < POOL_KINDS; ++p) {
            const uint32_t used = pools.Length(static_cast<PoolId>(p));
            if (used != sizes[p])
                Problem(Fmt("the %s holds %u element(s) from %u on that no node reads",
                            kPoolNames[p], sizes[p] - used, used));
        }
        const uint32_t strings = img_.stringPool ? img_.stringCount : 0;
        if (labels != strings)
            Problem(Fmt("the StringPool holds %u character(s) from %u on that no label reads",
                        strings - labels, labels));
    }
};

} // namespace

namespace {

std::vector<ImageProblem> ProblemsScoped(const DataBaseImage& img, uint32_t maxDepth,
                                         uint64_t maxCost,
                                         const std::vector<std::string>* nodeNames,
                                         CheckScope scope, ImageLayout* layout) {
    Checker c(img, maxDepth, maxCost, scope);
    c.SetNodeNames(nodeNames);
    c.SetLayout(layout);
    std::vector<ImageProblem> problems = c.Run();
    /* The search indexes, when the image has any, agree with its tables. */
    const std::string index = CheckIndexes(img);
    if (!index.empty()) {
        problems.emplace_back();
        problems.back().text = index;
    }
    return problems;
}

} // namespace

std::vector<ImageProblem> CheckImageProblems(const DataBaseImage& img, uint32_t maxDepth,
                                             uint64_t maxCost,
                                             const std::vector<std::string>* nodeNames) {
    return ProblemsScoped(img, maxDepth, maxCost, nodeNames, CHECK_ALL, nullptr);
}

std::vector<std::string> CheckImageScoped(const DataBaseImage& img, uint32_t maxDepth,
                                          uint64_t maxCost,
                                          const std::vector<std::string>* nodeNames,
                                          CheckScope scope, ImageLayout* layout) {
    std::vector<std::string> lines;
    for (ImageProblem& p : ProblemsScoped(img, maxDepth, maxCost, nodeNames, scope, layout))
        lines.push_back(std::move(p.text));
    return lines;
}

std::vector<std::string> CheckImage(const DataBaseImage& img, uint32_t maxDepth, uint64_t maxCost,
                                    const std::vector<std::string>* nodeNames) {
    return CheckImageScoped(img, maxDepth, maxCost, nodeNames, CHECK_ALL, nullptr);
}

bool HoldsLeafOfKey(const DataBaseImage& img, uint32_t node, uint32_t key) {
    return img.nodes ? HoldsKey(img, node, key) : false;
}

uint32_t ImageDepth(const DataBaseImage& img) {
    Checker c(img, 0, 0, CHECK_STRUCTURE);
    return c.deepest();
}

EvaluationCost CostliestEvaluation(const DataBaseImage& img) {
    Checker c(img, 0, 0, CHECK_STRUCTURE);
    c.Run();
    return c.costliest();
}

} // namespace zel
