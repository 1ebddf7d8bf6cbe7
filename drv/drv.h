/*
** drv.h - the Drv family's dispatcher and its special handlers.
**
** Keys 0x100C to 0x101E (but 0x1015) go to a handler; every other key is
** looked up and read like a key of any other family.  No result is ever
** translated, and a special key never falls back to the directory.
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
enum DrvRoute { DRV_ROUTE_ORDINARY, DRV_ROUTE_OPTION_LIST, DRV_ROUTE_COMPOSITE, DRV_ROUTE_PARAMETER_SET };
DrvRoute DrvRouteOf(uint16_t key);

enum {
    OPTION_LIST_NO_PARAM = 0xFFFF,     /* a row that varies no parameter */
    OPTION_LIST_REFERENCE_KEY = 0x1010 /* the list whose membership 0x1011 reports */
};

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

int32_t BuildOptionList(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                        DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
int32_t BuildComposite(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                       DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
int32_t BuildParameterSet(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                          DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);

} // namespace zel

#endif /* ZELDB_DRV_DRV_H */
