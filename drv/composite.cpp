/*
** composite.cpp - keys 0x1018 to 0x101D: one byte string concatenated from
** the leaves that several part nodes reach for the internal key 0x5008.
**
** Every part is evaluated once into a scratch array of leaf slots; a size
** pass then sums the leaves' sizes, keeping each beside its slot, and a copy
** pass writes them back to back into the caller's buffer with the sizes
** already known, so each leaf (a computed one too) is sized once.  Each read is bounded by the room left in the
** buffer, so a part can never write past cbBuf.
**
** Invariants:
**   - exactly one transient block (the scratch array), released on every
**     path after it is taken;
**   - the caller's size word is written only with the total on
**     DBR_MORE_DATA and with the bytes written on DBR_OK;
**   - a total that does not fit in 32 bits is DBR_FAILED, never a wrapped
**     small number;
**   - evaluation failures come before any size, so they win even without a
**     buffer.
*/
#include "drv/drv.h"
#include "platform/platform.h"

namespace zel {

namespace {

enum : uint32_t { KEY_COMMAND_PART = 0x5008 };

bool CompositeTablesPresent(const DataBaseImage* img) {
    return img->nodes != nullptr && img->compositeKeys != nullptr &&
           img->compositePartCounts != nullptr && img->compositeFirstParts != nullptr &&
           img->compositeParts != nullptr;
}

/* One part in the scratch array: the leaf its evaluation reached and the
** size of the leaf's value. */
struct PartSlot {
    LeafNode leaf;
    DWORD size;
};

/* Evaluates the parts into the slots, sums their sizes and copies them. */
int32_t AssembleParts(const DataBaseImage* img, uint32_t entry, const DataBaseQuery* pQuery,
                      DWORD cbBuf, uint8_t* buf, DWORD* pcbNeeded, PartSlot* slots) {
    const uint32_t partCount = img->compositePartCounts[entry];
    const uint32_t first = img->compositeFirstParts[entry];

    for (uint32_t l = 0; l < partCount; l++) {
        if (first >= img->compositePartCount || l >= img->compositePartCount - first)
            return DBR_FAILED;
        const uint32_t node = img->compositeParts[first + l];
        if (node >= img->nodeCount) return DBR_FAILED;
        const int32_t rc =
            EvaluateNode(img, KEY_COMMAND_PART, pQuery, img->nodes[node], &slots[l].leaf);
        if (rc != DBR_OK) return rc;
    }

    uint64_t total = 0;
    for (uint32_t l = 0; l < partCount; l++) {
        const int32_t rc = LeafValueSize(pQuery, &slots[l].leaf, &slots[l].size);
        if (rc != DBR_OK) return rc;
        total += slots[l].size;
        if (total > 0xFFFFFFFFu) return DBR_FAILED;
    }

    if (buf == nullptr || total > cbBuf) {
        *pcbNeeded = static_cast<DWORD>(total);
        return DBR_MORE_DATA;
    }

    DWORD written = 0;
    for (uint32_t l = 0; l < partCount; l++) {
        DWORD size = 0;
        const int32_t rc = WriteLeafValue(img, pQuery, cbBuf - written, buf + written,
                                          slots[l].size, &size, &slots[l].leaf);
        if (rc != DBR_OK) return rc;
        written += size;
    }
    *pcbNeeded = written;
    return DBR_OK;
}

} // namespace

int32_t BuildComposite(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                       DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    if (!CompositeTablesPresent(img)) return DBR_NOT_FOUND;
    const uint16_t key = static_cast<uint16_t>(dwKey);
    uint32_t entry = 0;
    while (entry < img->compositeCount && img->compositeKeys[entry] != key) entry++;
    if (entry == img->compositeCount) return DBR_NOT_FOUND;

    /* A composite without parts still takes one slot: a zero-byte request
    ** is not a reliable success on every platform. */
    const uint32_t partCount = img->compositePartCounts[entry];
    PartSlot* slots =
        static_cast<PartSlot*>(PlatformAlloc(sizeof(PartSlot) * (partCount != 0 ? partCount : 1)));
    if (slots == nullptr) return DBR_FAILED;
    const int32_t rc = AssembleParts(img, entry, pQuery, cbBuf, static_cast<uint8_t*>(pBuf),
                                     pcbNeeded, slots);
    PlatformFree(slots);
    return rc;
}

} // namespace zel
