/*
** search.cpp - binary searches through the image's optional indexes.
**
** Every index lists positions sorted by value, then by position, so the
** lower bound of a value is the first of the equal entries: the one a scan
** in table order meets first.  Invariants:
**   - each function answers false, and reads nothing more, when the index
**     is absent or cannot serve the question; the caller then scans;
**   - every position read from an index is tested against its table's
**     count before the table is read: a position out of bounds makes the
**     search give up (false), never read outside the image;
**   - nothing is written but the out-parameter, nothing is allocated.
*/
#include "engine/image.h"

namespace zel {

bool SearchDirectory(const DataBaseImage* img, uint16_t key, uint32_t* pPosition) {
    const uint32_t* order = img->directoryOrder;
    const uint32_t n = img->directoryCount;
    if (order == nullptr) return false;
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint32_t pos = order[mid];
        if (pos >= n) return false;
        if (img->directoryKeys[pos] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == n) {
        *pPosition = n;
        return true;
    }
    const uint32_t pos = order[lo];
    if (pos >= n) return false;
    *pPosition = img->directoryKeys[pos] == key ? pos : n;
    return true;
}

namespace {

/* The five selector fields of a row against the values: <0, 0 or >0. */
int CompareRow(const uint8_t* row, const int32_t values[5]) {
    for (uint32_t f = 0; f < 5; f++) {
        const int32_t field = SelectorKeyField(row, f);
        if (field != values[f]) return field < values[f] ? -1 : 1;
    }
    return 0;
}

} // namespace

bool SearchParameterSet(const DataBaseImage* img, const int32_t values[5], uint32_t* pRow) {
    const uint32_t* order = img->parameterSetOrder;
    const uint32_t n = img->parameterSetSelectorCount;
    if (order == nullptr || img->parameterSetSelectors == nullptr) return false;
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (order[mid] >= n) return false;
        if (CompareRow(SelectorRow(img, order[mid]), values) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *pRow = n;
    if (lo < n) {
        if (order[lo] >= n) return false;
        if (CompareRow(SelectorRow(img, order[lo]), values) == 0) *pRow = order[lo];
    }
    return true;
}

bool SearchCategory(const DataBaseImage* img, uint32_t first, uint32_t count, uint32_t item,
                    uint32_t* pOffset) {
    const uint16_t* order = img->optionItemOrder;
    if (order == nullptr || first > img->optionItemCount || count > img->optionItemCount - first)
        return false;
    const uint16_t* runOrder = order + first;
    const uint16_t* ids = img->optionItemIds + first;
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (runOrder[mid] >= count) return false;
        if (ids[runOrder[mid]] < item)
            lo = mid + 1;
        else
            hi = mid;
    }
    *pOffset = count;
    if (lo < count) {
        if (runOrder[lo] >= count) return false;
        if (ids[runOrder[lo]] == item) *pOffset = runOrder[lo];
    }
    return true;
}

bool FindListIndex(const DataBaseImage* img, uint32_t first, uint32_t members,
                   const uint16_t** pEntries, uint32_t* pLength) {
    const uint32_t* starts = img->listIndexStarts;
    const uint32_t n = img->listIndexCount;
    if (members < LIST_INDEX_MIN_MEMBERS || starts == nullptr || img->listIndexFirsts == nullptr ||
        img->listIndexLengths == nullptr || img->listIndexEntries == nullptr ||
        img->nodes == nullptr)
        return false;
    if (first > img->nodeCount || members > img->nodeCount - first) return false;
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (starts[mid] < first)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == n || starts[lo] != first) return false;
    const uint32_t length = img->listIndexLengths[lo];
    const uint32_t at = img->listIndexFirsts[lo];
    if (length > members || at > img->listIndexEntryCount || length > img->listIndexEntryCount - at)
        return false;
    *pEntries = img->listIndexEntries + at;
    *pLength = length;
    return true;
}

/* The block lies inside the node table (FindListIndex); an entry whose
** offset falls outside the block ends the search with no match. */
uint32_t LowerBoundGuard(const DataBaseImage* img, uint32_t first, uint32_t members,
                         const uint16_t* entries, uint32_t length, uint32_t value) {
    const Node* block = img->nodes + first;
    uint32_t lo = 0, hi = length;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (entries[mid] >= members) return length;
        if (NodeTag(block[entries[mid]]) < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t LowerBoundCase(const DataBaseImage* img, uint32_t first, uint32_t members,
                        const uint16_t* entries, uint32_t length, uint32_t value) {
    const Node* block = img->nodes + first;
    uint32_t lo = 0, hi = length;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (entries[mid] >= members) return length;
        if (block[entries[mid]].info < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace zel
