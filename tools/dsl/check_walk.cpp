/*
** check_walk.cpp - the walk of the node graph from every place evaluation
** starts: each node bounded and of a kind its place takes, switches and their
** cases, leaves inside their pools, depth, and the nodes nothing reaches.
**
** No walk here recurses: the node graph is followed with explicit stacks, so
** an image of any depth (a chain of a million nodes too) is checked in
** memory proportional to its size.
*/
#include <algorithm>

#include "tools/dsl/checker.h"

namespace zel {
namespace dsl {

void Checker::WalkAndMeasureDepth(const std::vector<uint32_t>& starts) {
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
std::vector<uint32_t> Checker::DeepestChain(uint32_t n) const {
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

void Checker::AsideNodesNotEvaluated() {
    for (uint32_t i = 0; i < img_.nodeCount; ++i) {
        if (evaluated_[i] && ownedAside_[i])
            Problem(Fmt("node %u is a label or mask node and is also evaluated as a node", i));
    }
}

/* A node that evaluation enters directly must not be a case, label or mask. */
void Checker::Evaluated(uint32_t n, const char* as) {
    if (n >= img_.nodeCount) return;
    uint32_t k = NodeKindOf(img_.nodes[n]);
    if (k == NODE_CASE || k == NODE_STRING_CASE || k == NODE_DEFAULT || k == NODE_MASK ||
        k == NODE_RANGE_CASE)
        Problem(
            Fmt("node %u: a %s stands as %s, outside any switch", n, NodeKindName(k).c_str(), as));
}

bool Checker::Run16(uint32_t n, const char* what, uint64_t index, uint64_t count, uint64_t size) {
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
uint32_t Checker::Visit(uint32_t start) {
    struct Frame {
        uint32_t node;
        std::vector<uint32_t> next;
        size_t at;
        uint32_t depth;
    };
    uint32_t result = 0;
    std::vector<Frame> stack;
    auto enter =
        [&](uint32_t n) -> bool { /* true: a frame was pushed */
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
                                          Problem(
                                              Fmt("node %u: cycle (the node contains itself)", n));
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
void Checker::Enter(uint32_t n, std::vector<uint32_t>* next) {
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

void Checker::Leaf(uint32_t n, Node node) {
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
    case NODE_UINT16: Run16(n, "16-bit", index, count, img_.int16Pool ? img_.int16Count : 0); break;
    case NODE_INT32: Run16(n, "32-bit", index, count, img_.int32Pool ? img_.int32Count : 0); break;
    case NODE_COMPUTED:
        if (count < 1 || count > 5)
            Problem(Fmt("node %u: computed kind %u is not 1 to 5", n, count));
        break;
    }
}

/* A switch: [its mask node,] its case block inside the table, and each
** case in turn; the targets are what evaluation enters. */
void Checker::Switch(uint32_t n, Node node, std::vector<uint32_t>* next) {
    const uint32_t kind = NodeKindOf(node), count = NodeCount(node);
    uint32_t first = NodeIndex(node);
    if (kind == NODE_MASK_SWITCH && !MaskNode(n, &first)) return;
    if (kind == NODE_LOCALE_SWITCH && NodeTag(node) != LOCALE_SELECTOR_COUNTRY)
        Problem(Fmt("node %u: locale selector 0x%04X is not 0x%04X", n, NodeTag(node),
                    static_cast<uint32_t>(LOCALE_SELECTOR_COUNTRY)));
    if (count == 0) Problem(Fmt("node %u: a %s without cases", n, NodeKindName(kind).c_str()));
    if (uint64_t(first) + count > img_.nodeCount) {
        Problem(Fmt("node %u: cases %u..%u lie beyond the %u nodes", n, first, first + count - 1,
                    img_.nodeCount));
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
bool Checker::MaskNode(uint32_t n, uint32_t* first) {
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
bool Checker::CaseFits(uint32_t n, uint32_t kind, uint32_t cn, uint32_t i, uint32_t count) {
    const uint32_t ck = NodeKindOf(img_.nodes[cn]);
    const bool ok = kind == NODE_STRING_SWITCH
                        ? ck == NODE_STRING_CASE || ck == NODE_DEFAULT
                        : ck == NODE_CASE || ck == NODE_RANGE_CASE || ck == NODE_DEFAULT;
    if (!ok) {
        Problem(Fmt("node %u: case %u of switch %u is a %s", cn, i, n, NodeKindName(ck).c_str()));
        return false;
    }
    if (ck == NODE_DEFAULT && i + 1 != count)
        Problem(Fmt("node %u: the default of switch %u is not its last case", cn, n));
    return true;
}

void Checker::RangePair(uint32_t cn, Node c) {
    if (!img_.int32Pool || uint64_t(c.info) + 1 >= img_.int32Count)
        Problem(Fmt("node %u: range pair at %u lies beyond the Int32Pool of %u", cn, c.info,
                    img_.int32Count));
    else if (img_.int32Pool[c.info] > img_.int32Pool[c.info + 1])
        Problem(Fmt("node %u: range %d..%d has its low bound above its high bound "
                    "and matches nothing",
                    cn, img_.int32Pool[c.info], img_.int32Pool[c.info + 1]));
}

void Checker::LabelNode(uint32_t cn, uint32_t l) {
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
        Problem(Fmt("node %u: label text %u..%u lies beyond the StringPool of %u", l, NodeIndex(ln),
                    NodeIndex(ln) + NodeCount(ln), img_.stringCount));
}

void Checker::Unreached() {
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

} // namespace dsl
} // namespace zel
