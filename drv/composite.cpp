/*
** composite.cpp - BuildComposite, the library's instance of the composite
** handler of composite_walk.h (keys 0x1018 to 0x101D).  Its tracer observes
** nothing: the hooks are empty inline functions of a type with internal
** linkage, so they compile away, and each part is evaluated by EvaluateNode.
*/
#include "drv/composite_walk.h"
#include "drv/no_trace.h"

namespace zel {

namespace {

typedef DrvNoTrace NoTrace;

} // namespace

int32_t BuildComposite(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                       DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    NoTrace trace;
    return CompositeSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel
