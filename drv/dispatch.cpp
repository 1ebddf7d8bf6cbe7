/*
** dispatch.cpp - DispatchDrvQuery, the library's instance of the dispatcher
** of dispatch_walk.h: each special key to its handler's compiled instance,
** every other key through ResolveKey then read.
*/
#include "drv/dispatch_walk.h"
#include "drv/no_trace.h"

namespace zel {

namespace {

/* The library's tracer: it observes nothing and records no step. */
typedef DrvNoTrace NoTrace;

} // namespace

int32_t DispatchDrvQuery(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                         DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    NoTrace trace;
    return DrvDispatchSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel
