/*
** dispatch_walk.h - the Drv dispatcher, written once over a tracer: keys
** 0x100C to 0x101E (but 0x1015) go to their handler (routes.cpp), every
** other key through lookup then read.  No result is translated.
*/
#ifndef ZELDB_DRV_DISPATCH_WALK_H
#define ZELDB_DRV_DISPATCH_WALK_H

#include "drv/composite_walk.h"
#include "drv/option_list_walk.h"
#include "drv/parameter_set_walk.h"
#include "engine/image.h"

namespace zel {

/* The dispatcher (the library's DispatchDrvQuery is this step with NoTrace,
** drv/steps.cpp). */
template <class Trace>
int32_t DispatchDrvQuery(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                         DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, Trace& trace) {
    switch (DrvRouteOf(static_cast<uint16_t>(dwKey))) {
    case DRV_ROUTE_OPTION_LIST:
        return BuildOptionList(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
    case DRV_ROUTE_COMPOSITE:
        return BuildComposite(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
    case DRV_ROUTE_PARAMETER_SET:
        return BuildParameterSet(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
    case DRV_ROUTE_ORDINARY: break;
    }

    LeafNode leaf;
    const int32_t rc = ResolveKey(img, dwKey, pQuery, &leaf, trace);
    if (rc != DBR_OK) return rc;
    return ReadLeafValue(img, pQuery, cbBuf, pBuf, pcbNeeded, &leaf);
}

} // namespace zel

#endif /* ZELDB_DRV_DISPATCH_WALK_H */
