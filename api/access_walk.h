/*
** access_walk.h - the entry sequence, written once over a tracer: the range
** test, the working copy of the caller's record, a printer opened by name
** and closed, and the hand-off to the family's steps.
**
** A key outside the family's range answers DBR_NOT_FOUND and nothing else
** happens: the record is not read and the buffer and size word are not
** written.  A key in range with no record or no size word answers
** DBR_FAILED, again without touching anything.  Otherwise every later step
** sees a working copy of the caller's record on this stack; a printer that
** this call opened by name is closed before it returns, whatever the result;
** a caller's handle is never closed.  The result is returned unchanged.
**
** The hooks (engine/trace_hooks.def) only observe: PrinterOpened and
** PrinterClosed here, the Drv handlers' and the walk's below.
*/
#ifndef ZELDB_API_ACCESS_WALK_H
#define ZELDB_API_ACCESS_WALK_H

#include "api/query.h"
#include "drv/drv.h"
#include "engine/image.h"
#include "platform/platform.h"

namespace zel {

/* The entry sequence after the range test, for any key: the Drv routes when
** drvRoutes is set, else lookup then read (as every other family, and an
** internal key that a tool asks for). */
template <class Trace>
int32_t AnswerOnWorkingCopy(const DataBaseImage* img, bool drvRoutes, DWORD dwKey,
                            const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded,
                            Trace& trace) {
    /* Every later step may read the record and store a size: without either
    ** pointer the call cannot be answered, and must not fault the caller. */
    if (pQuery == nullptr || pcbNeeded == nullptr) return DBR_FAILED;

    DataBaseQuery work = *pQuery;
    bool opened = false;
    if (pQuery->hPrinter == nullptr && pQuery->pPrinterName != nullptr) {
        opened = PlatformOpenPrinter(pQuery->pPrinterName, &work.hPrinter);
        if (!opened) work.hPrinter = nullptr;
        trace.PrinterOpened(opened);
    }

    int32_t rc;
    if (drvRoutes) {
        rc = DispatchDrvQuery(img, dwKey, &work, cbBuf, pBuf, pcbNeeded, trace);
    } else {
        LeafNode leaf;
        rc = ResolveKey(img, dwKey, &work, &leaf, trace);
        if (rc == DBR_OK) rc = ReadLeafValue(img, &work, cbBuf, pBuf, pcbNeeded, &leaf);
    }

    if (opened) {
        PlatformClosePrinter(work.hPrinter);
        trace.PrinterClosed();
    }
    return rc;
}

/* The whole entry sequence of a family (the library's AccessDataBase is
** this step with NoTrace, entry.cpp). */
template <class Trace>
int32_t AccessDataBase(const DataBaseImage* img, Family family, DWORD dwKey,
                       const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded,
                       Trace& trace) {
    const uint16_t key = static_cast<uint16_t>(dwKey);
    if (key < kFamilyRanges[family].first || key > kFamilyRanges[family].last) return DBR_NOT_FOUND;
    return AnswerOnWorkingCopy(img, family == FAMILY_DRV, dwKey, pQuery, cbBuf, pBuf, pcbNeeded,
                               trace);
}

} // namespace zel

#endif /* ZELDB_API_ACCESS_WALK_H */
