/*
** lookup.cpp - key lookup and value reading.
**
** ResolveKey finds a key in the directory and has its tree evaluated; it
** adds no result of its own.  ReadLeafValue works out the value's size
** first: a NULL or short buffer answers DBR_MORE_DATA with the size before
** any pool bound, parameter or clock is looked at.  Nothing beyond the
** value's size is ever written, nothing at all on failure, and the size
** word only on DBR_OK and DBR_MORE_DATA.
*/
#include "engine/image.h"

#include "computed/computed.h"

namespace zel {

int32_t FindDirectoryEntry(const DataBaseImage* img, DWORD dwKey, uint32_t* pRoot) {
    if (img->directoryKeys == nullptr || img->directoryNodes == nullptr ||
        img->directoryCount == 0)
        return DBR_FAILED;
    const uint16_t key = static_cast<uint16_t>(dwKey);
    for (uint32_t i = 0; i < img->directoryCount; i++) {
        if (img->directoryKeys[i] == key) {
            *pRoot = img->directoryNodes[i];
            return DBR_OK;
        }
    }
    return DBR_NO_KEY;
}

int32_t ResolveKey(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                   LeafNode* pLeaf) {
    uint32_t root = 0;
    const int32_t rc = FindDirectoryEntry(img, dwKey, &root);
    if (rc != DBR_OK) return rc;
    if (img->nodes == nullptr || root >= img->nodeCount) return DBR_FAILED;
    return EvaluateNode(img, dwKey, pQuery, img->nodes[root], pLeaf);
}

static void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

/* The pool that a leaf kind reads, and whether the run [index, index+count)
** lies inside it.  index + count cannot overflow: at most 0xFFFFFF + 0xFFFF. */
static bool LeafRunInPool(const DataBaseImage* img, uint32_t kind, uint32_t index,
                          uint32_t count) {
    const uint32_t end = index + count;
    switch (kind) {
    case NODE_BYTES:
    case NODE_INT8:
    case NODE_UINT8:
    case NODE_TEXT:
        return img->bytePool != nullptr && end <= img->byteCount;
    case NODE_INT16:
    case NODE_UINT16:
        return img->int16Pool != nullptr && end <= img->int16Count;
    case NODE_INT32:
        return img->int32Pool != nullptr && end <= img->int32Count;
    default:
        return false;
    }
}

int32_t ReadLeafValue(const DataBaseImage* img, const DataBaseQuery* pQuery, DWORD cbBuf,
                      void* pBuf, DWORD* pcbNeeded, const LeafNode* pLeaf) {
    const uint32_t kind = NodeKindOf(*pLeaf);
    const uint32_t index = NodeIndex(*pLeaf);
    const uint32_t count = NodeCount(*pLeaf);

    DWORD need = 0;
    switch (kind) {
    case NODE_BYTES: need = count; break;
    case NODE_INT32:
    case NODE_INT8:
    case NODE_INT16:
    case NODE_UINT8:
    case NODE_UINT16: need = 4 * count; break;
    case NODE_TEXT: need = 2 * count; break;
    case NODE_COMPUTED: {
        const int32_t rc =
            BuildComputedValue(static_cast<uint16_t>(count), pQuery, 0, nullptr, &need);
        if (rc != DBR_OK && rc != DBR_MORE_DATA) return rc;
        break;
    }
    default: return DBR_FAILED;
    }

    if (pBuf == nullptr || cbBuf < need) {
        *pcbNeeded = need;
        return DBR_MORE_DATA;
    }

    if (kind == NODE_COMPUTED) {
        const int32_t rc =
            BuildComputedValue(static_cast<uint16_t>(count), pQuery, cbBuf, pBuf, &need);
        if (rc != DBR_OK) return rc;
        *pcbNeeded = need;
        return DBR_OK;
    }

    if (!LeafRunInPool(img, kind, index, count)) return DBR_FAILED;
    uint8_t* out = static_cast<uint8_t*>(pBuf);
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t e = index + k;
        switch (kind) {
        case NODE_BYTES: out[k] = img->bytePool[e]; break;
        case NODE_INT32: PutLE32(out + 4 * k, static_cast<uint32_t>(img->int32Pool[e])); break;
        case NODE_INT8:
            PutLE32(out + 4 * k, static_cast<uint32_t>(static_cast<int32_t>(
                                     static_cast<int8_t>(img->bytePool[e]))));
            break;
        case NODE_INT16:
            PutLE32(out + 4 * k, static_cast<uint32_t>(static_cast<int32_t>(
                                     static_cast<int16_t>(img->int16Pool[e]))));
            break;
        case NODE_UINT8: PutLE32(out + 4 * k, img->bytePool[e]); break;
        case NODE_UINT16: PutLE32(out + 4 * k, img->int16Pool[e]); break;
        case NODE_TEXT:
            out[2 * k] = img->bytePool[e];
            out[2 * k + 1] = 0;
            break;
        }
    }
    *pcbNeeded = need;
    return DBR_OK;
}

} // namespace zel
