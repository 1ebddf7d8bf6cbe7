/*
** dispatch.cpp - routes Drv keys: 0x100C to 0x101E (but 0x1015) to their
** handler, every other key through lookup then read.  The routing is fixed
** here; the image holds no routing table.
*/
#include "drv/drv.h"

namespace zel {

int32_t DispatchDrvQuery(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                         DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    const uint16_t key = static_cast<uint16_t>(dwKey);
    if (key >= 0x100C && key <= 0x1017 && key != 0x1015)
        return BuildOptionList(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
    if (key >= 0x1018 && key <= 0x101D)
        return BuildComposite(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);
    if (key == 0x101E) return BuildParameterSet(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded);

    LeafNode leaf;
    const int32_t rc = ResolveKey(img, dwKey, pQuery, &leaf);
    if (rc != DBR_OK) return rc;
    return ReadLeafValue(img, pQuery, cbBuf, pBuf, pcbNeeded, &leaf);
}

} // namespace zel
