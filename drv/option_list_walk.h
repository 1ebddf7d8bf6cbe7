/*
** option_list_walk.h - the option-list keys, written once over a tracer:
** arrays of 20-byte OptionRecords built in place in the caller's buffer.
**
** The items are read (or copied from a category) packed into the first n
** words of the buffer, then spread downwards into the dwItem of each record;
** every later step fills its words record by record from what the earlier
** ones wrote.  Words that a key's row does not fill keep the caller's bytes.
** Records are read and written as unaligned little-endian words, so the buffer
** needs no alignment.
**
** Invariants:
**   - the caller's size word is written only when the buffer is missing or
**     short (DBR_MORE_DATA with 20n); on success it keeps what it held, and
**     every inner read reports its size into a word of our own;
**   - nothing is ever written beyond the first 20n bytes of the buffer;
**   - at most one transient block is live at a time (the derived record of
**     the per-item step, or the reference list of the membership step), and
**     each step releases its block on every path out of it;
**   - an inner result other than DBR_OK ends the call and is returned as it
**     came, except where a row says otherwise (a missing default entry) and
**     where a per-item value or default entry does not fit its words: that
**     is DBR_FAILED, never DBR_MORE_DATA, which would promise the caller a
**     size that cannot help;
**   - the work is linear in the items: categories and keys are searched
**     through the image's indexes when it has them, and each per-item key is
**     looked up in the directory once per call (a root that is an indexed
**     guarded list is searched at once for every item);
**   - the hooks (engine/trace_hooks.def) only observe, and the shortcuts
**     report themselves: an item's category value found at its own
**     position (ItemAtPosition) or through the index (CategorySearch), a
**     per-item leaf of one number read at once (ItemNumber).
*/
#ifndef ZELDB_DRV_OPTION_LIST_WALK_H
#define ZELDB_DRV_OPTION_LIST_WALK_H

#include "drv/drv.h"
#include "engine/image.h"
#include "platform/platform.h"

namespace zel {

/* The steps of an option list, in the order they run; a row skips those it
** does not need. */
enum OptionListStep {
    OPTION_STEP_ITEMS,
    OPTION_STEP_CATEGORY_VALUES,
    OPTION_STEP_PER_ITEM_KEYS,
    OPTION_STEP_MEMBERSHIP,
    OPTION_STEP_DEFAULT_MARKS
};

namespace option_list {

enum {
    RECORD_WORDS = OPTION_RECORD_WORDS,
    WORD_ITEM = OPTION_WORD_ITEM,
    WORD_INFO1 = OPTION_WORD_INFO1,
    WORD_INFO3 = OPTION_WORD_INFO3,
    WORD_DEFAULT = OPTION_WORD_DEFAULT
};

inline uint32_t GetWord(const uint8_t* words, uint32_t w) { return ReadLE32(words + 4 * w); }
inline void PutWord(uint8_t* words, uint32_t w, uint32_t v) { WriteLE32(words + 4 * w, v); }
inline uint32_t RecordWord(uint32_t record, uint32_t field) {
    return RECORD_WORDS * record + field;
}

/* A list leaf delivers one 32-bit word per element only for the numeric
** kinds; any other kind cannot be a list of items. */
inline bool IsNumericLeaf(const LeafNode& leaf) {
    const uint32_t kind = NodeKindOf(leaf);
    return kind >= NODE_INT32 && kind <= NODE_UINT16;
}

/* The category's entry in the OptionListTable (FindOptionCategory),
** reported. */
template <class Trace>
int32_t FindCategory(const DataBaseImage* img, uint16_t category, uint32_t* pEntry, Trace& trace) {
    if (FindOptionCategory(img, category, pEntry)) {
        trace.Category(category, DBR_OK, img->optionItemCounts[*pEntry]);
        return DBR_OK;
    }
    trace.Category(category, DBR_NOT_FOUND, 0);
    return DBR_NOT_FOUND;
}

/* The items from the key's own leaf, packed into the first n words. */
template <class Trace>
int32_t ReadLeafItems(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                      DWORD cbBuf, uint8_t* buf, DWORD* pcbNeeded, uint32_t* pCount, Trace& trace) {
    LeafNode leaf;
    int32_t rc = ResolveKey(img, dwKey, pQuery, &leaf, trace);
    if (rc != DBR_OK) return rc;
    if (!IsNumericLeaf(leaf)) return DBR_FAILED;
    const uint32_t n = NodeCount(leaf);
    if (buf == nullptr || cbBuf < OPTION_RECORD_SIZE * n) {
        *pcbNeeded = OPTION_RECORD_SIZE * n;
        return DBR_MORE_DATA;
    }
    DWORD got = 0;
    rc = ReadLeafValue(img, pQuery, OPTION_RECORD_SIZE * n, buf, &got, &leaf);
    if (rc != DBR_OK) return rc;
    *pCount = n;
    return DBR_OK;
}

/* The items of a category of the OptionListTable, packed likewise. */
template <class Trace>
int32_t ReadCategoryItems(const DataBaseImage* img, uint16_t category, DWORD cbBuf, uint8_t* buf,
                          DWORD* pcbNeeded, uint32_t* pCount, uint32_t* pEntry, Trace& trace) {
    uint32_t entry = 0;
    const int32_t rc = FindCategory(img, category, &entry, trace);
    if (rc != DBR_OK) return rc;
    *pEntry = entry;
    const uint32_t n = img->optionItemCounts[entry];
    if (buf == nullptr || cbBuf < OPTION_RECORD_SIZE * n) {
        *pcbNeeded = OPTION_RECORD_SIZE * n;
        return DBR_MORE_DATA;
    }
    for (uint32_t k = 0; k < n; k++) {
        uint32_t pos = 0;
        if (!OptionItemPosition(img, img->optionFirstItems[entry], k, &pos)) return DBR_FAILED;
        PutWord(buf, k, img->optionItemIds[pos]);
    }
    *pCount = n;
    return DBR_OK;
}

/* No category entry found yet. */
enum : uint32_t { NO_ENTRY = 0xFFFFFFFFu };

/* The items, packed into the first n words of the buffer, after the
** size test.  *pCount receives n, *pEntry the entry of the list's category
** (NO_ENTRY for items from a leaf). */
template <class Trace>
int32_t ReadItems(const DataBaseImage* img, const OptionListRow& row, DWORD dwKey,
                  const DataBaseQuery* pQuery, DWORD cbBuf, uint8_t* buf, DWORD* pcbNeeded,
                  uint32_t* pCount, uint32_t* pEntry, Trace& trace) {
    *pEntry = NO_ENTRY;
    const int32_t rc = row.listCategory == 0
                           ? ReadLeafItems(img, dwKey, pQuery, cbBuf, buf, pcbNeeded, pCount, trace)
                           : ReadCategoryItems(img, row.listCategory, cbBuf, buf, pcbNeeded, pCount,
                                               pEntry, trace);
    if (rc == DBR_OK) trace.Items(buf, *pCount);
    return rc;
}

/* The spread: word i moves to word 5i, from the last item down, so that every
** item is moved before anything lands on its word; the vacated words of the
** first n become 0. */
inline void SpreadItems(uint8_t* buf, uint32_t n) {
    for (uint32_t i = n; i-- > 1;) {
        PutWord(buf, RecordWord(i, WORD_ITEM), GetWord(buf, i));
        PutWord(buf, i, 0);
    }
}

/* The offset of the first item of that id in a category's run, or false:
** through the category's index when the image has one (the first item of
** that id, as the scan finds it), else by a scan. */
template <class Trace>
bool FindItemInCategory(const DataBaseImage* img, uint32_t first, uint32_t itemCount, uint32_t item,
                        uint32_t* pOffset, int32_t* pRc, Trace& trace) {
    uint32_t offset = 0;
    if (SearchCategory(img, first, itemCount, item, &offset)) {
        trace.CategorySearch(item, offset);
        *pRc = offset == itemCount ? DBR_NOT_FOUND : DBR_OK;
        *pOffset = offset;
        return *pRc == DBR_OK;
    }
    for (uint32_t k = 0; k < itemCount; k++) {
        uint32_t pos = 0;
        if (!OptionItemPosition(img, first, k, &pos)) {
            *pRc = DBR_FAILED;
            return false;
        }
        if (img->optionItemIds[pos] == item) {
            *pOffset = k;
            *pRc = DBR_OK;
            return true;
        }
    }
    *pRc = DBR_NOT_FOUND;
    return false;
}

/* Whether a category's ids are distinct, all inside the OptionItemTable:
** then an id met at a record's own position is the only one of its value,
** the one a search finds first.  Told by the category's index (equal ids
** lie side by side in it) or, without one, by ids that rise strictly. */
inline bool IdsDistinct(const DataBaseImage* img, uint32_t first, uint32_t itemCount) {
    if (first > img->optionItemCount || itemCount > img->optionItemCount - first) return false;
    const uint16_t* ids = img->optionItemIds + first;
    if (img->optionItemOrder != nullptr) {
        const uint16_t* order = img->optionItemOrder + first;
        for (uint32_t k = 0; k < itemCount; k++)
            if (order[k] >= itemCount || (k > 0 && ids[order[k]] == ids[order[k - 1]]))
                return false;
        return true;
    }
    for (uint32_t k = 1; k < itemCount; k++)
        if (ids[k] <= ids[k - 1]) return false;
    return true;
}

/* Category values: dwInfo1 = the itemValue of each record's item in the
** category.  knownEntry is the category's entry when the items came from
** it (the table does not change: looked up again, it is the same entry). */
template <class Trace>
int32_t FillCategoryValues(const DataBaseImage* img, uint16_t category, uint32_t knownEntry,
                           uint8_t* buf, uint32_t n, Trace& trace) {
    uint32_t entry = knownEntry;
    int32_t rc = DBR_OK;
    if (entry == NO_ENTRY)
        rc = FindCategory(img, category, &entry, trace);
    else
        trace.Category(category, DBR_OK, img->optionItemCounts[entry]);
    if (rc != DBR_OK) return rc;
    const uint32_t itemCount = img->optionItemCounts[entry];
    const uint32_t first = img->optionFirstItems[entry];
    if (n > itemCount) return DBR_FAILED;
    const bool distinct = IdsDistinct(img, first, itemCount);
    for (uint32_t r = 0; r < n; r++) {
        const uint32_t item = GetWord(buf, RecordWord(r, WORD_ITEM));
        uint32_t offset = r;
        bool found = distinct && img->optionItemIds[first + r] == item;
        if (found) {
            rc = DBR_OK;
            trace.ItemAtPosition(item, r);
        } else {
            found = FindItemInCategory(img, first, itemCount, item, &offset, &rc, trace);
        }
        const uint32_t value = found ? img->optionItemValues[first + offset] : 0;
        trace.CategoryValue(item, rc, value);
        if (!found) return rc;
        PutWord(buf, RecordWord(r, WORD_INFO1), value);
    }
    return DBR_OK;
}

/* A per-item key's root: the node of its first directory entry. */
template <class Trace>
int32_t FindItemKeyRoot(const DataBaseImage* img, uint16_t key, uint32_t* pNumber, Node* pRoot,
                        Trace& trace) {
    const int32_t rc = FindDirectoryEntry(img, key, pNumber);
    trace.Directory(key, rc, *pNumber);
    if (rc != DBR_OK) return rc;
    return RootNodeAt(img, *pNumber, pRoot, trace) ? DBR_OK : DBR_FAILED;
}

/* A numeric leaf of one element read into its word as ReadLeafValue reads
** it (LeafNumber); false for any other leaf, which ReadLeafValue reads. */
inline bool ReadOneNumber(const DataBaseImage* img, const LeafNode& leaf, uint8_t* word,
                          int32_t* pRc) {
    if (NodeCount(leaf) != 1 || !IsNumericLeaf(leaf)) return false;
    uint32_t value;
    const bool inPool = LeafNumber(img, leaf, &value);
    *pRc = inPool ? DBR_OK : DBR_FAILED;
    if (inPool) PutWord(word, 0, value);
    return true;
}

/* A per-item key's root, looked up once per call: its node number, the node,
** and the root's guard index when the root is a guarded list searched by
** value (each item then costs one guard search). */
struct ItemKeyRoot {
    uint32_t number;
    Node node;
    bool indexed;
    GuardIndex index;
};

/* The value of a per-item key's leaf read into its word: one number at
** once, any other leaf by ReadLeafValue. */
template <class Trace>
int32_t ReadItemWord(const DataBaseImage* img, const DataBaseQuery* derived, const LeafNode& leaf,
                     uint8_t* word, Trace& trace) {
    int32_t rc;
    if (ReadOneNumber(img, leaf, word, &rc)) {
        if (rc == DBR_OK) trace.ItemNumber(GetWord(word, 0));
        return rc;
    }
    DWORD got = 0;
    return ReadLeafValue(img, derived, OPTION_ITEM_VALUE_SIZE, word, &got, &leaf);
}

/* One per-item key of one record: its root (looked up for the first record
** only; the directory does not change between records) evaluated under the
** derived record and read into its word.  A value longer than its 4-byte
** word is DBR_FAILED: no size the caller could offer would make room. */
template <class Trace>
int32_t ReadItemKey(const DataBaseImage* img, uint16_t key, const DataBaseQuery* derived,
                    uint32_t r, uint32_t item, ItemKeyRoot* root, uint8_t* word, Trace& trace) {
    trace.ItemKey(item, key, derived);
    int32_t rc = DBR_OK;
    if (r == 0) {
        rc = FindItemKeyRoot(img, key, &root->number, &root->node, trace);
        root->indexed = rc == DBR_OK && NodeKindOf(root->node) == NODE_GUARDED_LIST &&
                        FindGuardIndex(img, root->node, &root->index);
    }
    LeafNode leaf;
    if (rc == DBR_OK) {
        rc = root->indexed
                 ? EvaluateIndexedRoot(img, key, derived, root->number, root->node, root->index,
                                       &leaf, trace)
                 : EvaluateRootNode(img, key, derived, root->number, root->node, &leaf, trace);
    }
    if (rc != DBR_OK) {
        trace.ItemValue(rc, DBR_OK, 0);
        return rc;
    }
    rc = ReadItemWord(img, derived, leaf, word, trace);
    trace.ItemValue(DBR_OK, rc, rc == DBR_OK ? GetWord(word, 0) : 0);
    if (rc == DBR_MORE_DATA) return DBR_FAILED;
    return rc;
}

/* Per-item keys, for every record under one derived record: its varied
** parameter is set to the record's item, then each per-item key is read
** into its word. */
template <class Trace>
int32_t ReadPerItemKeys(const DataBaseImage* img, const OptionListRow& row, DataBaseQuery* derived,
                        uint8_t* buf, uint32_t n, Trace& trace) {
    /* The integer array lies in the derived record's own block. */
    int32_t* varied = const_cast<int32_t*>(derived->pIntParams) + row.variedParam;
    /* The words the row fills, in order, found once. */
    uint32_t words[3];
    uint32_t m = 0;
    for (uint32_t w = 0; w < 3; w++)
        if (row.itemKeys[w] != 0) words[m++] = w;
    ItemKeyRoot roots[3] = {};
    for (uint32_t r = 0; r < n; r++) {
        const uint32_t item = GetWord(buf, RecordWord(r, WORD_ITEM));
        *varied = static_cast<int32_t>(item);
        for (uint32_t k = 0; k < m; k++) {
            const uint32_t w = words[k];
            const int32_t rc = ReadItemKey(img, row.itemKeys[w], derived, r, item, &roots[w],
                                           buf + 4 * RecordWord(r, WORD_INFO1 + w), trace);
            if (rc != DBR_OK) return rc;
        }
    }
    return DBR_OK;
}

template <class Trace>
int32_t FillPerItemKeys(const DataBaseImage* img, const OptionListRow& row,
                        const DataBaseQuery* pQuery, uint8_t* buf, uint32_t n, Trace& trace) {
    int32_t present = 0;
    if (!GetIntParam(pQuery, row.variedParam, &present)) return DBR_NO_PARAM;
    DataBaseQuery* derived = AllocDerivedQuery(DQS_OPTION_ITEM, pQuery);
    if (derived == nullptr) return DBR_FAILED;
    const int32_t rc = ReadPerItemKeys(img, row, derived, buf, n, trace);
    FreeDerivedQuery(derived);
    return rc;
}

/* Membership, over a reference list read into scratch: dwInfo3 is 0 for a record
** that matches the next unmatched element, 1 for any other.  The reference
** list must appear among the records in order and not run out early. */
template <class Trace>
int32_t WalkMembership(const uint8_t* ref, uint32_t m, uint8_t* buf, uint32_t n, Trace& trace) {
    uint32_t j = 0;
    for (uint32_t r = 0; r < n; r++) {
        const uint32_t item = GetWord(buf, RecordWord(r, WORD_ITEM));
        if (j == m) {
            trace.Membership(item, DBR_FAILED, 0);
            return DBR_FAILED;
        }
        const uint32_t mark = item == GetWord(ref, j) ? 0 : 1;
        if (mark == 0) j++;
        PutWord(buf, RecordWord(r, WORD_INFO3), mark);
        trace.Membership(item, DBR_OK, mark);
    }
    return DBR_OK;
}

template <class Trace>
int32_t FillMembership(const DataBaseImage* img, uint16_t referenceKey, const DataBaseQuery* pQuery,
                       uint8_t* buf, uint32_t n, Trace& trace) {
    LeafNode leaf;
    int32_t rc = ResolveKey(img, referenceKey, pQuery, &leaf, trace);
    if (rc != DBR_OK) return rc;
    if (!IsNumericLeaf(leaf)) return DBR_FAILED;
    const uint32_t m = NodeCount(leaf);
    /* An empty list still takes a (one-word) block: a zero-byte request is
    ** not a reliable success on every platform. */
    uint8_t* ref = static_cast<uint8_t*>(PlatformAlloc(m != 0 ? 4 * m : 4));
    if (ref == nullptr) return DBR_FAILED;
    DWORD got = 0;
    rc = ReadLeafValue(img, pQuery, 4 * m, ref, &got, &leaf);
    if (rc == DBR_OK && got != 4 * m) rc = DBR_FAILED;
    trace.ReferenceList(rc, ref, rc == DBR_OK ? m : 0);
    if (rc == DBR_OK) rc = WalkMembership(ref, m, buf, n, trace);
    PlatformFree(ref);
    return rc;
}

/* Default marks: the default entry is (item, mark); every record gets the mark if
** its item is the default item, else 0.  An entry longer than its 8 bytes is
** DBR_FAILED, like a shorter one. */
template <class Trace>
int32_t FillDefaultMarks(const DataBaseImage* img, const OptionListRow& row,
                         const DataBaseQuery* pQuery, uint8_t* buf, uint32_t n, Trace& trace) {
    LeafNode leaf;
    int32_t rc = ResolveKey(img, row.defaultKey, pQuery, &leaf, trace);
    if (rc == DBR_NOT_FOUND) {
        trace.DefaultEntry(rc, 0, 0);
        return row.defaultOptional ? DBR_OK : DBR_NOT_FOUND;
    }
    uint8_t entry[OPTION_DEFAULT_ENTRY_SIZE];
    DWORD got = 0;
    if (rc == DBR_OK) {
        rc = ReadLeafValue(img, pQuery, sizeof entry, entry, &got, &leaf);
        if (rc == DBR_MORE_DATA || (rc == DBR_OK && got != sizeof entry)) rc = DBR_FAILED;
    }
    const uint32_t item = rc == DBR_OK ? GetWord(entry, 0) : 0;
    const uint32_t mark = rc == DBR_OK ? GetWord(entry, 1) : 0;
    trace.DefaultEntry(rc, item, mark);
    if (rc != DBR_OK) return rc;
    for (uint32_t r = 0; r < n; r++)
        PutWord(buf, RecordWord(r, WORD_DEFAULT),
                GetWord(buf, RecordWord(r, WORD_ITEM)) == item ? mark : 0);
    return DBR_OK;
}

/* The steps after the items, each as its row asks; listEntry is the entry
** of the category the items came from, or NO_ENTRY. */
template <class Trace>
int32_t FillRecords(const DataBaseImage* img, const OptionListRow& row, const DataBaseQuery* pQuery,
                    uint32_t listEntry, uint8_t* buf, uint32_t n, Trace& trace) {
    int32_t rc;
    if (row.category != 0) {
        trace.OptionStep(OPTION_STEP_CATEGORY_VALUES);
        rc = FillCategoryValues(img, row.category,
                                row.category == row.listCategory ? listEntry : NO_ENTRY, buf, n,
                                trace);
        if (rc != DBR_OK) return rc;
    }
    if (row.variedParam != OPTION_LIST_NO_PARAM) {
        trace.OptionStep(OPTION_STEP_PER_ITEM_KEYS);
        rc = FillPerItemKeys(img, row, pQuery, buf, n, trace);
        if (rc != DBR_OK) return rc;
    }
    if (row.referenceKey != 0) {
        trace.OptionStep(OPTION_STEP_MEMBERSHIP);
        rc = FillMembership(img, row.referenceKey, pQuery, buf, n, trace);
        if (rc != DBR_OK) return rc;
    }
    if (row.defaultKey != 0) {
        trace.OptionStep(OPTION_STEP_DEFAULT_MARKS);
        return FillDefaultMarks(img, row, pQuery, buf, n, trace);
    }
    return DBR_OK;
}

} // namespace option_list

/* The option-list handler (the library's BuildOptionList is this step with
** NoTrace, drv/steps.cpp). */
template <class Trace>
int32_t BuildOptionList(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                        DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, Trace& trace) {
    const OptionListRow* row = FindOptionListRow(static_cast<uint16_t>(dwKey));
    if (row == nullptr) return DBR_NOT_FOUND;
    uint8_t* buf = static_cast<uint8_t*>(pBuf);

    uint32_t n = 0, entry = option_list::NO_ENTRY;
    trace.OptionStep(OPTION_STEP_ITEMS);
    const int32_t rc =
        option_list::ReadItems(img, *row, dwKey, pQuery, cbBuf, buf, pcbNeeded, &n, &entry, trace);
    if (rc != DBR_OK) return rc;
    option_list::SpreadItems(buf, n);
    return option_list::FillRecords(img, *row, pQuery, entry, buf, n, trace);
}

} // namespace zel

#endif /* ZELDB_DRV_OPTION_LIST_WALK_H */
