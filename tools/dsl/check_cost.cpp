/*
** check_cost.cpp - the number of nodes one evaluation can visit at most,
** counted per node over the shared graph, each node once, in the order the
** depth-first walk finishes them (children before their owners), so sharing
** is never expanded into paths.
*/
#include <map>

#include "tools/dsl/checker.h"

namespace zel {
namespace dsl {

void Checker::CostWithinLimit() {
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
void Checker::CostPass(uint64_t printerExtra, std::vector<uint64_t>* cost,
                       std::vector<uint32_t>* heavy) const {
    cost->assign(img_.nodeCount, 0);
    heavy->assign(img_.nodeCount, UINT32_MAX);
    std::vector<uint32_t> next;
    for (uint32_t n : finished_) {
        const uint32_t kind = NodeKindOf(img_.nodes[n]);
        Successors(img_, n, &next);
        uint64_t c = 1, most = 0;
        uint32_t h = UINT32_MAX;
        for (uint32_t s : next)
            if ((*cost)[s] > most || h == UINT32_MAX) {
                most = (*cost)[s];
                h = s;
            }
        if (kind == NODE_GUARDED_LIST) {
            c = AddCost(c, GuardedListCost(next, *cost));
        } else if (IsContainer(kind)) {
            for (uint32_t s : next) c = AddCost(c, (*cost)[s]);
        } else if (IsSwitch(kind)) {
            c = AddCost(AddCost(c, SwitchScanCost(n, printerExtra)), most);
        }
        (*cost)[n] = c;
        (*heavy)[n] = h;
    }
}

/* A guarded list's members: each non-guard whole, each guard read (1), and
** the passing guards of the one parameter value that costs most. */
uint64_t Checker::GuardedListCost(const std::vector<uint32_t>& next,
                                  const std::vector<uint64_t>& cost) const {
    std::map<uint32_t, uint64_t> byValue;
    uint64_t c = 0, bestGroup = 0;
    for (uint32_t s : next) {
        if (NodeKindOf(img_.nodes[s]) == NODE_GUARD) {
            c = AddCost(c, 1);
            uint64_t& g = byValue[NodeTag(img_.nodes[s])];
            g = AddCost(g, cost[s] - 1);
            if (g > bestGroup) bestGroup = g;
        } else {
            c = AddCost(c, cost[s]);
        }
    }
    return AddCost(c, bestGroup);
}

/* What switch n reads before it enters a target: its mask node, every case
** (and a string case's label), and for a printer-data switch the value-name
** tree. */
uint64_t Checker::SwitchScanCost(uint32_t n, uint64_t printerExtra) const {
    const Node node = img_.nodes[n];
    const uint32_t kind = NodeKindOf(node), count = NodeCount(node);
    uint32_t first = NodeIndex(node);
    uint64_t c = 0;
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
    return c;
}

void Checker::Costs() {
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
            if (heaviest != UINT32_MAX) take(true, img_.compositeKeys[i], sum, heaviest);
        }
    }
}

} // namespace dsl
} // namespace zel
