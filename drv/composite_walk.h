/*
** composite_walk.h - keys 0x1018 to 0x101D, written once over a tracer:
** one byte string concatenated from the leaves that several part nodes
** reach for DRV_KEY_COMMAND_PART.
**
** Every part is evaluated once into a scratch array of leaf slots; a size
** pass then sums the leaves' sizes, keeping each beside its slot, and a
** copy pass writes them back to back into the caller's buffer with the
** sizes already known, so each leaf (a computed one too) is sized once.
** A byte run, the common part, is sized and copied in place; any other
** leaf through LeafValueSize and WriteLeafValue.
** Each read is bounded by the room left in the buffer, so a part can never
** write past cbBuf.
**
** Invariants:
**   - exactly one transient block (the scratch array), released on every
**     path after it is taken;
**   - the caller's size word is written only with the total on
**     DBR_MORE_DATA and with the bytes written on DBR_OK;
**   - a total that does not fit in 32 bits is DBR_FAILED, never a wrapped
**     small number;
**   - evaluation failures come before any size, so they win even without a
**     buffer;
**   - the hooks (engine/trace_hooks.def: CompositeRow, Part, PartLeaf,
**     PartSize, PartBytes) only observe.
*/
#ifndef ZELDB_DRV_COMPOSITE_WALK_H
#define ZELDB_DRV_COMPOSITE_WALK_H

#include "drv/drv.h"
#include "engine/image.h"
#include "platform/platform.h"

#include <string.h>

namespace zel {

/* One part in the scratch array: the leaf its evaluation reached and the
** size of the leaf's value. */
struct CompositePartSlot {
    LeafNode leaf;
    DWORD size;
};

/* Every part evaluated into its slot, in order; the first failure ends it. */
template <class Trace>
int32_t EvaluateParts(const DataBaseImage* img, uint32_t entry, const DataBaseQuery* pQuery,
                      CompositePartSlot* slots, Trace& trace) {
    const uint32_t partCount = img->compositePartCounts[entry];
    for (uint32_t l = 0; l < partCount; l++) {
        uint32_t node = 0;
        int32_t rc = DBR_FAILED;
        if (CompositePartNode(img, entry, l, &node)) {
            trace.Part(l, node);
            rc = EvaluateRoot(img, DRV_KEY_COMMAND_PART, pQuery, node, &slots[l].leaf, trace);
        }
        trace.PartLeaf(l, rc, slots[l].leaf);
        if (rc != DBR_OK) return rc;
    }
    return DBR_OK;
}

/* The size of a part's leaf: a byte run's is its count, any other leaf's
** is LeafValueSize's. */
inline int32_t PartSize(const DataBaseQuery* pQuery, const LeafNode& leaf, DWORD* pSize) {
    if (NodeKindOf(leaf) == NODE_BYTES) {
        *pSize = NodeCount(leaf);
        return DBR_OK;
    }
    return LeafValueSize(pQuery, &leaf, pSize);
}

/* A part's leaf written into room of at least its size: a byte run copied
** here, any other leaf by WriteLeafValue. */
inline int32_t WritePart(const DataBaseImage* img, const DataBaseQuery* pQuery, DWORD room,
                         uint8_t* out, const CompositePartSlot& slot, DWORD* pSize) {
    const LeafNode& leaf = slot.leaf;
    if (NodeKindOf(leaf) != NODE_BYTES)
        return WriteLeafValue(img, pQuery, room, out, slot.size, pSize, &leaf);
    const uint32_t index = NodeIndex(leaf), count = NodeCount(leaf);
    if (room < count) {
        *pSize = count;
        return DBR_MORE_DATA;
    }
    if (img->bytePool == nullptr || index + count > img->byteCount) return DBR_FAILED;
    if (count != 0) memcpy(out, img->bytePool + index, count);
    *pSize = count;
    return DBR_OK;
}

/* The size pass: each part's size beside its slot, and their total. */
template <class Trace>
int32_t SizeParts(uint32_t partCount, const DataBaseQuery* pQuery, CompositePartSlot* slots,
                  uint64_t* pTotal, Trace& trace) {
    uint64_t total = 0;
    for (uint32_t l = 0; l < partCount; l++) {
        const int32_t rc = PartSize(pQuery, slots[l].leaf, &slots[l].size);
        trace.PartSize(l, rc, slots[l].size);
        if (rc != DBR_OK) return rc;
        total += slots[l].size;
        if (total > 0xFFFFFFFFu) return DBR_FAILED;
    }
    *pTotal = total;
    return DBR_OK;
}

/* The copy pass: the parts back to back, each bounded by the room left. */
template <class Trace>
int32_t CopyParts(const DataBaseImage* img, uint32_t partCount, const DataBaseQuery* pQuery,
                  DWORD cbBuf, uint8_t* buf, const CompositePartSlot* slots, DWORD* pWritten,
                  Trace& trace) {
    DWORD written = 0;
    for (uint32_t l = 0; l < partCount; l++) {
        DWORD size = 0;
        const int32_t rc = WritePart(img, pQuery, cbBuf - written, buf + written, slots[l], &size);
        trace.PartBytes(l, rc, buf + written, rc == DBR_OK ? size : 0);
        if (rc != DBR_OK) return rc;
        written += size;
    }
    *pWritten = written;
    return DBR_OK;
}

/* Evaluates the parts into the slots, sums their sizes and copies them. */
template <class Trace>
int32_t AssembleParts(const DataBaseImage* img, uint32_t entry, const DataBaseQuery* pQuery,
                      DWORD cbBuf, uint8_t* buf, DWORD* pcbNeeded, CompositePartSlot* slots,
                      Trace& trace) {
    const uint32_t partCount = img->compositePartCounts[entry];
    int32_t rc = EvaluateParts(img, entry, pQuery, slots, trace);
    if (rc != DBR_OK) return rc;
    uint64_t total = 0;
    rc = SizeParts(partCount, pQuery, slots, &total, trace);
    if (rc != DBR_OK) return rc;
    if (buf == nullptr || total > cbBuf) {
        *pcbNeeded = static_cast<DWORD>(total);
        return DBR_MORE_DATA;
    }
    DWORD written = 0;
    rc = CopyParts(img, partCount, pQuery, cbBuf, buf, slots, &written, trace);
    if (rc != DBR_OK) return rc;
    *pcbNeeded = written;
    return DBR_OK;
}

/* The composite handler (the library's BuildComposite is this step with
** NoTrace, drv/steps.cpp). */
template <class Trace>
int32_t BuildComposite(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                       DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, Trace& trace) {
    uint32_t entry = 0;
    if (!FindCompositeRow(img, static_cast<uint16_t>(dwKey), &entry)) {
        trace.CompositeRow(DBR_NOT_FOUND, 0, 0);
        return DBR_NOT_FOUND;
    }
    const uint32_t partCount = img->compositePartCounts[entry];
    trace.CompositeRow(DBR_OK, entry, partCount);

    /* A composite without parts still takes one slot: a zero-byte request
    ** is not a reliable success on every platform. */
    CompositePartSlot* slots = static_cast<CompositePartSlot*>(
        PlatformAlloc(sizeof(CompositePartSlot) * (partCount != 0 ? partCount : 1)));
    if (slots == nullptr) return DBR_FAILED;
    const int32_t rc = AssembleParts(img, entry, pQuery, cbBuf, static_cast<uint8_t*>(pBuf),
                                     pcbNeeded, slots, trace);
    PlatformFree(slots);
    return rc;
}

} // namespace zel

#endif /* ZELDB_DRV_COMPOSITE_WALK_H */
