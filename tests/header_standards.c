/*
** header_standards.c - compiled, never run: the public headers (zeldb.h,
** keys.h) in C89 to C23 and C++98 to C++20 (check_header_standards.sh), by
** a program that uses every name zeldb.h declares.  With OWN_WIN32_TYPES the program brings
** its own DWORD and HANDLE, as a Windows compatibility layer does, and
** keeps the header's out with ZELDB_NO_WIN32_TYPES.
*/
#ifdef OWN_WIN32_TYPES
typedef unsigned long DWORD; /* not the header's uint32_t */
typedef struct OwnHandle* HANDLE;
#define ZELDB_NO_WIN32_TYPES
#endif
#include <stddef.h>
#include <string.h>

#include <zeldb/keys.h>
#include <zeldb/zeldb.h>

#if !defined(ZELDB_VERSION_MAJOR) || !defined(ZELDB_VERSION_MINOR) || \
    !defined(ZELDB_VERSION_PATCH) || !defined(ZELDB_VERSION)
#error "zeldb.h gives no version"
#endif
#if ZELDB_VERSION_MAJOR < 1
#error "zeldb.h: ZELDB_VERSION_MAJOR is not a number"
#endif

/* Sizes, as a compile-time check in every language (an array of size 0 is
** an error under -Wpedantic -Werror); c_header_check.c checks the layout. */
typedef char option_record_is_20_bytes[sizeof(DataBaseOptionRecord) == 20 ? 1 : 0];
typedef char dword_is_32_bits[sizeof(ZEL_DWORD) == 4 ? 1 : 0];
typedef char wchar_is_16_bits[sizeof(ZEL_WCHAR) == 2 ? 1 : 0];

int header_standards(void);
int header_standards(void) {
    static const ZEL_WCHAR name[] = {'P', 0};
    const ZEL_ACCESS_FN functions[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                        ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                        ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};
    DataBaseQuery q;
    DataBaseOptionRecord options[4];
    ZEL_DWORD size = 0, sum;
    ZEL_HANDLE module = NULL;
    int32_t rc;
    memset(&q, 0, sizeof q);
    memset(options, 0, sizeof options);
    q.pPrinterName = name;
    q.cIntParams = ZELDB_PARAM_PAPER_CODE + ZELDB_STRING_PARAM_OPERATION;
    rc = functions[1](ZELDB_KEY_PAPER_SIZES, &q, 80u, options, &size);
    if (rc != DBR_OK && rc != DBR_MORE_DATA && rc != DBR_NOT_FOUND && rc != DBR_NO_KEY &&
        rc != DBR_FAILED && rc != DBR_NO_STRING_PARAM && rc != DBR_NO_PARAM && rc != DBR_NO_PRINTER)
        return 1;
    sum = options[0].dwItem + options[0].dwInfo1 + options[0].dwInfo2 + options[0].dwInfo3 +
          options[0].dwDefault;
    return sum == 0u && DllInitialize(module, 0u, NULL) == 1 && sizeof(ZELDB_VERSION) > 1u;
}
