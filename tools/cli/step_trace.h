/*
** step_trace.h - the library's own steps run with a tracer that records
** them: the entry sequence, the Drv dispatcher and handlers, the lookup and
** the evaluator, each the template the library instantiates with a tracer
** that observes nothing (api/access_walk.h and below).
**
** StepTracer has every hook, empty (the library's own AccessNoTrace); a
** tracer derives from it and hides the hooks it records.  It records steps (each step runs its template with
** it, not the library's compiled instance) and scans blocks of guards and
** cases instead of searching their indexes, so that every guard and case
** tried is seen.  A tracer can only observe: the answers are the library's.
*/
#ifndef ZELDB_TOOLS_CLI_STEP_TRACE_H
#define ZELDB_TOOLS_CLI_STEP_TRACE_H

#include <functional>

#include "api/access_walk.h"
#include "tools/cli/cli.h"

namespace zel::cli {

struct StepTracer : zel::AccessNoTrace {
    static constexpr bool kRecordsSteps = true;
    static constexpr bool kSearchIndexes = false;
};

/* One call of the entry sequence on the database's image, with a tracer: a
** family's key as its exported function answers it, an internal key
** (FAMILY_INTERNAL) looked up and read with the same working copy and
** printer.  A tracer without kRecordsSteps runs the library's compiled
** steps. */
template <class Trace>
int32_t AccessTraced(const Database& db, int family, DWORD key, const DataBaseQuery* q, DWORD cbBuf,
                     void* pBuf, DWORD* pcbNeeded, Trace& trace) {
    if (family >= 0 && family <= static_cast<int>(zel::FAMILY_SM))
        return zel::AccessSteps(db.img, static_cast<zel::Family>(family), key, q, cbBuf, pBuf,
                                pcbNeeded, trace);
    return zel::AnswerOnWorkingCopy(db.img, false, key, q, cbBuf, pBuf, pcbNeeded, trace);
}

/* Ask's size negotiation over any one call (database.cpp). */
using AccessCall = std::function<int32_t(const DataBaseQuery*, DWORD, void*, DWORD*)>;
Answer AskThrough(const AccessCall& call, Query& query, int64_t buffer);

/* Ask with a tracer: every call it makes runs the library's steps with it.
** The answer's shape is left SHAPE_UNKNOWN. */
template <class Trace>
Answer AskTraced(const Database& db, int family, uint16_t key, Query& query, Trace& trace,
                 int64_t buffer = -1) {
    return AskThrough(
        [&](const DataBaseQuery* q, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
            return AccessTraced(db, family, key, q, cbBuf, pBuf, pcbNeeded, trace);
        },
        query, buffer);
}

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_STEP_TRACE_H */
