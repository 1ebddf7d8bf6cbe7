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

enum ComputedKind : uint32_t {
    COMPUTED_PAGE_FORMAT_COMMAND = 1,
    COMPUTED_CUSTOM_AREA = 2,
    COMPUTED_PAPER_AREA = 3,
    COMPUTED_PAGE_LENGTH = 4,
    COMPUTED_CLOCK_COMMAND = 5
};

/* The integer parameters the builders read: the paper geometry. */
enum ComputedParam : uint32_t {
    COMPUTED_PARAM_MEDIA = 5,
    COMPUTED_PARAM_PAPER_WIDTH = 25,
    COMPUTED_PARAM_PAPER_LENGTH = 26,
    COMPUTED_PARAM_CUSTOM_WIDTH = 29,
    COMPUTED_PARAM_CUSTOM_LENGTH = 30
};

/* How many integer parameters a query must carry for the kind's builder to
** answer: one more than the highest it reads (0 for the clock, which reads
** none, and for a kind that does not exist).  Fewer: DBR_NO_PARAM. */
inline uint32_t ComputedParamsNeeded(uint32_t kind) {
    switch (kind) {
    case COMPUTED_PAGE_FORMAT_COMMAND:
    case COMPUTED_CUSTOM_AREA:
    case COMPUTED_PAGE_LENGTH: return COMPUTED_PARAM_CUSTOM_LENGTH + 1;
    case COMPUTED_PAPER_AREA: return COMPUTED_PARAM_PAPER_LENGTH + 1;
    default: return 0;
    }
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
