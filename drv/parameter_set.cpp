/*
** parameter_set.cpp - BuildParameterSet, the library's instance of the
** parameter-set handler of parameter_set_walk.h (key 0x101E).  Its tracer
** observes nothing and lets the rows' index be searched.
*/
#include "drv/parameter_set_walk.h"

namespace zel {

namespace {

struct NoTrace {
    static constexpr bool kSearchIndexes = true;
    void SelectorParam(uint32_t, bool, int32_t) {}
    void SelectorMatch(uint32_t, uint32_t, const uint8_t*) {}
};

} // namespace

int32_t BuildParameterSet(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                          DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    NoTrace trace;
    return ParameterSetSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel
