/*
** zeldb.h - the public C interface of the printer-model capability database.
**
** Six query functions, one per database family, and the module entry point.
** Every query function takes a 16-bit key (the low half of dwKey), a query
** record, a caller-owned buffer and a size word, and returns a DBR_ code.
**
** The ABI is fixed: on Windows the functions use WINAPI and the Windows
** types; elsewhere DWORD is uint32_t, HANDLE is void*, a UTF-16 unit is
** char16_t and a result is int32_t.  DataBaseQuery has natural alignment;
** on a 32-bit target it is exactly seven 32-bit words.
*/
#ifndef ZELDB_ZELDB_H
#define ZELDB_ZELDB_H

#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
typedef WCHAR ZEL_WCHAR;
typedef BOOL ZEL_BOOL;
#define ZEL_API WINAPI
#define ZEL_EXPORT
#else
#ifndef __cplusplus
#include <uchar.h>
#endif
typedef uint32_t DWORD;
typedef void* HANDLE;
typedef char16_t ZEL_WCHAR;
typedef int32_t ZEL_BOOL;
#define ZEL_API
#define ZEL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
    DBR_OK = 0,
    DBR_NOT_FOUND = 1,
    DBR_MORE_DATA = 2,
    DBR_NO_KEY = 3,
    DBR_FAILED = -1,
    DBR_NO_STRING_PARAM = -2,
    DBR_NO_PARAM = -3,
    DBR_NO_PRINTER = -4
};

/* The query record.  The library only reads it, and only during a call. */
typedef struct DataBaseQuery {
    HANDLE hPrinter;                   /* open spooler handle, or NULL        */
    DWORD dwReserved;                  /* never interpreted                   */
    DWORD cStringParams;               /* number of string parameters         */
    const char* const* ppStringParams; /* NUL-terminated; a NULL entry is ""  */
    DWORD cIntParams;                  /* number of integer parameters        */
    const int32_t* pIntParams;         /* signed 32-bit integer parameters    */
    const ZEL_WCHAR* pPrinterName;     /* opened when hPrinter is NULL        */
} DataBaseQuery;

typedef int32_t(ZEL_API* ZEL_ACCESS_FN)(DWORD dwKey, const DataBaseQuery* pQuery, DWORD cbBuf,
                                        void* pBuf, DWORD* pcbNeeded);

ZEL_EXPORT int32_t ZEL_API ZEL_AccessRootDataBase(DWORD dwKey, const DataBaseQuery* pQuery,
                                                  DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessDrvDataBase(DWORD dwKey, const DataBaseQuery* pQuery,
                                                 DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessLMDataBase(DWORD dwKey, const DataBaseQuery* pQuery,
                                                DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessMntDataBase(DWORD dwKey, const DataBaseQuery* pQuery,
                                                 DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessPADataBase(DWORD dwKey, const DataBaseQuery* pQuery,
                                                DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessSMDataBase(DWORD dwKey, const DataBaseQuery* pQuery,
                                                DWORD cbBuf, void* pBuf, DWORD* pcbNeeded);

/* Module entry point: ignores its arguments and returns TRUE. */
ZEL_EXPORT ZEL_BOOL ZEL_API DllInitialize(HANDLE hModule, DWORD dwReason, void* pReserved);

#ifdef __cplusplus
}
#endif

#endif /* ZELDB_ZELDB_H */
