/*
** image_index.cpp - see image_index.h.  The indexes computed here are the
** canonical ones (stable sorts by value); the check accepts any index that
** a search may use: a permutation sorted by value then position, and list
** blocks of the right members inside the node table.
*/
#include "tools/builder/image_index.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace zel {

namespace {

// Compares two selector rows lexicographically over their first five key fields, and the first
// unequal field decides. Rows equal in all five compare false, so a stable sort keeps them in
// position order.
bool RowLess(const DataBaseImage& img, uint32_t a, uint32_t b) {
    for (uint32_t f = 0; f < 5; f++) {
        const int32_t x = SelectorKeyField(SelectorRow(&img, a), f);
        const int32_t y = SelectorKeyField(SelectorRow(&img, b), f);
        if (x != y) return x < y;
    }
    return false;
}

/* The members of the block a guarded list or switch searches, if it is
** indexable: guards (guard list), or cases maybe ending in one default. */
struct Block {
    // start is the first member node and members is the block's child count. length counts only
    // the searched guards or cases, so it leaves out a trailing default.
    uint32_t start = 0, members = 0, length = 0;
    bool guards = false;
};

// Accepts guarded lists and every switch kind except the string switch. Each member must be a
// guard or a case to match its container, and a switch may end in one uncounted default. Cases 5,
// 3, 9 plus a default give members 4 and length 3.
bool IndexableBlock(const DataBaseImage& img, Node n, Block* b) {
    const uint32_t kind = NodeKindOf(n);
    if (kind != NODE_GUARDED_LIST && (!IsSwitchKind(kind) || kind == NODE_STRING_SWITCH))
        return false;
    const NodeBlock block = ChildBlock(&img, n);
    const uint32_t start = block.first, count = block.count;
    // The bounds test subtracts rather than adding start to count, so a huge count cannot wrap
    // past the check.
    if (count < kMinIndexedMembers || start > img.nodeCount || count > img.nodeCount - start)
        return false;
    b->start = start;
    b->members = count;
    b->guards = kind == NODE_GUARDED_LIST;
    uint32_t length = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t k = NodeKindOf(img.nodes[start + i]);
        if (b->guards ? k == NODE_GUARD : k == NODE_CASE)
            length++;
        else if (!(b->guards == false && k == NODE_DEFAULT && i == count - 1))
            return false;
    }
    b->length = length;
    return length >= kMinIndexedMembers;
}

// Guards are searched by their tag and cases by their info word.
uint32_t MemberValue(const DataBaseImage& img, const Block& b, uint32_t offset) {
    const Node m = img.nodes[b.start + offset];
    return b.guards ? NodeTag(m) : m.info;
}

/* The sorted offsets of a block's searched members. */
std::vector<uint16_t> BlockEntries(const DataBaseImage& img, const Block& b) {
    // Lists offsets 0 to length-1 in stable value order. Values 5, 3, 5 give 1, 0, 2.
    std::vector<uint16_t> e;
    for (uint32_t i = 0; i < b.length; i++) e.push_back(static_cast<uint16_t>(i));
    std::stable_sort(e.begin(), e.end(), [&](uint16_t x, uint16_t y) {
        return MemberValue(img, b, x) < MemberValue(img, b, y);
    });
    return e;
}

/* Category runs: either pairwise disjoint or identical, and inside the table. */
bool CategoryRunsIndexable(const DataBaseImage& img) {
    // Each category's run must lie inside the item table, and empty runs are ignored. Identical
    // runs are merged, so categories may share one run, but partial overlap fails: [0,3) with
    // [0,3) passes, [0,3) with [2,5) does not.
    if (!img.optionFirstItems || !img.optionItemCounts || !img.optionItemIds) return false;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t e = 0; e < img.optionListCount; e++) {
        const uint32_t f = img.optionFirstItems[e], k = img.optionItemCounts[e];
        if (f > img.optionItemCount || k > img.optionItemCount - f) return false;
        if (k != 0) runs.push_back({f, f + k});
    }
    std::sort(runs.begin(), runs.end());
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    for (size_t i = 1; i < runs.size(); i++)
        if (runs[i].first < runs[i - 1].second) return false;
    return true;
}

} // namespace

// Every sort is stable, so equal keys stay in position order, which is the tie rule
// SortedPermutation demands.
ImageIndexes ComputeIndexes(const DataBaseImage& img) {
    ImageIndexes ix;
    if (img.directoryKeys && img.directoryNodes && img.directoryCount) {
        ix.directoryOrder.resize(img.directoryCount);
        std::iota(ix.directoryOrder.begin(), ix.directoryOrder.end(), 0u);
        std::stable_sort(
            ix.directoryOrder.begin(), ix.directoryOrder.end(),
            [&](uint32_t a, uint32_t b) { return img.directoryKeys[a] < img.directoryKeys[b]; });
    }
    if (img.parameterSetSelectors && img.parameterSetSelectorCount) {
        ix.parameterSetOrder.resize(img.parameterSetSelectorCount);
        std::iota(ix.parameterSetOrder.begin(), ix.parameterSetOrder.end(), 0u);
        std::stable_sort(ix.parameterSetOrder.begin(), ix.parameterSetOrder.end(),
                         [&](uint32_t a, uint32_t b) { return RowLess(img, a, b); });
    }
    if (img.optionItemCount && CategoryRunsIndexable(img)) {
        // Offsets are relative to each run's first item and are stored in that run's own slots. A
        // shared run is written twice with the same result, and items outside every run stay 0.
        ix.optionItemOrder.assign(img.optionItemCount, 0);
        for (uint32_t e = 0; e < img.optionListCount; e++) {
            const uint32_t f = img.optionFirstItems[e], k = img.optionItemCounts[e];
            std::vector<uint16_t> run(k);
            std::iota(run.begin(), run.end(), uint16_t(0));
            std::stable_sort(run.begin(), run.end(), [&](uint16_t a, uint16_t b) {
                return img.optionItemIds[f + a] < img.optionItemIds[f + b];
            });
            std::copy(run.begin(), run.end(), ix.optionItemOrder.begin() + f);
        }
    }
    // Several containers can point at the same block start. Sorting by start, most members first,
    // and then keeping the first block at each start yields one list per start.
    if (img.nodes) {
        std::vector<Block> blocks;
        for (uint32_t i = 0; i < img.nodeCount; i++) {
            Block b;
            if (IndexableBlock(img, img.nodes[i], &b)) blocks.push_back(b);
        }
        /* One list per start: the longest block seen there. */
        std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
            return a.start != b.start ? a.start < b.start : a.members > b.members;
        });
        for (size_t i = 0; i < blocks.size(); i++) {
            if (i > 0 && blocks[i].start == blocks[i - 1].start) continue;
            const std::vector<uint16_t> e = BlockEntries(img, blocks[i]);
            ix.listIndexStarts.push_back(blocks[i].start);
            ix.listIndexFirsts.push_back(static_cast<uint32_t>(ix.listIndexEntries.size()));
            ix.listIndexLengths.push_back(static_cast<uint16_t>(blocks[i].length));
            ix.listIndexEntries.insert(ix.listIndexEntries.end(), e.begin(), e.end());
        }
    }
    return ix;
}

// The image borrows the vectors of ix, so ix must outlive it. An empty vector becomes null, and
// owned counts come from vector sizes.
void AttachIndexes(const ImageIndexes& ix, DataBaseImage* img) {
#define IMAGE_INDEX(field, type, count, role, perLine)         \
    img->field = ix.field.empty() ? nullptr : ix.field.data(); \
    if (role == OWN_COUNT) img->count = static_cast<uint32_t>(ix.field.size());
#include "engine/image_tables.def"
}

namespace {

/* order[0..n) is a permutation of 0..n-1 with less(order[i], order[i+1])
** or, for equal values, ascending positions. */
template <class T, class Less>
bool SortedPermutation(const T* order, uint32_t n, Less less) {
    // Rejects out-of-range or repeated entries, and each adjacent pair must ascend by value and
    // then by position. With values 7, 3, 7 the order 1, 0, 2 passes but 1, 2, 0 fails.
    std::vector<bool> seen(n, false);
    for (uint32_t i = 0; i < n; i++) {
        if (order[i] >= n || seen[order[i]]) return false;
        seen[order[i]] = true;
        if (i > 0) {
            const uint32_t a = order[i - 1], b = order[i];
            if (less(b, a) || (!less(a, b) && a > b)) return false;
        }
    }
    return true;
}

std::string Say(const char* what, uint32_t at) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s (at %u)", what, at);
    return buf;
}

} // namespace

// Returns an empty string when every index present is acceptable, otherwise the first problem
// found. An index that is absent is not checked.
std::string CheckIndexes(const DataBaseImage& img) {
    if (img.directoryOrder &&
        !(img.directoryKeys &&
          SortedPermutation(img.directoryOrder, img.directoryCount, [&](uint32_t a, uint32_t b) {
              return img.directoryKeys[a] < img.directoryKeys[b];
          })))
        return "the directory index is not the directory's positions in key order";
    if (img.parameterSetOrder &&
        !(img.parameterSetSelectors &&
          SortedPermutation(img.parameterSetOrder, img.parameterSetSelectorCount,
                            [&](uint32_t a, uint32_t b) { return RowLess(img, a, b); })))
        return "the parameter-set index is not the selector rows in field order";
    if (img.optionItemOrder) {
        // The runs are validated before any per-category slice of optionItemOrder is read.
        if (!CategoryRunsIndexable(img))
            return "the option-item index needs category runs that do not overlap";
        for (uint32_t e = 0; e < img.optionListCount; e++) {
            const uint32_t f = img.optionFirstItems[e];
            if (!SortedPermutation(img.optionItemOrder + f, img.optionItemCounts[e],
                                   [&](uint32_t a, uint32_t b) {
                                       return img.optionItemIds[f + a] < img.optionItemIds[f + b];
                                   }))
                return Say("the option-item index of a category is not its items in id order", e);
        }
    }
    if (img.listIndexStarts || img.listIndexCount) {
        if (!img.listIndexStarts || !img.listIndexFirsts || !img.listIndexLengths ||
            !img.listIndexEntries || !img.nodes)
            return "the list index is incomplete";
        for (uint32_t l = 0; l < img.listIndexCount; l++) {
            const uint32_t start = img.listIndexStarts[l], first = img.listIndexFirsts[l];
            const uint32_t length = img.listIndexLengths[l];
            // Starts must strictly ascend, which also forbids two lists for the same block.
            if (l > 0 && start <= img.listIndexStarts[l - 1])
                return Say("the list index is not in block order", l);
            if (first > img.listIndexEntryCount || length > img.listIndexEntryCount - first)
                return Say("a list index runs past its entries", l);
            if (start > img.nodeCount || length > img.nodeCount - start)
                return Say("an indexed block runs past the node table", l);
            /* Every container that uses this block through the index must see
            ** searched members of one kind, as many as the index lists. */
            Block b;
            b.start = start;
            b.length = length;
            b.members = length;
            // The first member's kind decides whether guards or cases are expected. An empty list
            // counts as guards and has nothing to check.
            const uint32_t k0 = length ? NodeKindOf(img.nodes[start]) : NODE_GUARD;
            b.guards = k0 == NODE_GUARD;
            for (uint32_t i = 0; i < length; i++)
                if (NodeKindOf(img.nodes[start + i]) != (b.guards ? NODE_GUARD : NODE_CASE))
                    return Say("an indexed block holds a member that is neither a guard nor a case "
                               "of its kind",
                               l);
            if (!SortedPermutation(img.listIndexEntries + first, length,
                                   [&](uint32_t x, uint32_t y) {
                                       return MemberValue(img, b, x) < MemberValue(img, b, y);
                                   }))
                return Say("a list index is not its block's members in value order", l);
        }
    }
    return "";
}

} // namespace zel
