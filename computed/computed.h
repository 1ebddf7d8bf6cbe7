/*
** computed.h - leaves whose value is built when it is read.
**
** Every builder stores its value's size through pcbNeeded first, on every
** path; a NULL buffer or one below that size answers DBR_MORE_DATA before
** any parameter or the clock is looked at; the buffer is written only after
** every test has passed.
*/
#ifndef ZELDB_COMPUTED_COMPUTED_H
#define ZELDB_COMPUTED_COMPUTED_H

#include <stdint.h>

#include "zeldb/zeldb.h"

namespace zel {

/* The computed kinds, from computed_kinds.def. */
enum ComputedKind : uint32_t {
#define COMPUTED_KIND(enumerator, number, name, size, p0, p1, p2, builds) enumerator = number,
#include "computed/computed_kinds.def"
};

/* What each kind builds, its size and the integer parameters it reads: the
** builders take their sizes and parameter numbers from this table, and the
** tools their explanations.  Only its constants reach the library's code. */
enum : uint32_t { COMPUTED_NO_PARAM = 0xFFFFFFFFu, COMPUTED_MAX_PARAMS = 3 };
struct ComputedKindInfo {
    uint32_t kind;
    const char* name;
    uint32_t size;
    uint32_t params[COMPUTED_MAX_PARAMS]; /* in the order read; COMPUTED_NO_PARAM after the last */
    const char* builds;
};
inline constexpr ComputedKindInfo kComputedKinds[] = {
#define COMPUTED_KIND(enumerator, number, name, size, p0, p1, p2, builds) \
    {number, name, size, {p0, p1, p2}, builds},
#include "computed/computed_kinds.def"
};
inline constexpr uint32_t kComputedKindCount = sizeof kComputedKinds / sizeof kComputedKinds[0];

/* The kind's entry, or null for a number that is no kind. */
constexpr const ComputedKindInfo* FindComputedKind(uint32_t kind) {
    for (const ComputedKindInfo& k : kComputedKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}
/* How many integer parameters a query needs for the kind's builder: one
** more than the largest it reads (0 when it reads none). */
constexpr uint32_t ComputedIntParamsNeeded(const ComputedKindInfo& k) {
    uint32_t need = 0;
    for (uint32_t p : k.params)
        if (p != COMPUTED_NO_PARAM && p + 1 > need) need = p + 1;
    return need;
}
/* The same for a kind by number: 0 for a number that is no kind.  Fewer
** parameters than this: DBR_NO_PARAM. */
constexpr uint32_t ComputedParamsNeeded(uint32_t kind) {
    const ComputedKindInfo* k = FindComputedKind(kind);
    return k ? ComputedIntParamsNeeded(*k) : 0;
}

/* DBR_NOT_FOUND, with nothing written, for a kind other than 1 to 5. */
int32_t BuildComputedValue(uint16_t kind, const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf,
                           DWORD* pcbNeeded);

int32_t BuildPageFormat(uint16_t kind, const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf,
                        DWORD* pcbNeeded);
int32_t BuildCustomArea(const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
int32_t BuildPaperArea(const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
int32_t BuildClockCommand(const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);

} // namespace zel

#endif /* ZELDB_COMPUTED_COMPUTED_H */
