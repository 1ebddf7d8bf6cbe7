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

int32_t BuildOptionList(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                        DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
int32_t BuildComposite(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                       DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
int32_t BuildParameterSet(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                          DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);

} // namespace zel

#endif /* ZELDB_DRV_DRV_H */
