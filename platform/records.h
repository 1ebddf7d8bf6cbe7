/*
** records.h - reading and writing the fixed-layout fields of the image, the
** delivered values and the query record.
**
** Every multi-byte number in the image and in a delivered value is
** little-endian and may lie at any byte offset, so no alignment is
** assumed.  These helpers are pure inline functions that call nothing (a
** fixed-size memcpy is one move).  They live beside the platform layer, at
** the bottom, so that every layer (computed/ too) reads them from below.
*/
#ifndef ZELDB_PLATFORM_RECORDS_H
#define ZELDB_PLATFORM_RECORDS_H

#include <stdint.h>
#include <string.h>

#include "zeldb/zeldb.h"

namespace zel {

/* On a little-endian host a field is its bytes in memory order: one
** unaligned load or store through memcpy (a fixed-size memcpy compiles to a
** single move, and calls nothing).  Elsewhere the bytes are put together
** one at a time. */
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZELDB_LITTLE_ENDIAN_HOST 1
#elif defined(_WIN32)
#define ZELDB_LITTLE_ENDIAN_HOST 1
#else
#define ZELDB_LITTLE_ENDIAN_HOST 0
#endif

#if ZELDB_LITTLE_ENDIAN_HOST
inline uint16_t ReadLE16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t ReadLE32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
inline void WriteLE16(uint8_t* p, uint16_t v) { memcpy(p, &v, sizeof v); }
inline void WriteLE32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }
#else
inline uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void WriteLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
#endif

/* Integer parameter k of a query, or false when it is missing. */
inline bool GetIntParam(const DataBaseQuery* q, uint32_t k, int32_t* pValue) {
    if (q == nullptr || q->pIntParams == nullptr || k >= q->cIntParams) return false;
    *pValue = q->pIntParams[k];
    return true;
}

} // namespace zel

#endif /* ZELDB_PLATFORM_RECORDS_H */
