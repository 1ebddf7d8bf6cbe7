/*
** check_layout.cpp - the nodes numbered and the pools filled as the compiler
** lays a description out: the node layout replayed (layout_walk.h), then the
** pools in its order (pool_schedule.h), and the layout that the decompiler
** writes back.
*/
#include <memory>

#include "tools/dsl/checker.h"
#include "tools/dsl/layout_walk.h"
#include "tools/dsl/pool_schedule.h"

namespace zel {
namespace dsl {

/* The nodes are numbered and the pools filled as the compiler lays a
** description out; nothing names a copy; no pool holds what nothing
** reads. */
void Checker::LayoutIsTheCompilers() {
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
std::vector<uint32_t> Checker::CopiesAfterTheReplay(LayoutWalk* walk, const PoolSchedule& pools) {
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
void Checker::NoNameNamesACopy(const LayoutWalk& walk, const std::vector<uint32_t>& copyOf) {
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

void Checker::PoolsHoldOnlyWhatIsRead(const PoolSchedule& pools, uint32_t labels) {
    const uint32_t sizes[POOL_KINDS] = {img_.bytePool ? img_.byteCount : 0,
                                        img_.int16Pool ? img_.int16Count : 0,
                                        img_.int32Pool ? img_.int32Count : 0};
    for (int p = 0; p < POOL_KINDS; ++p) {
        const uint32_t used = pools.Length(static_cast<PoolId>(p));
        if (used != sizes[p])
            Problem(Fmt("the %s holds %u element(s) from %u on that no node reads", kPoolNames[p],
                        sizes[p] - used, used));
    }
    const uint32_t strings = img_.stringPool ? img_.stringCount : 0;
    if (labels != strings)
        Problem(Fmt("the StringPool holds %u character(s) from %u on that no label reads",
                    strings - labels, labels));
}

} // namespace dsl
} // namespace zel
