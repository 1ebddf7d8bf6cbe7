/*
** derived.cpp - derived query records: fresh DataBaseQuery records of a
** fixed shape for the engine's inner questions.
**
** One fixed block from the platform layer holds the seven words, then the
** integer array, then the string-pointer array (at the next pointer
** boundary).  The block is cleared when
** it is taken, so every element that neither the source nor the requester
** sets reads as 0 (or as a NULL string, which stands for the empty text).
** pPrinterName is never read in a derived record and stays NULL.
*/
#include "engine/image.h"

#include <string.h>

#include "platform/platform.h"

namespace zel {

namespace {

struct ShapeCounts {
    uint32_t ints;
    uint32_t strings;
};

const ShapeCounts kShapes[] = {
    {1, 1},  /* DQS_PRINTER_DATA_NAME */
    {57, 0}, /* DQS_OPTION_ITEM */
};

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

} // namespace

DataBaseQuery* AllocDerivedQuery(uint32_t shape, const DataBaseQuery* pSource) {
    if (shape >= sizeof kShapes / sizeof kShapes[0]) return nullptr;
    const ShapeCounts counts = kShapes[shape];
    /* The string pointers start at the next pointer boundary behind the
    ** integers: on a 64-bit target an odd integer count would leave them
    ** misaligned. */
    const size_t intsEnd = sizeof(DataBaseQuery) + counts.ints * sizeof(int32_t);
    const size_t stringsAt = (intsEnd + alignof(const char*) - 1) & ~(alignof(const char*) - 1);
    const size_t size = stringsAt + counts.strings * sizeof(char*);
    void* block = PlatformAlloc(size);
    if (block == nullptr) return nullptr;
    memset(block, 0, size);

    DataBaseQuery* q = static_cast<DataBaseQuery*>(block);
    int32_t* ints = reinterpret_cast<int32_t*>(q + 1);
    const char** strings = reinterpret_cast<const char**>(static_cast<char*>(block) + stringsAt);

    if (pSource != nullptr) {
        q->hPrinter = pSource->hPrinter;
        q->dwReserved = pSource->dwReserved;
    }
    q->cStringParams = counts.strings;
    q->ppStringParams = counts.strings != 0 ? strings : nullptr;
    if (counts.strings != 0 && pSource != nullptr && pSource->ppStringParams != nullptr) {
        const uint32_t n = Min(counts.strings, pSource->cStringParams);
        for (uint32_t i = 0; i < n; i++) strings[i] = pSource->ppStringParams[i];
    }
    q->cIntParams = counts.ints;
    q->pIntParams = ints;
    if (pSource != nullptr && pSource->pIntParams != nullptr) {
        const uint32_t n = Min(counts.ints, pSource->cIntParams);
        for (uint32_t i = 0; i < n; i++) ints[i] = pSource->pIntParams[i];
    }
    return q;
}

void FreeDerivedQuery(DataBaseQuery* pDerived) { PlatformFree(pDerived); }

} // namespace zel
