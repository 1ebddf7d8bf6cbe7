/*
** parameter_set_walk.h - key 0x101E, written once over a tracer: the
** 192-byte parameter-set record, four fixed-size records chosen by the
** first selector row that matches the integer parameters
** kParameterSetSelectorParams (found through the rows' index when the image
** has one and the tracer allows it: the index lists equal rows in row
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
**   - the hooks only observe:
**       void SelectorParam(uint32_t param, bool present, int32_t value)
**                                  a selector parameter read, in field order
**                                  (the first missing one ends the call)
**       void SelectorMatch(uint32_t row, uint32_t rows, const uint8_t* fields)
**                                  the first row of the rows that matches,
**                                  and its fields; row == rows and fields
**                                  null when none does
*/
#ifndef ZELDB_DRV_PARAMETER_SET_WALK_H
#define ZELDB_DRV_PARAMETER_SET_WALK_H

#include <string.h>

#include "drv/drv.h"
#include "engine/evaluate_walk.h"

namespace zel {

/* One part table of the record: its records, how many, how large each is
** and where it goes in the record. */
struct ParameterSetPart {
    const uint8_t* records;
    uint32_t count;
    uint32_t size;
    uint32_t offset;
};

/* The four part tables, in record order; false when any table is absent. */
inline bool ParameterSetParts(const DataBaseImage* img, ParameterSetPart parts[4]) {
    enum {
        OFFSET_A = 0,
        OFFSET_B = OFFSET_A + PARAMETER_SET_PART_A_SIZE,
        OFFSET_C = OFFSET_B + PARAMETER_SET_PART_B_SIZE,
        OFFSET_D = OFFSET_C + PARAMETER_SET_PART_C_SIZE
    };
    parts[0] = {img->parameterSetPartA, img->parameterSetPartACount, PARAMETER_SET_PART_A_SIZE,
                OFFSET_A};
    parts[1] = {img->parameterSetPartB, img->parameterSetPartBCount, PARAMETER_SET_PART_B_SIZE,
                OFFSET_B};
    parts[2] = {img->parameterSetPartC, img->parameterSetPartCCount, PARAMETER_SET_PART_C_SIZE,
                OFFSET_C};
    parts[3] = {img->parameterSetPartD, img->parameterSetPartDCount, PARAMETER_SET_PART_D_SIZE,
                OFFSET_D};
    for (uint32_t p = 0; p < 4; p++)
        if (parts[p].records == nullptr) return false;
    return true;
}

/* The first selector row whose five fields equal the values, or the row
** count when none does: through the image's index of the rows when it has
** one and the tracer allows it, else by a scan. */
template <class Trace>
uint32_t FirstMatchingRow(const DataBaseImage* img,
                          const int32_t values[PARAMETER_SET_SELECTOR_KEYS]) {
    uint32_t r = 0;
    if (SearchesIndexes<Trace>::value && SearchParameterSet(img, values, &r)) return r;
    for (r = 0; r < img->parameterSetSelectorCount; r++) {
        const uint8_t* row = SelectorRow(img, r);
        bool match = true;
        for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS && match; f++)
            match = SelectorKeyField(row, f) == values[f];
        if (match) break;
    }
    return r;
}

/* The parameter-set handler's steps (BuildParameterSet is the library's
** instance). */
template <class Trace>
int32_t ParameterSetSteps(const DataBaseImage* img, DWORD, const DataBaseQuery* pQuery, DWORD cbBuf,
                          void* pBuf, DWORD* pcbNeeded, Trace& trace) {
    ParameterSetPart parts[4];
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

    const uint32_t r = FirstMatchingRow<Trace>(img, values);
    const uint8_t* row = r < img->parameterSetSelectorCount ? SelectorRow(img, r) : nullptr;
    trace.SelectorMatch(r, img->parameterSetSelectorCount, row);
    if (row == nullptr) return DBR_NOT_FOUND;

    /* Fields 5 to 8 name one record in each part table. */
    for (uint32_t p = 0; p < 4; p++)
        if (SelectorField(row, PARAMETER_SET_SELECTOR_KEYS + p) >= parts[p].count)
            return DBR_FAILED;
    uint8_t* out = static_cast<uint8_t*>(pBuf);
    for (uint32_t p = 0; p < 4; p++)
        memcpy(out + parts[p].offset,
               parts[p].records +
                   parts[p].size * SelectorField(row, PARAMETER_SET_SELECTOR_KEYS + p),
               parts[p].size);
    *pcbNeeded = PARAMETER_SET_RECORD_SIZE;
    return DBR_OK;
}

} // namespace zel

#endif /* ZELDB_DRV_PARAMETER_SET_WALK_H */
