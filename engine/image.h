/*
** image.h - the database image and the engine that reads it.
**
** A DataBaseImage is a record of references to constant tables and their
** element counts.  Any reference may be null; every read is bounded by the
** count of its table and a read beyond it answers DBR_FAILED.  The engine
** never writes to an image, never allocates to read one, and keeps no state
** between calls: every function here is reentrant.
**
** A Node is two 32-bit words.  Its fields are read only through the
** accessors below:
**
**   ref:  kind (bits 31-24) | index (bits 23-0)
**   info: tag  (bits 31-16) | count (bits 15-0)
**
** For case, string-case, mask and range-case nodes the whole info word is
** one 32-bit value.
*/
#ifndef ZELDB_ENGINE_IMAGE_H
#define ZELDB_ENGINE_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include "engine/records.h"
#include "zeldb/zeldb.h"

namespace zel {

struct Node {
    uint32_t ref;
    uint32_t info;
};

/* A leaf selected by ResolveKey or EvaluateNode: a copy of its two words. */
typedef Node LeafNode;

enum NodeKind : uint32_t {
    NODE_BYTES = 1,
    NODE_INT32 = 2,
    NODE_INT8 = 3,
    NODE_INT16 = 4,
    NODE_UINT8 = 5,
    NODE_UINT16 = 6,
    NODE_TEXT = 7,
    NODE_SEQUENCE = 8,
    NODE_GUARDED_LIST = 9,
    NODE_GUARD = 10,
    NODE_SWITCH = 11,
    NODE_STRING_SWITCH = 12,
    NODE_PRINTER_DATA_SWITCH = 13,
    NODE_LOCALE_SWITCH = 14,
    NODE_CASE = 15,
    NODE_STRING_CASE = 16,
    NODE_DEFAULT = 17,
    NODE_COMPUTED = 18,
    NODE_MASK_SWITCH = 19,
    NODE_MASK = 20,
    NODE_RANGE_CASE = 21,
    NODE_KIND_LAST = 21
};

inline uint32_t NodeKindOf(Node n) { return n.ref >> 24; }
inline uint32_t NodeIndex(Node n) { return n.ref & 0xFFFFFFu; }
inline uint32_t NodeTag(Node n) { return n.info >> 16; }
inline uint32_t NodeCount(Node n) { return n.info & 0xFFFFu; }
inline Node MakeNode(uint32_t kind, uint32_t index, uint32_t tag, uint32_t count) {
    return Node{(kind << 24) | (index & 0xFFFFFFu), (tag << 16) | (count & 0xFFFFu)};
}
inline Node MakeNodeWide(uint32_t kind, uint32_t index, uint32_t info) {
    return Node{(kind << 24) | (index & 0xFFFFFFu), info};
}

/* Record sizes of the fixed-layout Drv extra tables. */
enum {
    PARAMETER_SET_SELECTOR_FIELDS = 9, /* 16-bit fields of a selector row */
    PARAMETER_SET_SELECTOR_KEYS = 5,   /* the first five are matched against parameters */
    PARAMETER_SET_SELECTOR_SIZE = 18,
    PARAMETER_SET_PART_A_SIZE = 48,
    PARAMETER_SET_PART_B_SIZE = 40,
    PARAMETER_SET_PART_C_SIZE = 36,
    PARAMETER_SET_PART_D_SIZE = 48,
    PARAMETER_SET_RECORD_SIZE = 192
};

/* Selector row r of the parameter-set table (PARAMETER_SET_SELECTOR_SIZE
** bytes, r below the row count) and its 16-bit field f: the first five are
** signed and matched against the selector parameters, the last four are
** unsigned record numbers of parts A to D. */
inline uint16_t SelectorField(const uint8_t* row, uint32_t f) { return ReadLE16(row + 2 * f); }
inline int32_t SelectorKeyField(const uint8_t* row, uint32_t f) {
    return static_cast<int16_t>(SelectorField(row, f));
}

struct DataBaseImage {
    const Node* nodes;
    uint32_t nodeCount;

    const uint16_t* directoryKeys;
    uint32_t directoryCount;
    const uint32_t* directoryNodes; /* directoryCount entries */

    /* CompositeTable: three parallel arrays, then the CompositePartList. */
    const uint16_t* compositeKeys;
    const uint16_t* compositePartCounts;
    const uint32_t* compositeFirstParts;
    uint32_t compositeCount;
    const uint32_t* compositeParts;
    uint32_t compositePartCount;

    /* OptionListTable (three parallel arrays) and OptionItemTable (two). */
    const uint16_t* optionCategories;
    const uint16_t* optionItemCounts;
    const uint32_t* optionFirstItems;
    uint32_t optionListCount;
    const uint16_t* optionItemIds;
    const uint32_t* optionItemValues;
    uint32_t optionItemCount;

    /* Value pools. */
    const int32_t* int32Pool;
    uint32_t int32Count;
    const uint16_t* int16Pool;
    uint32_t int16Count;
    const uint8_t* bytePool;
    uint32_t byteCount;
    const char* stringPool;
    uint32_t stringCount;

    /* Parameter-set tables: records back to back, counts in records. */
    const uint8_t* parameterSetSelectors; /* 18-byte rows */
    uint32_t parameterSetSelectorCount;
    const uint8_t* parameterSetPartA; /* 48-byte records */
    uint32_t parameterSetPartACount;
    const uint8_t* parameterSetPartB; /* 40-byte records */
    uint32_t parameterSetPartBCount;
    const uint8_t* parameterSetPartC; /* 36-byte records */
    uint32_t parameterSetPartCCount;
    const uint8_t* parameterSetPartD; /* 48-byte records */
    uint32_t parameterSetPartDCount;

    /* Search indexes.  Each is optional: a null reference means the table is
    ** scanned in order, as an image without indexes always is.  An index
    ** lists positions sorted by the value searched and, among equal values,
    ** by position, so the first of several equal entries comes first and a
    ** search finds exactly what the scan would.  The engine bounds every
    ** position it reads from an index; an index that disagrees with its
    ** table (which the checker rejects) can give another answer, never a
    ** read outside the image.  Whoever changes a table of an image that has
    ** indexes sets them to null (or rebuilds them).  The search helpers live
    ** in search.cpp. */
    const uint32_t* directoryOrder;    /* directoryCount directory positions, by key */
    const uint32_t* parameterSetOrder; /* parameterSetSelectorCount rows, by the five
                                       ** selector fields (signed) */
    const uint16_t* optionItemOrder;   /* optionItemCount entries, parallel to the
                                       ** OptionItemTable: the run of each category
                                       ** holds its offsets within the run, by itemId */
    /* Blocks of guards or of cases searched by value.  List l covers the block
    ** of listIndexLengths[l] members from node listIndexStarts[l] (ascending,
    ** one list per start); its entries, listIndexEntries from
    ** listIndexFirsts[l], are the members' offsets in the block, by value (a
    ** guard's tag, a case's 32-bit value).  A case block may end in one
    ** NODE_DEFAULT, which is not among the entries. */
    const uint32_t* listIndexStarts;
    const uint32_t* listIndexFirsts;
    const uint16_t* listIndexLengths;
    uint32_t listIndexCount;
    const uint16_t* listIndexEntries;
    uint32_t listIndexEntryCount;
};

/* Row r of the parameter-set selectors; r must be below the row count. */
inline const uint8_t* SelectorRow(const DataBaseImage* img, uint32_t r) {
    return img->parameterSetSelectors + PARAMETER_SET_SELECTOR_SIZE * r;
}

/* Lookup and reading (lookup.cpp). */
int32_t ResolveKey(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                   LeafNode* pLeaf);
int32_t ReadLeafValue(const DataBaseImage* img, const DataBaseQuery* pQuery, DWORD cbBuf,
                      void* pBuf, DWORD* pcbNeeded, const LeafNode* pLeaf);
/* ReadLeafValue in two steps, for callers that size several leaves before
** they read them: LeafValueSize is its sizing step (DBR_OK with *pNeed, or
** the failure ReadLeafValue would return before any size); WriteLeafValue
** is the rest, given that size: DBR_MORE_DATA with need stored when the
** buffer is missing or short, else the value written and need stored. */
int32_t LeafValueSize(const DataBaseQuery* pQuery, const LeafNode* pLeaf, DWORD* pNeed);
int32_t WriteLeafValue(const DataBaseImage* img, const DataBaseQuery* pQuery, DWORD cbBuf,
                       void* pBuf, DWORD need, DWORD* pcbNeeded, const LeafNode* pLeaf);

/* Directory scan shared by ResolveKey and the printer-data selector: stores
** the root node number of the first entry equal to the key's low 16 bits.
** DBR_FAILED without a directory, DBR_NO_KEY when no entry matches. */
int32_t FindDirectoryEntry(const DataBaseImage* img, DWORD dwKey, uint32_t* pRoot);

/* Searches through the optional indexes (search.cpp).  Each answers false
** when the image has no usable index for the question; the caller then
** scans. */
/* The directory position of the first entry of key, or directoryCount when
** there is none. */
bool SearchDirectory(const DataBaseImage* img, uint16_t key, uint32_t* pPosition);
/* The first selector row whose five fields equal the values, or
** parameterSetSelectorCount when none does. */
bool SearchParameterSet(const DataBaseImage* img, const int32_t values[5], uint32_t* pRow);
/* The first offset k < count in the category run from first whose itemId
** equals item, or count when none does. */
bool SearchCategory(const DataBaseImage* img, uint32_t first, uint32_t count, uint32_t item,
                    uint32_t* pOffset);
/* Blocks of fewer members are scanned even when indexed: a scan of so few
** is as quick as a search.  The builder indexes no shorter block. */
enum { LIST_INDEX_MIN_MEMBERS = 8 };
/* The index of the block of members nodes from node first, all inside the
** node table: its entries and how many there are. */
bool FindListIndex(const DataBaseImage* img, uint32_t first, uint32_t members,
                   const uint16_t** pEntries, uint32_t* pLength);
/* In such a block, the first entry j whose member's value is at least
** value (a guard's tag, or a case's whole info word); length when there is
** none, or when an entry's offset is not below members. */
uint32_t LowerBoundGuard(const DataBaseImage* img, uint32_t first, uint32_t members,
                         const uint16_t* entries, uint32_t length, uint32_t value);
uint32_t LowerBoundCase(const DataBaseImage* img, uint32_t first, uint32_t members,
                        const uint16_t* entries, uint32_t length, uint32_t value);

/* Node evaluation (evaluate_node.cpp over evaluate_walk.h). */
int32_t EvaluateNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                     LeafNode* pLeaf);
int BytesEqual(const void* a, const void* b, uint16_t length);

/* Derived query records (derived.cpp). */
enum DerivedQueryShape : uint32_t { DQS_PRINTER_DATA_NAME = 0, DQS_OPTION_ITEM = 1 };
DataBaseQuery* AllocDerivedQuery(uint32_t shape, const DataBaseQuery* pSource);
void FreeDerivedQuery(DataBaseQuery* pDerived);

/* Printer-data and locale selectors (selectors.cpp). */
enum { LOCALE_SELECTOR_COUNTRY = 0x500F, KEY_PRINTER_DATA_NAMES = 0x0008 };
int32_t ReadPrinterDataSelector(const DataBaseImage* img, uint16_t valueName,
                                const DataBaseQuery* pQuery, uint32_t* pValue);
int32_t ReadPrinterDataDword(const DataBaseImage* img, HANDLE hPrinter, Node leaf,
                             uint32_t* pValue);
int32_t ReadLocaleSelector(uint16_t selector, uint32_t* pValue);

} // namespace zel

#endif /* ZELDB_ENGINE_IMAGE_H */
