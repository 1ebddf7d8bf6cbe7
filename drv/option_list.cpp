/*
** option_list.cpp - BuildOptionList, the library's instance of the
** option-list handler of option_list_walk.h (keys 0x100C to 0x1017 but
** 0x1015).  Its tracer observes nothing and lets the categories' indexes be
** searched; the keys the handler reads are resolved by ResolveKey and
** evaluated by EvaluateNode.
*/
#include "drv/option_list_walk.h"
#include "drv/no_trace.h"

namespace zel {

namespace {

typedef DrvNoTrace NoTrace;

} // namespace

int32_t BuildOptionList(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                        DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    NoTrace trace;
    return OptionListSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel
