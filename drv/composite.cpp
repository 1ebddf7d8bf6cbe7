/*
** composite.cpp - BuildComposite, the library's instance of the composite
** handler of composite_walk.h (keys 0x1018 to 0x101D).  Its tracer observes
** nothing: the hooks are empty inline functions of a type with internal
** linkage, so they compile away, and each part is evaluated by EvaluateNode.
*/
#include "drv/composite_walk.h"

namespace zel {

namespace {

struct NoTrace {
    void CompositeRow(int32_t, uint32_t, uint32_t) {}
    void Part(uint32_t, uint32_t) {}
    void PartLeaf(uint32_t, int32_t, const LeafNode&) {}
    void PartSize(uint32_t, int32_t, DWORD) {}
    void PartBytes(uint32_t, int32_t, const uint8_t*, DWORD) {}
};

} // namespace

int32_t BuildComposite(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                       DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    NoTrace trace;
    return CompositeSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel
