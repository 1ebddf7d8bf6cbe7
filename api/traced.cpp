/*
** traced.cpp - AccessTraced: the library's steps instantiated once more,
** with the tools' recording tracer.  The templates are the ones the library
** compiles with NoTrace, so every branch is the library's.
*/
#include "api/access_walk.h"

namespace zel {

int32_t AccessTraced(const DataBaseImage* img, int family, DWORD dwKey, const DataBaseQuery* pQuery,
                     DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, StepTracer& trace) {
    if (family >= 0 && family <= static_cast<int>(FAMILY_SM))
        return AccessDataBase(img, static_cast<Family>(family), dwKey, pQuery, cbBuf, pBuf,
                              pcbNeeded, trace);
    return AnswerOnWorkingCopy(img, false, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel
