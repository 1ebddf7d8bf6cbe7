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
** the *_walk.h headers beside this one; the functions declared here are the
** library's instances, whose tracer observes nothing.
*/
#ifndef ZELDB_DRV_DRV_H
#define ZELDB_DRV_DRV_H

#include <stdint.h>

#include "engine/image.h"

namespace zel {

int32_t DispatchDrvQuery(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                         DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);

/* One 20-byte record of an option list. */
struct OptionRecord {
    uint32_t dwItem;
    uint32_t dwInfo1;
    uint32_t dwInfo2;
    uint32_t dwInfo3;
    uint32_t dwDefault;
};

/* ---- routing: which handler answers a Drv key ---- */
enum DrvRoute {
    DRV_ROUTE_ORDINARY,
    DRV_ROUTE_OPTION_LIST,
    DRV_ROUTE_COMPOSITE,
    DRV_ROUTE_PARAMETER_SET
};
DrvRoute DrvRouteOf(uint16_t key);

enum {
    OPTION_LIST_NO_PARAM = 0xFFFF,      /* a row that varies no parameter */
    OPTION_LIST_REFERENCE_KEY = 0x1010, /* the list whose membership 0x1011 reports */
    OPTION_RECORD_SIZE = 20,            /* one OptionRecord, five 32-bit words */
    OPTION_ITEM_VALUE_SIZE = 4,         /* a per-item key's value fills one record word */
    OPTION_DEFAULT_ENTRY_SIZE = 8       /* a default entry: the item, then its mark */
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

int32_t BuildOptionList(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                        DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
int32_t BuildComposite(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                       DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
int32_t BuildParameterSet(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                          DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);

} // namespace zel

#endif /* ZELDB_DRV_DRV_H */
