/*
** dispatch.cpp - routes Drv keys: 0x100C to 0x101E (but 0x1015) to their
** handler (routes.cpp), every other key through lookup then read.
*/
#include "drv/drv.h"

namespace zel {

int32_t DispatchDrvQuery(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                         DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    const uint16_t key = static_cast<uint16_t>(dwKey);
    switch (DrvRouteOf(key)) {
    case DRV_ROUTE_OPTION_LIST: return BuildOptionList(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
    case DRV_ROUTE_COMPOSITE: return BuildComposite(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
    case DRV_ROUTE_PARAMETER_SET: return BuildParameterSet(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
    case DRV_ROUTE_ORDINARY: break;
    }

    LeafNode leaf;
    const int32_t rc = ResolveKey(img, dwKey, pQuery, &leaf);
    if (rc != DBR_OK) return rc;
    return ReadLeafValue(img, pQuery, cbBuf, pBuf, pcbNeeded, &leaf);
}

} // namespace zel
