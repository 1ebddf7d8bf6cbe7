/*
** check.cpp - every invariant that an image keeps, checked without trusting
** any of it: each node number, pool run, label and range pair is bounded
** before it is followed, so a malformed image gives problem lines, never a
** crash.  The walk starts at the directory roots, node 0 and the composite
** parts; label and mask nodes are reached through their owners.
**
** No walk here recurses: the node graph is followed with explicit stacks, so
** an image of any depth (a chain of a million nodes too) is checked in
** memory proportional to its size.
**
** Evaluation cost: the number of nodes one evaluation can visit at most is
** counted per node over the shared graph, each node once, in the order the
** depth-first walk finishes them (children before their owners), so sharing
** is never expanded into paths.
*/
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "drv/drv.h"
#include "tools/builder/image_index.h"
#include "tools/dsl/ast.h"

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
                    v.push_back({key, max, defaultEntry ? "option-list default" : "option-list per-item"});
            }
        }
        return v;
    }();
    return keys;
}

class Checker {
public:
    Checker(const DataBaseImage& img, uint32_t maxDepth, uint64_t maxCost)
        : img_(img), maxDepth_(maxDepth), maxCost_(maxCost) {}

    std::vector<std::string> Run() {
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

        std::vector<uint32_t> starts;
        if (!img_.directoryKeys || !img_.directoryNodes || img_.directoryCount == 0) {
            Problem("the directory is empty");
        } else {
            std::set<uint32_t> keys;
            for (uint32_t i = 0; i < img_.directoryCount; ++i) {
                uint32_t key = img_.directoryKeys[i], node = img_.directoryNodes[i];
                if (!keys.insert(key).second) Problem(Fmt("directory: key 0x%04X appears twice", key));
                if (node >= img_.nodeCount)
                    Problem(Fmt("directory: key 0x%04X names node %u, beyond the %u nodes", key,
                                node, img_.nodeCount));
                else
                    starts.push_back(node);
            }
        }
        starts.push_back(0);
        Composites(&starts);
        uint32_t deepest = 0;
        for (uint32_t s : starts) {
            Evaluated(s, "a root");
            uint32_t d = Visit(s);
            if (d > deepest) deepest = d;
        }
        if (maxDepth_ && deepest > maxDepth_ && !cyclic_)
            Problem(Fmt("nesting depth %u exceeds the limit of %u", deepest, maxDepth_));
        for (uint32_t i = 0; i < img_.nodeCount; ++i) {
            if (evaluated_[i] && ownedAside_[i])
                Problem(Fmt("node %u is a label or mask node and is also evaluated as a node", i));
        }
        if (!cyclic_) {
            Costs();
            if (maxCost_ && costliest_.nodes > maxCost_) {
                std::string path;
                const std::vector<uint32_t>& nodes = costliest_.path;
                for (size_t i = 0; i < nodes.size() && i < 24; ++i)
                    path += (i ? " -> " : "") + NodeLabel(nodes[i]);
                if (nodes.size() > 24) path += " -> ...";
                Problem(Fmt("%s: one evaluation can visit %llu nodes, above the limit of %llu "
                            "(costliest path: ",
                            costliest_.what.c_str(),
                            static_cast<unsigned long long>(costliest_.nodes),
                            static_cast<unsigned long long>(maxCost_)) +
                        path + ")");
            }
        }
        SizedLeaves();
        Unreached();
        Options();
        ParameterSets();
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

private:
    const DataBaseImage& img_;
    uint32_t maxDepth_;
    uint64_t maxCost_;
    const std::vector<std::string>* names_ = nullptr;
    std::vector<std::string> problems_;
    std::vector<uint8_t> reached_;
    std::vector<uint8_t> evaluated_;  /* entered by evaluation */
    std::vector<uint8_t> ownedAside_; /* a label or mask node, read only by its owner */
    std::vector<uint8_t> state_; /* 0 new, 1 on the path, 2 done */
    std::vector<uint32_t> depth_;
    std::vector<uint32_t> finished_; /* evaluated nodes, children before owners */
    bool cyclic_ = false;
    EvaluationCost costliest_;

    void Problem(const std::string& p) {
        if (problems_.size() < 200) problems_.push_back(p);
        else if (problems_.size() == 200) problems_.push_back("... further problems not shown");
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

    /* A node that evaluation enters directly must not be a case, label or mask. */
    void Evaluated(uint32_t n, const char* as) {
        if (n >= img_.nodeCount) return;
        uint32_t k = NodeKindOf(img_.nodes[n]);
        if (k == NODE_CASE || k == NODE_STRING_CASE || k == NODE_DEFAULT || k == NODE_MASK ||
            k == NODE_RANGE_CASE)
            Problem(Fmt("node %u: a %s stands as %s, outside any switch", n, NodeKindName(k).c_str(), as));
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
        auto enter = [&](uint32_t n) -> bool { /* true: a frame was pushed */
            if (n >= img_.nodeCount) {
                result = 0;
                return false;
            }
            if (state_[n] == 2) {
                result = depth_[n];
                return false;
            }
            if (state_[n] == 1) {
                if (!cyclic_) Problem(Fmt("node %u: cycle (the node contains itself)", n));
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
        case NODE_UINT8:
            Run16(n, "byte", index, count, img_.bytePool ? img_.byteCount : 0);
            break;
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
            if (count < 1 || count > 5) Problem(Fmt("node %u: computed kind %u is not 1 to 5", n, count));
            break;
        }
    }

    void Switch(uint32_t n, Node node, std::vector<uint32_t>* next) {
        const uint32_t kind = NodeKindOf(node), count = NodeCount(node);
        uint32_t first = NodeIndex(node);
        if (kind == NODE_MASK_SWITCH) {
            if (first >= img_.nodeCount || NodeKindOf(img_.nodes[first]) != NODE_MASK) {
                Problem(Fmt("node %u: a mask switch whose node %u is not a mask node", n, first));
                return;
            }
            reached_[first] = 1;
            ownedAside_[first] = 1;
            first = NodeIndex(img_.nodes[first]);
        }
        if (kind == NODE_LOCALE_SWITCH && NodeTag(node) != LOCALE_SELECTOR_COUNTRY)
            Problem(Fmt("node %u: locale selector 0x%04X is not 0x500F", n, NodeTag(node)));
        if (count == 0) Problem(Fmt("node %u: a %s without cases", n, NodeKindName(kind).c_str()));
        if (uint64_t(first) + count > img_.nodeCount) {
            Problem(Fmt("node %u: cases %u..%u lie beyond the %u nodes", n, first, first + count - 1,
                        img_.nodeCount));
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t cn = first + i;
            reached_[cn] = 1;
            const Node c = img_.nodes[cn];
            const uint32_t ck = NodeKindOf(c);
            bool ok = false;
            if (kind == NODE_STRING_SWITCH) {
                ok = ck == NODE_STRING_CASE || ck == NODE_DEFAULT;
            } else {
                ok = ck == NODE_CASE || ck == NODE_RANGE_CASE || ck == NODE_DEFAULT;
            }
            if (!ok) {
                Problem(Fmt("node %u: case %u of switch %u is a %s", cn, i, n, NodeKindName(ck).c_str()));
                continue;
            }
            if (ck == NODE_DEFAULT && i + 1 != count)
                Problem(Fmt("node %u: the default of switch %u is not its last case", cn, n));
            if (ck == NODE_RANGE_CASE) {
                if (!img_.int32Pool || uint64_t(c.info) + 1 >= img_.int32Count)
                    Problem(Fmt("node %u: range pair at %u lies beyond the Int32Pool of %u", cn,
                                c.info, img_.int32Count));
                else if (img_.int32Pool[c.info] > img_.int32Pool[c.info + 1])
                    Problem(Fmt("node %u: range %d..%d has its low bound above its high bound "
                                "and matches nothing", cn, img_.int32Pool[c.info],
                                img_.int32Pool[c.info + 1]));
            }
            if (ck == NODE_STRING_CASE) {
                const uint32_t l = c.info;
                if (l >= img_.nodeCount) {
                    Problem(Fmt("node %u: label node %u is beyond the %u nodes", cn, l, img_.nodeCount));
                } else if (NodeKindOf(img_.nodes[l]) != NODE_BYTES) {
                    Problem(Fmt("node %u: label node %u is a %s, not bytes", cn, l,
                                NodeKindName(NodeKindOf(img_.nodes[l])).c_str()));
                } else {
                    reached_[l] = 1;
                    ownedAside_[l] = 1;
                    const Node ln = img_.nodes[l];
                    if (uint64_t(NodeIndex(ln)) + NodeCount(ln) > (img_.stringPool ? img_.stringCount : 0))
                        Problem(Fmt("node %u: label text %u..%u lies beyond the StringPool of %u", l,
                                    NodeIndex(ln), NodeIndex(ln) + NodeCount(ln), img_.stringCount));
                }
            }
            const uint32_t t = NodeIndex(c);
            if (t >= img_.nodeCount) {
                Problem(Fmt("node %u: target %u is beyond the %u nodes", cn, t, img_.nodeCount));
                continue;
            }
            Evaluated(t, "a case target");
            next->push_back(t);
        }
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
                        if (NodeKindOf(img_.nodes[first + i]) == NODE_STRING_CASE) c = AddCost(c, 1);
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

        auto take = [&](const std::string& what, uint64_t c, uint32_t from) {
            if (c <= costliest_.nodes && !costliest_.what.empty()) return;
            costliest_.nodes = c;
            costliest_.what = what;
            costliest_.path.clear();
            for (uint32_t n = from; n != UINT32_MAX && costliest_.path.size() <= img_.nodeCount;
                 n = heavy[n])
                costliest_.path.push_back(n);
        };
        for (uint32_t i = 0; i < img_.directoryCount; ++i) {
            const uint32_t node = img_.directoryNodes[i];
            if (node < img_.nodeCount)
                take(Fmt("key 0x%04X", img_.directoryKeys[i]), cost[node], node);
        }
        /* a composite query evaluates each of its parts in turn */
        if (img_.compositeKeys && img_.compositePartCounts && img_.compositeFirstParts &&
            img_.compositeParts) {
            for (uint32_t i = 0; i < img_.compositeCount; ++i) {
                const uint32_t first = img_.compositeFirstParts[i], cnt = img_.compositePartCounts[i];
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
                if (heaviest != UINT32_MAX)
                    take(Fmt("composite 0x%04X", img_.compositeKeys[i]), sum, heaviest);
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
            const uint64_t bytes = kind == NODE_BYTES ? count : kind == NODE_TEXT ? 2ull * count : 4ull * count;
            for (const SizedKey& k : SizedKeys()) {
                if (NodeTag(node) != k.key || bytes <= k.maxBytes) continue;
                Problem(Fmt("node %u: a value of key 0x%04X (%s) is %llu bytes as read, more "
                            "than the %u its option record takes",
                            n, k.key, k.role, static_cast<unsigned long long>(bytes), k.maxBytes));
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
                    Problem(Fmt("composite 0x%04X: part %u names node %u, beyond the %u nodes",
                                key, l, node, img_.nodeCount));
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
        if (n) Problem(Fmt("%u node(s) unreachable from the directory, node 0 and the composite "
                           "parts (the first is node %u)", n, firstOne));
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
            const uint8_t* row = img_.parameterSetSelectors + r * PARAMETER_SET_SELECTOR_SIZE;
            uint16_t f[9];
            for (int k = 0; k < 9; ++k) f[k] = static_cast<uint16_t>(row[2 * k] | (row[2 * k + 1] << 8));
            for (int k = 0; k < 4; ++k)
                if (f[5 + k] >= counts[k])
                    Problem(Fmt("selector row %u: record %u is beyond part %c (%u records)", r,
                                f[5 + k], 'A' + k, counts[k]));
            std::vector<uint16_t> sel(f, f + 5);
            auto it = seen.find(sel);
            if (it != seen.end())
                Problem(Fmt("selector row %u repeats the parameter values of row %u", r, it->second));
            else
                seen[sel] = r;
        }
    }
};

} // namespace

std::vector<std::string> CheckImage(const DataBaseImage& img, uint32_t maxDepth, uint64_t maxCost,
                                    const std::vector<std::string>* nodeNames) {
    Checker c(img, maxDepth, maxCost);
    c.SetNodeNames(nodeNames);
    std::vector<std::string> errors = c.Run();
    /* The search indexes, when the image has any, agree with its tables. */
    const std::string index = CheckIndexes(img);
    if (!index.empty()) errors.push_back(index);
    return errors;
}

bool HoldsLeafOfKey(const DataBaseImage& img, uint32_t node, uint32_t key) {
    return img.nodes ? HoldsKey(img, node, key) : false;
}

uint32_t ImageDepth(const DataBaseImage& img) {
    Checker c(img, 0, 0);
    return c.deepest();
}

EvaluationCost CostliestEvaluation(const DataBaseImage& img) {
    Checker c(img, 0, 0);
    c.Run();
    return c.costliest();
}

} // namespace zel
