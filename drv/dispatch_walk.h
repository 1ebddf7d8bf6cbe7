/*
** dispatch_walk.h - the Drv dispatcher, written once over a tracer: keys
** 0x100C to 0x101E (but 0x1015) go to their handler (routes.cpp), every
** other key through lookup then read.
**
** With a tracer that records steps the handlers' templates run with it;
** with the library's, their compiled instances (BuildOptionList,
** BuildComposite, BuildParameterSet) run.  No result is translated.
*/
#ifndef ZELDB_DRV_DISPATCH_WALK_H
#define ZELDB_DRV_DISPATCH_WALK_H

#include "drv/composite_walk.h"
#include "drv/drv.h"
#include "drv/option_list_walk.h"
#include "drv/parameter_set_walk.h"
#include "engine/evaluate_walk.h"

namespace zel {

/* The dispatcher's steps (DispatchDrvQuery is the library's instance). */
template <class Trace>
int32_t DrvDispatchSteps(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                         DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, Trace& trace) {
    constexpr bool kTemplates = RecordsSteps<Trace>::value;
    switch (DrvRouteOf(static_cast<uint16_t>(dwKey))) {
    case DRV_ROUTE_OPTION_LIST:
        if constexpr (kTemplates)
            return OptionListSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
        else
            return BuildOptionList(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
    case DRV_ROUTE_COMPOSITE:
        if constexpr (kTemplates)
            return CompositeSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
        else
            return BuildComposite(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
    case DRV_ROUTE_PARAMETER_SET:
        if constexpr (kTemplates)
            return ParameterSetSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
        else
            return BuildParameterSet(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
    case DRV_ROUTE_ORDINARY: break;
    }

    LeafNode leaf;
    const int32_t rc = ResolveTraced(img, dwKey, pQuery, &leaf, trace);
    if (rc != DBR_OK) return rc;
    return ReadLeafValue(img, pQuery, cbBuf, pBuf, pcbNeeded, &leaf);
}

/* A Drv query: DispatchDrvQuery, or its steps for a tracer that records them. */
template <class Trace>
int32_t DispatchDrvTraced(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                          DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, Trace& trace) {
    if constexpr (RecordsSteps<Trace>::value)
        return DrvDispatchSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
    else
        return DispatchDrvQuery(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
}

} // namespace zel

#endif /* ZELDB_DRV_DISPATCH_WALK_H */
