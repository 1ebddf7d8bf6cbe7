/*
** parameter_set.cpp - BuildParameterSet, the library's instance of the
** parameter-set handler of parameter_set_walk.h (key 0x101E).  Its tracer
** observes nothing and lets the rows' index be searched.
*/
#include "drv/parameter_set_walk.h"
#include "drv/no_trace.h"

namespace zel {

namespace {

typedef DrvNoTrace NoTrace;

} // namespace

int32_t BuildParameterSet(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                          DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    NoTrace trace;
    return ParameterSetSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel
