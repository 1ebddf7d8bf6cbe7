/*
** entry.cpp - the six exported query functions and the module entry point.
**
** Each runs AccessDataBase, the entry sequence of access_walk.h compiled
** here once with NoTrace, on the shipped image: the range test before anything is
** read, a working copy of the caller's record, a printer opened by name
** closed before the call returns, the result unchanged.
*/
#include "api/query.h"

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "api/access_walk.h"
#include "content/content.h"

/* Callers build DataBaseQuery themselves: on a 32-bit target it must be
** exactly seven 32-bit words, in this order. */
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DataBaseQuery) == 28, "DataBaseQuery is seven 32-bit words");
static_assert(offsetof(DataBaseQuery, hPrinter) == 0 && offsetof(DataBaseQuery, dwReserved) == 4 &&
                  offsetof(DataBaseQuery, cStringParams) == 8 &&
                  offsetof(DataBaseQuery, ppStringParams) == 12 &&
                  offsetof(DataBaseQuery, cIntParams) == 16 &&
                  offsetof(DataBaseQuery, pIntParams) == 20 &&
                  offsetof(DataBaseQuery, pPrinterName) == 24,
              "DataBaseQuery fields lie at words 0 to 6");
#endif

namespace zel {

int32_t AccessDataBase(const DataBaseImage* img, Family family, DWORD dwKey,
                       const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    NoTrace trace;
    return AccessDataBase(img, family, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel

using zel::AccessDataBase;
using zel::kShippedImage;

extern "C" {

/* One entry point a family (families.def), on the shipped image. */
#define FAMILY(enumerator, name, title, first, last, entryPoint, askedBy)                         \
    int32_t ZEL_API entryPoint(DWORD dwKey, const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, \
                               DWORD* pcbNeeded) {                                                \
        return AccessDataBase(&kShippedImage, zel::enumerator, dwKey, pQuery, cbBuf, pBuf,        \
                              pcbNeeded);                                                         \
    }
#include "api/families.def"

ZEL_BOOL ZEL_API DllInitialize(HANDLE, DWORD, void*) { return 1; }

} // extern "C"

#ifdef _WIN32
/* Every export uses WINAPI: on i686 a function of another calling
** convention has another type, and the build stops here. */
namespace {
using std::is_same;
typedef int32_t(WINAPI* WinapiAccessFn)(DWORD, const DataBaseQuery*, DWORD, void*, DWORD*);
typedef BOOL(WINAPI* WinapiEntryFn)(HANDLE, DWORD, LPVOID);
static_assert(is_same<ZEL_ACCESS_FN, WinapiAccessFn>::value, "ZEL_ACCESS_FN is not WINAPI");
#define FAMILY(enumerator, name, title, first, last, entryPoint, askedBy) \
    static_assert(is_same<decltype(&entryPoint), WinapiAccessFn>::value, "not WINAPI");
#include "api/families.def"
static_assert(is_same<decltype(&DllInitialize), WinapiEntryFn>::value, "not WINAPI");
} // namespace
#endif
