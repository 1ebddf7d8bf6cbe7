/*
** parameter_set.cpp - key 0x101E: the 192-byte parameter-set record, four
** fixed-size records chosen by the first selector row that matches integer
** parameters 4, 9, 5, 8 and 6 (found through the rows' index when the image
** has one: it lists equal rows in row order, so the first still wins).
**
** Invariants:
**   - the records are opaque: copied byte for byte, never read;
**   - 192 is demanded and reported, but only bytes 0-171 are written: bytes
**     172-191 keep what the caller's buffer held;
**   - the size test comes before the parameters are looked at;
**   - nothing is written (buffer or size word) unless a row matches and
**     every record it names lies inside its table;
**   - no allocation, no lookup, no evaluation.
*/
#include <string.h>

#include "drv/drv.h"

namespace zel {

namespace {

/* Where each part goes in the record, and how large it is. */
enum {
    OFFSET_PART_A = 0,
    OFFSET_PART_B = OFFSET_PART_A + PARAMETER_SET_PART_A_SIZE,
    OFFSET_PART_C = OFFSET_PART_B + PARAMETER_SET_PART_B_SIZE,
    OFFSET_PART_D = OFFSET_PART_C + PARAMETER_SET_PART_C_SIZE
};

/* The integer parameters that the five selector fields match, in row order. */
const uint32_t kSelectorParams[5] = {4, 9, 5, 8, 6};

struct PartTable {
    const uint8_t* records;
    uint32_t count;
    uint32_t size;
    uint32_t offset;
};

} // namespace

int32_t BuildParameterSet(const DataBaseImage* img, DWORD, const DataBaseQuery* pQuery,
                          DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    const PartTable parts[4] = {
        {img->parameterSetPartA, img->parameterSetPartACount, PARAMETER_SET_PART_A_SIZE,
         OFFSET_PART_A},
        {img->parameterSetPartB, img->parameterSetPartBCount, PARAMETER_SET_PART_B_SIZE,
         OFFSET_PART_B},
        {img->parameterSetPartC, img->parameterSetPartCCount, PARAMETER_SET_PART_C_SIZE,
         OFFSET_PART_C},
        {img->parameterSetPartD, img->parameterSetPartDCount, PARAMETER_SET_PART_D_SIZE,
         OFFSET_PART_D},
    };
    if (img->parameterSetSelectors == nullptr) return DBR_FAILED;
    for (const PartTable& part : parts)
        if (part.records == nullptr) return DBR_FAILED;

    if (pBuf == nullptr || cbBuf < PARAMETER_SET_RECORD_SIZE) {
        *pcbNeeded = PARAMETER_SET_RECORD_SIZE;
        return DBR_MORE_DATA;
    }

    int32_t params[5];
    for (uint32_t f = 0; f < 5; f++)
        if (!GetIntParam(pQuery, kSelectorParams[f], &params[f])) return DBR_NO_PARAM;

    /* The first matching row: through the image's index of the rows when it
    ** has one, else by a scan. */
    uint32_t r = 0;
    if (!SearchParameterSet(img, params, &r)) {
        for (r = 0; r < img->parameterSetSelectorCount; r++) {
            const uint8_t* row = SelectorRow(img, r);
            bool match = true;
            for (uint32_t f = 0; f < 5 && match; f++)
                match = SelectorKeyField(row, f) == params[f];
            if (match) break;
        }
    }
    if (r < img->parameterSetSelectorCount) {
        const uint8_t* row = SelectorRow(img, r);

        /* Fields 5 to 8 name one record in each part table. */
        for (uint32_t p = 0; p < 4; p++)
            if (SelectorField(row, PARAMETER_SET_SELECTOR_KEYS + p) >= parts[p].count) return DBR_FAILED;
        uint8_t* out = static_cast<uint8_t*>(pBuf);
        for (uint32_t p = 0; p < 4; p++)
            memcpy(out + parts[p].offset, parts[p].records + parts[p].size * SelectorField(row, PARAMETER_SET_SELECTOR_KEYS + p),
                   parts[p].size);
        *pcbNeeded = PARAMETER_SET_RECORD_SIZE;
        return DBR_OK;
    }
    return DBR_NOT_FOUND;
}

} // namespace zel
