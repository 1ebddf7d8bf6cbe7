/*
** steps.cpp - the library's instances of the Drv steps: the dispatcher and
** the three handlers of the *_walk.h headers, each compiled here once with
** NoTrace, whose hooks are empty and compile away.
*/
#include "drv/drv.h"

namespace zel {

#define ZELDB_DRV_STEP(name)                                                                      \
    template int32_t name<NoTrace>(const DataBaseImage*, DWORD, const DataBaseQuery*, DWORD,      \
                                   void*, DWORD*, NoTrace&);                                      \
    int32_t name(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, DWORD cbBuf, \
                 void* pBuf, DWORD* pcbNeeded) {                                                  \
        NoTrace trace;                                                                            \
        return name(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);                           \
    }
ZELDB_DRV_STEP(DispatchDrvQuery)
ZELDB_DRV_STEP(BuildOptionList)
ZELDB_DRV_STEP(BuildComposite)
ZELDB_DRV_STEP(BuildParameterSet)
#undef ZELDB_DRV_STEP

} // namespace zel
