/*
** parameter_set_walk.h - key 0x101E, written once over a tracer: the
** 192-byte parameter-set record, four fixed-size records chosen by the
** first selector row that matches the integer parameters
** kParameterSetSelectorParams (found through the rows' index when the image
** has one: the index lists equal rows in row
** order, so the first still wins).
**
** Invariants:
**   - the records are opaque: copied byte for byte, never read;
**   - 192 is demanded and reported, but only bytes 0-171 are written: bytes
**     172-191 keep what the caller's buffer held;
**   - the size test comes before the parameters are looked at;
**   - nothing is written (buffer or size word) unless a row matches and
**     every record it names lies inside its table;
**   - no allocation, no lookup, no evaluation;
**   - the hooks (engine/trace_hooks.def: SelectorParam, RowSearch,
**     SelectorMatch) only observe.
*/
#ifndef ZELDB_DRV_PARAMETER_SET_WALK_H
#define ZELDB_DRV_PARAMETER_SET_WALK_H

#include <string.h>

#include "drv/drv.h"
#include "engine/image.h"

namespace zel {

/* The first selector row whose five fields equal the values, or the row
** count when none does: through the image's index of the rows when it has
** one, else by a scan. */
template <class Trace>
uint32_t FirstMatchingRow(const DataBaseImage* img,
                          const int32_t values[PARAMETER_SET_SELECTOR_KEYS], Trace& trace) {
    uint32_t r = 0;
    if (SearchParameterSet(img, values, &r)) {
        trace.RowSearch(r);
        return r;
    }
    for (r = 0; r < img->parameterSetSelectorCount; r++) {
        const uint8_t* row = SelectorRow(img, r);
        bool match = true;
        for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS && match; f++)
            match = SelectorKeyField(row, f) == values[f];
        if (match) break;
    }
    return r;
}

/* The parameter-set handler (the library's BuildParameterSet is this step
** with NoTrace, drv/steps.cpp). */
template <class Trace>
int32_t BuildParameterSet(const DataBaseImage* img, DWORD, const DataBaseQuery* pQuery, DWORD cbBuf,
                          void* pBuf, DWORD* pcbNeeded, Trace& trace) {
    ParameterSetPart parts[PARAMETER_SET_PARTS];
    if (img->parameterSetSelectors == nullptr || !ParameterSetParts(img, parts)) return DBR_FAILED;

    if (pBuf == nullptr || cbBuf < PARAMETER_SET_RECORD_SIZE) {
        *pcbNeeded = PARAMETER_SET_RECORD_SIZE;
        return DBR_MORE_DATA;
    }

    int32_t values[PARAMETER_SET_SELECTOR_KEYS];
    for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS; f++) {
        const bool present = GetIntParam(pQuery, kParameterSetSelectorParams[f], &values[f]);
        trace.SelectorParam(kParameterSetSelectorParams[f], present, present ? values[f] : 0);
        if (!present) return DBR_NO_PARAM;
    }

    const uint32_t r = FirstMatchingRow(img, values, trace);
    const uint8_t* row = r < img->parameterSetSelectorCount ? SelectorRow(img, r) : nullptr;
    trace.SelectorMatch(r, img->parameterSetSelectorCount, row);
    if (row == nullptr) return DBR_NOT_FOUND;

    /* Fields 5 to 8 name one record in each part table. */
    for (uint32_t p = 0; p < PARAMETER_SET_PARTS; p++)
        if (SelectorField(row, PARAMETER_SET_SELECTOR_KEYS + p) >= parts[p].count)
            return DBR_FAILED;
    uint8_t* out = static_cast<uint8_t*>(pBuf);
    for (uint32_t p = 0; p < PARAMETER_SET_PARTS; p++)
        memcpy(out + parts[p].offset,
               parts[p].records +
                   parts[p].size * SelectorField(row, PARAMETER_SET_SELECTOR_KEYS + p),
               parts[p].size);
    *pcbNeeded = PARAMETER_SET_RECORD_SIZE;
    return DBR_OK;
}

} // namespace zel

#endif /* ZELDB_DRV_PARAMETER_SET_WALK_H */
