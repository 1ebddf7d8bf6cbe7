/*
** lookup.cpp - key lookup and value reading.
**
** FindDirectoryEntry finds a key in the directory for ResolveKey
** (evaluate_walk.h), which has its tree evaluated; the library's instance of
** ResolveKey is compiled here, beside the search, so that the search is
** inlined into it.  The directory is searched through its index when the
** image has one, else scanned; either way the first entry of the key wins.  ReadLeafValue works out the value's size first: a NULL or
** short buffer answers DBR_MORE_DATA with the size before any pool bound,
** parameter or clock is looked at.  Nothing beyond the value's size is ever
** written, nothing at all on failure, and the size word only on DBR_OK and
** DBR_MORE_DATA.  A value is copied with one decision on its kind: byte and
** text runs whole, numbers widened in one loop per kind, a number of one
** element at once.
*/
#include "engine/image.h"

#include <string.h>

#include "computed/computed.h"
#include "engine/evaluate_walk.h"

namespace zel {

int32_t FindDirectoryEntry(const DataBaseImage* img, DWORD dwKey, uint32_t* pRoot) {
    if (img->directoryKeys == nullptr || img->directoryNodes == nullptr || img->directoryCount == 0)
        return DBR_FAILED;
    const uint16_t key = static_cast<uint16_t>(dwKey);
    uint32_t i = 0;
    if (SearchDirectory(img, key, &i)) {
        if (i == img->directoryCount) return DBR_NO_KEY;
        *pRoot = img->directoryNodes[i];
        return DBR_OK;
    }
    for (i = 0; i < img->directoryCount; i++) {
        if (img->directoryKeys[i] == key) {
            *pRoot = img->directoryNodes[i];
            return DBR_OK;
        }
    }
    return DBR_NO_KEY;
}

int32_t ResolveKey(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                   LeafNode* pLeaf) {
    NoTrace trace;
    return ResolveKey<NoTrace>(img, dwKey, pQuery, pLeaf, trace);
}

namespace {

/* The run [index, index+count) lies inside a pool of poolCount elements.
** index + count cannot overflow: at most 0xFFFFFF + 0xFFFF. */
inline bool RunInPool(const void* pool, uint32_t poolCount, uint32_t index, uint32_t count) {
    return pool != nullptr && index + count <= poolCount;
}

} // namespace

int32_t LeafValueSize(const DataBaseQuery* pQuery, const LeafNode* pLeaf, DWORD* pNeed) {
    const uint32_t count = NodeCount(*pLeaf);
    switch (NodeKindOf(*pLeaf)) {
    case NODE_BYTES: *pNeed = count; return DBR_OK;
    case NODE_INT32:
    case NODE_INT8:
    case NODE_INT16:
    case NODE_UINT8:
    case NODE_UINT16: *pNeed = 4 * count; return DBR_OK;
    case NODE_TEXT: *pNeed = 2 * count; return DBR_OK;
    case NODE_COMPUTED: {
        DWORD need = 0;
        const int32_t rc =
            BuildComputedValue(static_cast<uint16_t>(count), pQuery, 0, nullptr, &need);
        if (rc != DBR_OK && rc != DBR_MORE_DATA) return rc;
        *pNeed = need;
        return DBR_OK;
    }
    default: return DBR_FAILED;
    }
}

namespace {

/* A stored leaf's value (any kind but computed) copied into out, which has
** room for it: DBR_FAILED when its run lies outside its pool. */
int32_t CopyStoredValue(const DataBaseImage* img, uint32_t kind, uint32_t index, uint32_t count,
                        uint8_t* out) {
    switch (kind) {
    case NODE_BYTES:
        if (!RunInPool(img->bytePool, img->byteCount, index, count)) return DBR_FAILED;
        if (count != 0) memcpy(out, img->bytePool + index, count);
        return DBR_OK;
    case NODE_TEXT: {
        if (!RunInPool(img->bytePool, img->byteCount, index, count)) return DBR_FAILED;
        const uint8_t* in = img->bytePool + index;
        for (uint32_t k = 0; k < count; k++) WriteLE16(out + 2 * k, in[k]);
        return DBR_OK;
    }
    case NODE_INT8: {
        if (!RunInPool(img->bytePool, img->byteCount, index, count)) return DBR_FAILED;
        const uint8_t* in = img->bytePool + index;
        for (uint32_t k = 0; k < count; k++)
            WriteLE32(out + 4 * k,
                      static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(in[k]))));
        return DBR_OK;
    }
    case NODE_UINT8: {
        if (!RunInPool(img->bytePool, img->byteCount, index, count)) return DBR_FAILED;
        const uint8_t* in = img->bytePool + index;
        for (uint32_t k = 0; k < count; k++) WriteLE32(out + 4 * k, in[k]);
        return DBR_OK;
    }
    case NODE_INT16: {
        if (!RunInPool(img->int16Pool, img->int16Count, index, count)) return DBR_FAILED;
        const uint16_t* in = img->int16Pool + index;
        for (uint32_t k = 0; k < count; k++)
            WriteLE32(out + 4 * k,
                      static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(in[k]))));
        return DBR_OK;
    }
    case NODE_UINT16: {
        if (!RunInPool(img->int16Pool, img->int16Count, index, count)) return DBR_FAILED;
        const uint16_t* in = img->int16Pool + index;
        for (uint32_t k = 0; k < count; k++) WriteLE32(out + 4 * k, in[k]);
        return DBR_OK;
    }
    case NODE_INT32: {
        if (!RunInPool(img->int32Pool, img->int32Count, index, count)) return DBR_FAILED;
        const int32_t* in = img->int32Pool + index;
        for (uint32_t k = 0; k < count; k++) WriteLE32(out + 4 * k, static_cast<uint32_t>(in[k]));
        return DBR_OK;
    }
    default: return DBR_FAILED;
    }
}

} // namespace

int32_t WriteLeafValue(const DataBaseImage* img, const DataBaseQuery* pQuery, DWORD cbBuf,
                       void* pBuf, DWORD need, DWORD* pcbNeeded, const LeafNode* pLeaf) {
    if (pBuf == nullptr || cbBuf < need) {
        *pcbNeeded = need;
        return DBR_MORE_DATA;
    }
    const uint32_t kind = NodeKindOf(*pLeaf);
    const uint32_t count = NodeCount(*pLeaf);
    const int32_t rc =
        kind == NODE_COMPUTED
            ? BuildComputedValue(static_cast<uint16_t>(count), pQuery, cbBuf, pBuf, &need)
            : CopyStoredValue(img, kind, NodeIndex(*pLeaf), count, static_cast<uint8_t*>(pBuf));
    if (rc != DBR_OK) return rc;
    *pcbNeeded = need;
    return DBR_OK;
}

int32_t ReadLeafValue(const DataBaseImage* img, const DataBaseQuery* pQuery, DWORD cbBuf,
                      void* pBuf, DWORD* pcbNeeded, const LeafNode* pLeaf) {
    const uint32_t count = NodeCount(*pLeaf);
    DWORD need = 0;
    switch (NodeKindOf(*pLeaf)) {
    case NODE_BYTES: need = count; break;
    case NODE_TEXT: need = 2 * count; break;
    case NODE_INT32:
    case NODE_INT8:
    case NODE_INT16:
    case NODE_UINT8:
    case NODE_UINT16: {
        need = 4 * count;
        /* A number of one element, the common short leaf, widened at once. */
        uint32_t value;
        if (count != 1 || pBuf == nullptr || cbBuf < 4) break;
        if (!LeafNumber(img, *pLeaf, &value)) return DBR_FAILED;
        WriteLE32(static_cast<uint8_t*>(pBuf), value);
        *pcbNeeded = 4;
        return DBR_OK;
    }
    default: {
        const int32_t rc = LeafValueSize(pQuery, pLeaf, &need);
        if (rc != DBR_OK) return rc;
        break;
    }
    }
    return WriteLeafValue(img, pQuery, cbBuf, pBuf, need, pcbNeeded, pLeaf);
}

} // namespace zel
