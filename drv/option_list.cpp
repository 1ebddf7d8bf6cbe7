/*
** option_list.cpp - the option-list keys: arrays of 20-byte OptionRecords
** built in place in the caller's buffer.
**
** The items are read (or copied from a category) packed into the first n
** words of the buffer, then spread downwards into the dwItem of each record;
** every later step fills its words record by record from what the earlier
** ones wrote.  Words that a key's row does not fill keep the caller's bytes.
** Records are read and written byte by byte, little-endian, so the buffer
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
**     through the image's indexes when it has them, and each per-item key
**     is looked up in the directory once per call.
*/
#include "drv/drv.h"
#include "platform/platform.h"

namespace zel {

namespace {

enum {
    RECORD_WORDS = 5,
    RECORD_SIZE = 20,
    WORD_ITEM = 0,
    WORD_INFO1 = 1,
    WORD_INFO3 = 3,
    WORD_DEFAULT = 4
};

uint32_t GetWord(const uint8_t* words, uint32_t w) { return ReadLE32(words + 4 * w); }
void PutWord(uint8_t* words, uint32_t w, uint32_t v) { WriteLE32(words + 4 * w, v); }

uint32_t RecordWord(uint32_t record, uint32_t field) { return RECORD_WORDS * record + field; }

/* A list leaf delivers one 32-bit word per element only for the numeric
** kinds; any other kind cannot be a list of items. */
bool IsNumericLeaf(const LeafNode& leaf) {
    const uint32_t kind = NodeKindOf(leaf);
    return kind >= NODE_INT32 && kind <= NODE_UINT16;
}

bool OptionTablesPresent(const DataBaseImage* img) {
    return img->optionCategories != nullptr && img->optionItemCounts != nullptr &&
           img->optionFirstItems != nullptr && img->optionItemIds != nullptr &&
           img->optionItemValues != nullptr;
}

/* The category's entry in the OptionListTable: the first with its number. */
int32_t FindCategory(const DataBaseImage* img, uint16_t category, uint32_t* pEntry) {
    if (!OptionTablesPresent(img)) return DBR_NOT_FOUND;
    for (uint32_t e = 0; e < img->optionListCount; e++) {
        if (img->optionCategories[e] == category) {
            *pEntry = e;
            return DBR_OK;
        }
    }
    return DBR_NOT_FOUND;
}

/* Position k of a category starting at first, or false when it is not
** below the OptionItemTable's count (no wrap-around for a huge first). */
bool ItemPosition(const DataBaseImage* img, uint32_t first, uint32_t k, uint32_t* pPos) {
    if (first >= img->optionItemCount || k >= img->optionItemCount - first) return false;
    *pPos = first + k;
    return true;
}

/* The items, packed into the first n words of the buffer, after the
** size test.  *pCount receives n. */
int32_t ReadItems(const DataBaseImage* img, const OptionListRow& row, DWORD dwKey,
                  const DataBaseQuery* pQuery, DWORD cbBuf, uint8_t* buf, DWORD* pcbNeeded,
                  uint32_t* pCount) {
    if (row.listCategory == 0) {
        LeafNode leaf;
        int32_t rc = ResolveKey(img, dwKey, pQuery, &leaf);
        if (rc != DBR_OK) return rc;
        if (!IsNumericLeaf(leaf)) return DBR_FAILED;
        const uint32_t n = NodeCount(leaf);
        if (buf == nullptr || cbBuf < RECORD_SIZE * n) {
            *pcbNeeded = RECORD_SIZE * n;
            return DBR_MORE_DATA;
        }
        DWORD got = 0;
        rc = ReadLeafValue(img, pQuery, RECORD_SIZE * n, buf, &got, &leaf);
        if (rc != DBR_OK) return rc;
        *pCount = n;
        return DBR_OK;
    }

    uint32_t entry = 0;
    const int32_t rc = FindCategory(img, row.listCategory, &entry);
    if (rc != DBR_OK) return rc;
    const uint32_t n = img->optionItemCounts[entry];
    if (buf == nullptr || cbBuf < RECORD_SIZE * n) {
        *pcbNeeded = RECORD_SIZE * n;
        return DBR_MORE_DATA;
    }
    for (uint32_t k = 0; k < n; k++) {
        uint32_t pos = 0;
        if (!ItemPosition(img, img->optionFirstItems[entry], k, &pos)) return DBR_FAILED;
        PutWord(buf, k, img->optionItemIds[pos]);
    }
    *pCount = n;
    return DBR_OK;
}

/* The spread: word i moves to word 5i, from the last item down, so that every
** item is moved before anything lands on its word; the vacated words of the
** first n become 0. */
void SpreadItems(uint8_t* buf, uint32_t n) {
    for (uint32_t i = n; i-- > 1;) {
        PutWord(buf, RecordWord(i, WORD_ITEM), GetWord(buf, i));
        PutWord(buf, i, 0);
    }
}

/* Category values: dwInfo1 = the itemValue of each record's item in the category. */
int32_t FillCategoryValues(const DataBaseImage* img, uint16_t category, uint8_t* buf,
                           uint32_t n) {
    uint32_t entry = 0;
    const int32_t rc = FindCategory(img, category, &entry);
    if (rc != DBR_OK) return rc;
    const uint32_t itemCount = img->optionItemCounts[entry];
    const uint32_t first = img->optionFirstItems[entry];
    if (n > itemCount) return DBR_FAILED;
    for (uint32_t r = 0; r < n; r++) {
        const uint32_t item = GetWord(buf, RecordWord(r, WORD_ITEM));
        /* Through the category's index when the image has one: the first
        ** item of that id, as the scan below finds it. */
        uint32_t offset = 0;
        if (SearchCategory(img, first, itemCount, item, &offset)) {
            if (offset == itemCount) return DBR_NOT_FOUND;
            PutWord(buf, RecordWord(r, WORD_INFO1), img->optionItemValues[first + offset]);
            continue;
        }
        bool found = false;
        for (uint32_t k = 0; k < itemCount && !found; k++) {
            uint32_t pos = 0;
            if (!ItemPosition(img, first, k, &pos)) return DBR_FAILED;
            if (img->optionItemIds[pos] == item) {
                PutWord(buf, RecordWord(r, WORD_INFO1), img->optionItemValues[pos]);
                found = true;
            }
        }
        if (!found) return DBR_NOT_FOUND;
    }
    return DBR_OK;
}

/* Per-item keys, for every record under one derived record: its varied parameter
** is set to the record's item, then each per-item key is read into its word.
** A key's root is looked up once, for the first record (the directory does
** not change between records); each record then evaluates it.  A value
** longer than its 4-byte word is DBR_FAILED: no size the caller could offer
** would make room for it. */
int32_t ReadPerItemKeys(const DataBaseImage* img, const OptionListRow& row,
                        DataBaseQuery* derived, uint8_t* buf, uint32_t n) {
    /* The integer array lies in the derived record's own block. */
    int32_t* params = const_cast<int32_t*>(derived->pIntParams);
    Node roots[3] = {};
    for (uint32_t r = 0; r < n; r++) {
        params[row.variedParam] = static_cast<int32_t>(GetWord(buf, RecordWord(r, WORD_ITEM)));
        for (uint32_t w = 0; w < 3; w++) {
            if (row.itemKeys[w] == 0) continue;
            if (r == 0) {
                uint32_t root = 0;
                const int32_t rc = FindDirectoryEntry(img, row.itemKeys[w], &root);
                if (rc != DBR_OK) return rc;
                if (img->nodes == nullptr || root >= img->nodeCount) return DBR_FAILED;
                roots[w] = img->nodes[root];
            }
            LeafNode leaf;
            int32_t rc = EvaluateNode(img, row.itemKeys[w], derived, roots[w], &leaf);
            if (rc != DBR_OK) return rc;
            DWORD got = 0;
            rc = ReadLeafValue(img, derived, 4, buf + 4 * RecordWord(r, WORD_INFO1 + w), &got,
                               &leaf);
            if (rc == DBR_MORE_DATA) return DBR_FAILED;
            if (rc != DBR_OK) return rc;
        }
    }
    return DBR_OK;
}

int32_t FillPerItemKeys(const DataBaseImage* img, const OptionListRow& row,
                        const DataBaseQuery* pQuery, uint8_t* buf, uint32_t n) {
    int32_t dummy = 0;
    if (!GetIntParam(pQuery, row.variedParam, &dummy)) return DBR_NO_PARAM;
    DataBaseQuery* derived = AllocDerivedQuery(DQS_OPTION_ITEM, pQuery);
    if (derived == nullptr) return DBR_FAILED;
    const int32_t rc = ReadPerItemKeys(img, row, derived, buf, n);
    FreeDerivedQuery(derived);
    return rc;
}

/* Membership, over a reference list read into scratch: dwInfo3 is 0 for a record
** that matches the next unmatched element, 1 for any other.  The reference
** list must appear among the records in order and not run out early. */
int32_t WalkMembership(const uint8_t* ref, uint32_t m, uint8_t* buf, uint32_t n) {
    uint32_t j = 0;
    for (uint32_t r = 0; r < n; r++) {
        if (j == m) return DBR_FAILED;
        if (GetWord(buf, RecordWord(r, WORD_ITEM)) == GetWord(ref, j)) {
            PutWord(buf, RecordWord(r, WORD_INFO3), 0);
            j++;
        } else {
            PutWord(buf, RecordWord(r, WORD_INFO3), 1);
        }
    }
    return DBR_OK;
}

int32_t FillMembership(const DataBaseImage* img, uint16_t referenceKey,
                       const DataBaseQuery* pQuery, uint8_t* buf, uint32_t n) {
    LeafNode leaf;
    int32_t rc = ResolveKey(img, referenceKey, pQuery, &leaf);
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
    if (rc == DBR_OK) rc = WalkMembership(ref, m, buf, n);
    PlatformFree(ref);
    return rc;
}

/* Default marks: the default entry is (item, mark); every record gets the mark if
** its item is the default item, else 0.  An entry longer than its 8 bytes is
** DBR_FAILED, like a shorter one. */
int32_t FillDefaultMarks(const DataBaseImage* img, const OptionListRow& row,
                         const DataBaseQuery* pQuery, uint8_t* buf, uint32_t n) {
    LeafNode leaf;
    int32_t rc = ResolveKey(img, row.defaultKey, pQuery, &leaf);
    if (rc == DBR_NOT_FOUND) return row.defaultOptional ? DBR_OK : DBR_NOT_FOUND;
    if (rc != DBR_OK) return rc;
    uint8_t entry[8];
    DWORD got = 0;
    rc = ReadLeafValue(img, pQuery, sizeof entry, entry, &got, &leaf);
    if (rc == DBR_MORE_DATA) return DBR_FAILED;
    if (rc != DBR_OK) return rc;
    if (got != sizeof entry) return DBR_FAILED;
    const uint32_t item = GetWord(entry, 0);
    const uint32_t mark = GetWord(entry, 1);
    for (uint32_t r = 0; r < n; r++)
        PutWord(buf, RecordWord(r, WORD_DEFAULT),
                GetWord(buf, RecordWord(r, WORD_ITEM)) == item ? mark : 0);
    return DBR_OK;
}

} // namespace

int32_t BuildOptionList(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                        DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    const OptionListRow* row = FindOptionListRow(static_cast<uint16_t>(dwKey));
    if (row == nullptr) return DBR_NOT_FOUND;
    uint8_t* buf = static_cast<uint8_t*>(pBuf);

    uint32_t n = 0;
    int32_t rc = ReadItems(img, *row, dwKey, pQuery, cbBuf, buf, pcbNeeded, &n);
    if (rc != DBR_OK) return rc;
    SpreadItems(buf, n);
    if (row->category != 0) {
        rc = FillCategoryValues(img, row->category, buf, n);
        if (rc != DBR_OK) return rc;
    }
    if (row->variedParam != OPTION_LIST_NO_PARAM) {
        rc = FillPerItemKeys(img, *row, pQuery, buf, n);
        if (rc != DBR_OK) return rc;
    }
    if (row->referenceKey != 0) {
        rc = FillMembership(img, row->referenceKey, pQuery, buf, n);
        if (rc != DBR_OK) return rc;
    }
    if (row->defaultKey != 0) return FillDefaultMarks(img, *row, pQuery, buf, n);
    return DBR_OK;
}

} // namespace zel
