/*
** query.h - the exported entry points.
**
** Each entry point tests the key's low 16 bits against its family's range
** before it reads anything, works on a private copy of the caller's record,
** opens a printer named by the caller (and closes it before returning), and
** returns the inner result unchanged.  AccessDataBase runs that sequence on
** any image, so that tests can drive it on fixture images.
*/
#ifndef ZELDB_API_QUERY_H
#define ZELDB_API_QUERY_H

#include <stdint.h>

#include "engine/image.h"

namespace zel {

/* The families (families.def), numbered from 0 in ordinal order. */
enum Family : uint32_t {
#define FAMILY(enumerator, name, title, first, last, entryPoint, askedBy) enumerator,
#include "api/families.def"
    FAMILY_COUNT
};
/* Their number, for a loop over an int family (the tools' FAMILY_INTERNAL is -1). */
constexpr int kFamilyCount = static_cast<int>(FAMILY_COUNT);

struct FamilyRange {
    uint16_t first;
    uint16_t last;
};

/* Keys accepted by each family, both bounds included.  Defined here, so
** that the description tools read the same ranges without the library. */
inline constexpr FamilyRange kFamilyRanges[FAMILY_COUNT] = {
#define FAMILY(enumerator, name, title, first, last, entryPoint, askedBy) {first, last},
#include "api/families.def"
};

/* A family's name ("drv") and title ("Drv"), and who asks it. */
struct FamilyText {
    const char* name;
    const char* title;
    const char* askedBy;
};
inline constexpr FamilyText kFamilyTexts[FAMILY_COUNT] = {
#define FAMILY(enumerator, name, title, first, last, entryPoint, askedBy) {name, title, askedBy},
#include "api/families.def"
};

int32_t AccessDataBase(const DataBaseImage* img, Family family, DWORD dwKey,
                       const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);

/* The same entry sequence, every step run with a recording tracer (the
** tools' StepTracer, engine/trace.h): the branches taken and the answer are
** the library's, and the tracer is told each step.  A family outside
** FAMILY_ROOT..FAMILY_SM asks an internal key, which no entry point takes:
** looked up and read with the same working copy and printer.  Built into
** the tools and the tests (traced.cpp), never into the library. */
int32_t AccessTraced(const DataBaseImage* img, int family, DWORD dwKey, const DataBaseQuery* pQuery,
                     DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, StepTracer& trace);

} // namespace zel

#endif /* ZELDB_API_QUERY_H */
