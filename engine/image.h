/*
** image.h - the database image and the engine that reads it.
**
** A DataBaseImage is a record of references to constant tables and their
** element counts, listed once in image_tables.def; the kinds of node are
** listed once in node_kinds.def.  Any reference may be null; every read is
** bounded by the count of its table and a read beyond it answers
** DBR_FAILED.  The engine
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

#include "platform/platform.h"
#include "zeldb/zeldb.h"

namespace zel {

struct Node {
    uint32_t ref;
    uint32_t info;
};

/* A leaf selected by ResolveKey or EvaluateNode: a copy of its two words. */
typedef Node LeafNode;

/* The kinds of node (node_kinds.def), numbered 1 to NODE_KIND_LAST. */
enum NodeKind : uint32_t {
#define NODE_KIND(enumerator, number, spelling, kindClass) enumerator = number,
#include "engine/node_kinds.def"
    NODE_KIND_LAST = 0
#define NODE_KIND(enumerator, number, spelling, kindClass) +1
#include "engine/node_kinds.def"
};

/* The kinds are numbered 1, 2, 3 ... in the order of the list, so that
** NODE_KIND_LAST, their number, is also the greatest. */
constexpr bool NodeKindsNumberedInOrder() {
    uint32_t expected = 0;
#define NODE_KIND(enumerator, number, spelling, kindClass) \
    if (enumerator != ++expected) return false;
#include "engine/node_kinds.def"
    return true;
}
static_assert(NodeKindsNumberedInOrder(), "node_kinds.def numbers the kinds 1, 2, 3 ... in order");

enum NodeKindClass : uint32_t {
    KIND_INVALID,
    KIND_LEAF,
    KIND_CONTAINER,
    KIND_SWITCH,
    KIND_CASE,
    KIND_MASK
};

/* The kinds list, expanded into cases; clang-format cannot lay out a case
** in a macro. */
// clang-format off
inline NodeKindClass NodeKindClassOf(uint32_t kind) {
    switch (kind) {
#define NODE_KIND(enumerator, number, spelling, kindClass) \
    case enumerator: return KIND_##kindClass;
#include "engine/node_kinds.def"
    default: return KIND_INVALID;
    }
}
/* The leaf kinds as one bit each, so that the walk tells a leaf with one
** test; every kind number is below 32. */
constexpr uint32_t kLeafKindBits = 0
#define NODE_KIND(enumerator, number, spelling, kindClass) \
    | (KIND_##kindClass == KIND_LEAF ? UINT32_C(1) << enumerator : 0)
#include "engine/node_kinds.def"
    ;
static_assert(NODE_KIND_LAST < 32, "a kind's bit fits in kLeafKindBits");
/* How many leaf kinds run from kind 1 on without a gap (the value kinds),
** so that the walk tells the common leaf with one compare. */
constexpr uint32_t LeafKindRun() {
    uint32_t n = 0;
    while (((kLeafKindBits >> (n + 1)) & 1) != 0) n++;
    return n;
}
inline bool IsLeafKind(uint32_t kind) {
    return kind - 1 < LeafKindRun() || (kind < 32 && ((kLeafKindBits >> kind) & 1) != 0);
}
inline bool IsContainerKind(uint32_t kind) { return NodeKindClassOf(kind) == KIND_CONTAINER; }
inline bool IsSwitchKind(uint32_t kind) { return NodeKindClassOf(kind) == KIND_SWITCH; }
inline bool IsCaseKind(uint32_t kind) { return NodeKindClassOf(kind) == KIND_CASE; }

/* The description language's name of a kind ("int16", "guarded list"),
** null for a number that is no kind. */
inline const char* NodeKindSpelling(uint32_t kind) {
    switch (kind) {
#define NODE_KIND(enumerator, number, spelling, kindClass) \
    case enumerator: return spelling;
#include "engine/node_kinds.def"
    default: return nullptr;
    }
}
// clang-format on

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

/* How a table of the image is counted (image_tables.def): by a count of
** its own, or by the count of the table it runs parallel to or indexes. */
enum ImageCountRole { SHARED_COUNT = 0, OWN_COUNT = 1 };

/* The tables and their counts, in the order of image_tables.def, which
** says what each holds. */
struct DataBaseImage {
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex) const type* field;
#define IMAGE_INDEX(field, type, count, role, perLine) const type* field;
#define IMAGE_COUNT(field, label, jsonGroup, jsonKey) uint32_t field;
#include "engine/image_tables.def"
};

/* Row r of the parameter-set selectors; r must be below the row count. */
inline const uint8_t* SelectorRow(const DataBaseImage* img, uint32_t r) {
    return img->parameterSetSelectors + PARAMETER_SET_SELECTOR_SIZE * r;
}

/* The block of nodes a node holds, by its class: a container's children;
** a switch's cases (a mask switch's follow its mask node, and it holds none
** when that node is not a mask inside the table); a case's target alone
** (string case, range case and default alike); nothing for a leaf, a mask
** or a number that is no kind.  The block is not bounded by the table. */
struct NodeBlock {
    uint32_t first;
    uint32_t count;
};
inline NodeBlock ChildBlock(const DataBaseImage* img, Node n) {
    switch (NodeKindClassOf(NodeKindOf(n))) {
    case KIND_CONTAINER: return NodeBlock{NodeIndex(n), NodeCount(n)};
    case KIND_CASE: return NodeBlock{NodeIndex(n), 1};
    case KIND_SWITCH:
        if (NodeKindOf(n) == NODE_MASK_SWITCH) {
            const uint32_t m = NodeIndex(n);
            if (img->nodes == nullptr || m >= img->nodeCount ||
                NodeKindOf(img->nodes[m]) != NODE_MASK)
                return NodeBlock{0, 0};
            return NodeBlock{NodeIndex(img->nodes[m]), NodeCount(n)};
        }
        return NodeBlock{NodeIndex(n), NodeCount(n)};
    default: return NodeBlock{0, 0};
    }
}

/* fn(number) for each node that evaluating the node enters, in order: a
** container's children, the target each case of a switch names, a case's
** target.  Only numbers inside the node table are passed. */
template <class Fn>
inline void ForEachChildNode(const DataBaseImage* img, Node n, Fn fn) {
    const NodeBlock b = ChildBlock(img, n);
    const bool viaCases = IsSwitchKind(NodeKindOf(n));
    for (uint32_t i = 0; i < b.count; i++) {
        if (img->nodes == nullptr || uint64_t(b.first) + i >= img->nodeCount) return;
        const uint32_t c = b.first + i;
        const uint32_t child = viaCases ? NodeIndex(img->nodes[c]) : c;
        if (child < img->nodeCount) fn(child);
    }
}

/* The first element of a numeric leaf (int8 to uint16, int32) widened to
** its 32-bit word as a read delivers it: signed kinds sign-extended,
** unsigned ones zero-extended.  False when the element lies outside its
** pool or the leaf is of another kind. */
inline bool LeafNumber(const DataBaseImage* img, Node leaf, uint32_t* pValue) {
    const uint32_t index = NodeIndex(leaf);
    switch (NodeKindOf(leaf)) {
    case NODE_INT8:
        if (img->bytePool == nullptr || index >= img->byteCount) return false;
        *pValue =
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(img->bytePool[index])));
        return true;
    case NODE_UINT8:
        if (img->bytePool == nullptr || index >= img->byteCount) return false;
        *pValue = img->bytePool[index];
        return true;
    case NODE_INT16:
        if (img->int16Pool == nullptr || index >= img->int16Count) return false;
        *pValue = static_cast<uint32_t>(
            static_cast<int32_t>(static_cast<int16_t>(img->int16Pool[index])));
        return true;
    case NODE_UINT16:
        if (img->int16Pool == nullptr || index >= img->int16Count) return false;
        *pValue = img->int16Pool[index];
        return true;
    case NODE_INT32:
        if (img->int32Pool == nullptr || index >= img->int32Count) return false;
        *pValue = static_cast<uint32_t>(img->int32Pool[index]);
        return true;
    default: return false;
    }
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
/* The walk, which meets a block once, searches it only from this many
** members on: below, finding the block's index costs more than the scan
** (an option list, which asks one block for every item, finds its index
** once and searches from LIST_INDEX_MIN_MEMBERS on). */
enum { WALK_SEARCH_MIN_MEMBERS = 24 };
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

/* Node evaluation: the steps of evaluate_walk.h with NoTrace (steps.cpp).
** EvaluateNode evaluates any node, in the table or not; EvaluateRoot node
** number `number` of the table; EvaluateRootNode that node, already read;
** WalkNodes a node that is not a leaf.  Each writes the leaf that answers
** dwKey into *pLeaf. */
int32_t EvaluateNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                     LeafNode* pLeaf);
int32_t WalkNodes(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                  LeafNode* pLeaf);
int32_t EvaluateRoot(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                     uint32_t number, LeafNode* pLeaf);
int32_t EvaluateRootNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                         uint32_t number, Node node, LeafNode* pLeaf);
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

/* The steps over a tracer: the tracer, the walk and the lookup.  This header
** is the engine's one door. */
#include "engine/evaluate_walk.h"

#endif /* ZELDB_ENGINE_IMAGE_H */
