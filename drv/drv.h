/*
** drv.h - the Drv family's dispatcher, its special handlers and their
** constants: the routes, the option-list rows, the key every composite part
** is evaluated for, the parameters a parameter-set row is chosen by, the
** room an option list gives the values it reads.  The library and the tools
** take these from here and nowhere else.
**
** Keys 0x100C to 0x101E (but 0x1015) go to a handler; every other key is
** looked up and read like a key of any other family.  No result is ever
** translated, and a special key never falls back to the directory.
**
** Each handler and the dispatcher are written once, over a tracer type, in
** the *_walk.h headers beside this one, which this header brings in: it is
** the folder's one door.  The functions declared here without a tracer are
** the library's instances, with NoTrace (steps.cpp); the lookups of the
** extra tables below serve the handlers and the tools alike.
*/
#ifndef ZELDB_DRV_DRV_H
#define ZELDB_DRV_DRV_H

#include <stdint.h>

#include "engine/image.h"
#include "engine/trace.h"

namespace zel {

/* One 20-byte record of an option list: five little-endian words, in the
** order of OptionRecordWord.  The handler writes them by word number; the
** public header's DataBaseOptionRecord is this layout. */
enum OptionRecordWord {
    OPTION_WORD_ITEM,
    OPTION_WORD_INFO1,
    OPTION_WORD_INFO2,
    OPTION_WORD_INFO3,
    OPTION_WORD_DEFAULT,
    OPTION_RECORD_WORDS
};
struct OptionRecord {
    uint32_t dwItem;
    uint32_t dwInfo1;
    uint32_t dwInfo2;
    uint32_t dwInfo3;
    uint32_t dwDefault;
};
static_assert(sizeof(OptionRecord) == 4 * OPTION_RECORD_WORDS &&
                  sizeof(DataBaseOptionRecord) == sizeof(OptionRecord),
              "an option record is five 32-bit words");

/* ---- routing: which handler answers a Drv key ---- */
enum DrvRoute {
    DRV_ROUTE_ORDINARY,
    DRV_ROUTE_OPTION_LIST,
    DRV_ROUTE_COMPOSITE,
    DRV_ROUTE_PARAMETER_SET
};
DrvRoute DrvRouteOf(uint16_t key);

enum {
    OPTION_LIST_NO_PARAM = 0xFFFF,                /* a row that varies no parameter */
    OPTION_LIST_REFERENCE_KEY = 0x1010,           /* the list whose membership 0x1011 reports */
    OPTION_RECORD_SIZE = 4 * OPTION_RECORD_WORDS, /* one OptionRecord */
    OPTION_ITEM_VALUE_SIZE = 4,                   /* a per-item key's value fills one record word */
    OPTION_DEFAULT_ENTRY_SIZE = 8                 /* a default entry: the item, then its mark */
};

/* The internal key that every part of a composite is evaluated for. */
enum : uint16_t { DRV_KEY_COMMAND_PART = 0x5008 };

/* The integer parameters that the five selector fields of a parameter-set
** row are matched against, in field order. */
inline constexpr uint32_t kParameterSetSelectorParams[PARAMETER_SET_SELECTOR_KEYS] = {4, 9, 5, 8,
                                                                                      6};

/* How one option-list key builds its list.  A key of 0 means "no such key";
** category 0 means "none" (no category of the image is numbered 0 for these
** keys).  The table is fixed in the library; the tools read it to show and
** to explain the routes. */
struct OptionListRow {
    uint16_t key;
    uint16_t listCategory; /* items from this category, or 0: the key's own leaf */
    uint16_t category;     /* category whose itemValue goes to dwInfo1, or 0 */
    uint16_t variedParam;  /* integer parameter set to each item, or OPTION_LIST_NO_PARAM */
    uint16_t itemKeys[3];  /* keys read per item into dwInfo1..dwInfo3, or 0 */
    uint16_t referenceKey; /* list whose membership goes to dwInfo3, or 0 */
    uint16_t defaultKey;   /* the default entry, or 0 */
    bool defaultOptional;  /* a default entry without a leaf still answers DBR_OK */
};

/* The row of an option-list key, or null. */
const OptionListRow* FindOptionListRow(uint16_t key);
/* Every row, *count of them. */
const OptionListRow* OptionListRows(uint32_t* count);
/* The most bytes of a key's value that an option list reads into its fixed
** words: OPTION_ITEM_VALUE_SIZE for a per-item key, OPTION_DEFAULT_ENTRY_SIZE
** for a default entry (*pDefaultEntry set), 0 for a key that no row reads
** into a fixed space (a reference list takes any length). */
uint32_t OptionListValueLimit(uint16_t key, bool* pDefaultEntry);

/* ---- the extra tables, looked up: the handlers and the tools alike ---- */
/* One part table of the parameter-set record: its records, how many, how
** large each is and where it goes in the record. */
struct ParameterSetPart {
    const uint8_t* records;
    uint32_t count;
    uint32_t size;
    uint32_t offset;
};
enum { PARAMETER_SET_PARTS = 4 };

/* Position k of a category whose items start at first, or false when it is
** not below the OptionItemTable's count (no wrap-around for a huge first). */
inline bool OptionItemPosition(const DataBaseImage* img, uint32_t first, uint32_t k,
                               uint32_t* pPos) {
    if (first >= img->optionItemCount || k >= img->optionItemCount - first) return false;
    *pPos = first + k;
    return true;
}

/* Whether the OptionListTable and OptionItemTable are all there. */
inline bool OptionTablesPresent(const DataBaseImage* img) {
    return img->optionCategories != nullptr && img->optionItemCounts != nullptr &&
           img->optionFirstItems != nullptr && img->optionItemIds != nullptr &&
           img->optionItemValues != nullptr;
}

/* The entry of a category in the OptionListTable, the first with its
** number, or false (no such category, or no tables). */
inline bool FindOptionCategory(const DataBaseImage* img, uint16_t category, uint32_t* pEntry) {
    if (!OptionTablesPresent(img)) return false;
    for (uint32_t e = 0; e < img->optionListCount; e++) {
        if (img->optionCategories[e] == category) {
            *pEntry = e;
            return true;
        }
    }
    return false;
}

/* Whether the CompositeTable and the node table are all there. */
inline bool CompositeTablesPresent(const DataBaseImage* img) {
    return img->nodes != nullptr && img->compositeKeys != nullptr &&
           img->compositePartCounts != nullptr && img->compositeFirstParts != nullptr &&
           img->compositeParts != nullptr;
}

/* The key's row of the CompositeTable, the first with the key, or false. */
inline bool FindCompositeRow(const DataBaseImage* img, uint16_t key, uint32_t* pEntry) {
    if (!CompositeTablesPresent(img)) return false;
    for (uint32_t entry = 0; entry < img->compositeCount; entry++) {
        if (img->compositeKeys[entry] == key) {
            *pEntry = entry;
            return true;
        }
    }
    return false;
}

/* The node number of part l of a row, or false when its position lies
** beyond the part list (no wrap-around for a huge first position). */
inline bool CompositePartNode(const DataBaseImage* img, uint32_t entry, uint32_t l,
                              uint32_t* pNode) {
    const uint32_t first = img->compositeFirstParts[entry];
    if (first >= img->compositePartCount || l >= img->compositePartCount - first) return false;
    *pNode = img->compositeParts[first + l];
    return true;
}

/* The parameter set's part tables, in record order; false when any table
** is absent. */
inline bool ParameterSetParts(const DataBaseImage* img,
                              ParameterSetPart parts[PARAMETER_SET_PARTS]) {
    enum {
        OFFSET_A = 0,
        OFFSET_B = OFFSET_A + PARAMETER_SET_PART_A_SIZE,
        OFFSET_C = OFFSET_B + PARAMETER_SET_PART_B_SIZE,
        OFFSET_D = OFFSET_C + PARAMETER_SET_PART_C_SIZE
    };
    parts[0] = {img->parameterSetPartA, img->parameterSetPartACount, PARAMETER_SET_PART_A_SIZE,
                OFFSET_A};
    parts[1] = {img->parameterSetPartB, img->parameterSetPartBCount, PARAMETER_SET_PART_B_SIZE,
                OFFSET_B};
    parts[2] = {img->parameterSetPartC, img->parameterSetPartCCount, PARAMETER_SET_PART_C_SIZE,
                OFFSET_C};
    parts[3] = {img->parameterSetPartD, img->parameterSetPartDCount, PARAMETER_SET_PART_D_SIZE,
                OFFSET_D};
    for (uint32_t p = 0; p < PARAMETER_SET_PARTS; p++)
        if (parts[p].records == nullptr) return false;
    return true;
}

/* The library's Drv steps (steps.def), compiled with NoTrace (steps.cpp),
** and the overloads through which a step that hands NoTrace down calls
** them without the empty tracer. */
#define DRV_STEP(name)                                                                            \
    int32_t name(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, DWORD cbBuf, \
                 void* pBuf, DWORD* pcbNeeded);                                                   \
    inline int32_t name(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,       \
                        DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, NoTrace&) {                    \
        return name(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);                                  \
    }
#include "drv/steps.def"

} // namespace zel

/* The steps, over any tracer. */
#include "drv/dispatch_walk.h"

#endif /* ZELDB_DRV_DRV_H */
