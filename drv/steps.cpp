/*
** steps.cpp - the library's Drv steps (steps.def): the dispatcher and the
** three handlers of the *_walk.h headers, each compiled here once with
** NoTrace, whose hooks are empty and compile away.
*/
#include "drv/drv.h"

namespace zel {

#define DRV_STEP(name)                                                                            \
    int32_t name(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, DWORD cbBuf, \
                 void* pBuf, DWORD* pcbNeeded) {                                                  \
        NoTrace trace;                                                                            \
        return name<NoTrace>(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);                  \
    }
#include "drv/steps.def"

} // namespace zel
