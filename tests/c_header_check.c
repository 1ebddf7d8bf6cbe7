/*
** c_header_check.c - the public header is plain C11, and the query record
** has the layout that callers build: seven fields at fixed offsets.  Run, it
** calls the shipped library through its exports.
*/
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "zeldb/zeldb.h"

_Static_assert(sizeof(DWORD) == 4, "DWORD is 32 bits");
_Static_assert(sizeof(ZEL_WCHAR) == 2, "names are UTF-16");

/* An option list's record: five 32-bit words, no padding. */
_Static_assert(sizeof(DataBaseOptionRecord) == 20, "option record of 20 bytes");
_Static_assert(offsetof(DataBaseOptionRecord, dwItem) == 0 &&
                   offsetof(DataBaseOptionRecord, dwInfo1) == 4 &&
                   offsetof(DataBaseOptionRecord, dwInfo2) == 8 &&
                   offsetof(DataBaseOptionRecord, dwInfo3) == 12 &&
                   offsetof(DataBaseOptionRecord, dwDefault) == 16,
               "option record words");

#if UINTPTR_MAX == 0xFFFFFFFFu
/* On a 32-bit target every field, pointer or DWORD, takes one 4-byte word with no padding, so
   field i sits at offset 4 * i. */
_Static_assert(sizeof(DataBaseQuery) == 28, "seven 32-bit words");
_Static_assert(offsetof(DataBaseQuery, hPrinter) == 0, "hPrinter");
_Static_assert(offsetof(DataBaseQuery, dwReserved) == 4, "dwReserved");
_Static_assert(offsetof(DataBaseQuery, cStringParams) == 8, "cStringParams");
_Static_assert(offsetof(DataBaseQuery, ppStringParams) == 12, "ppStringParams");
_Static_assert(offsetof(DataBaseQuery, cIntParams) == 16, "cIntParams");
_Static_assert(offsetof(DataBaseQuery, pIntParams) == 20, "pIntParams");
_Static_assert(offsetof(DataBaseQuery, pPrinterName) == 24, "pPrinterName");
#else
/* 64-bit: pointers are 8 bytes and naturally aligned. */
_Static_assert(sizeof(DataBaseQuery) == 48, "64-bit record size");
/* With 8-byte pointers, dwReserved follows the handle at 8, and cStringParams packs beside it at
   12 so ppStringParams lands aligned at 16; cIntParams at 24 is followed by 4 padding bytes, which
   put pIntParams at 32 and make the record 48 bytes. */
_Static_assert(offsetof(DataBaseQuery, hPrinter) == 0, "hPrinter");
_Static_assert(offsetof(DataBaseQuery, dwReserved) == 8, "dwReserved");
_Static_assert(offsetof(DataBaseQuery, cStringParams) == 12, "cStringParams");
_Static_assert(offsetof(DataBaseQuery, ppStringParams) == 16, "ppStringParams");
_Static_assert(offsetof(DataBaseQuery, cIntParams) == 24, "cIntParams");
_Static_assert(offsetof(DataBaseQuery, pIntParams) == 32, "pIntParams");
_Static_assert(offsetof(DataBaseQuery, pPrinterName) == 40, "pPrinterName");
#endif

static int failures = 0;

/* Reports a failed check and goes on, so one run lists every failing check rather than stopping at
   the first. */
static void Check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "c_header_check: %s\n", what);
        failures++;
    }
}

int main(void) {
    const ZEL_ACCESS_FN functions[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                        ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                        ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};
    DataBaseQuery query = {0};
    /* The all-ones value marks need as unwritten, so each refusal below can also be checked to
       leave the size word alone. */
    DWORD need = 0xFFFFFFFFu;
    int f;
    /* The same internal key is put to each of the six family entry points, so none of them hands
       it out. */
    for (f = 0; f < 6; f++)
        Check(functions[f](0x5001, &query, 0, NULL, &need) == DBR_NOT_FOUND && need == 0xFFFFFFFFu,
              "internal key 0x5001 is refused by every family");

    /* Key 0x0002 is the database's version text: size first, then the value. */
    Check(ZEL_AccessRootDataBase(0x0002, &query, 0, NULL, &need) == DBR_MORE_DATA,
          "size query of key 0x0002");
    {
        ZEL_WCHAR text[64];
        DWORD got = 0;
        /* The text is UTF-16 with a NUL, so its size is even and at least one code unit; it must
           fit the 64-unit (128-byte) buffer. */
        Check(need >= 2 && need <= sizeof text && need % 2 == 0, "size of key 0x0002");
        /* A size above 128 bytes skips the value call, which would otherwise write past text. */
        if (need <= sizeof text) {
            Check(ZEL_AccessRootDataBase(0x0002, &query, need, text, &got) == DBR_OK && got == need,
                  "value of key 0x0002");
            /* need / 2 - 1 is the last code unit: a 10-byte answer holds 5 units, so index 4 must
               be the NUL. */
            Check(text[need / 2 - 1] == 0, "key 0x0002 ends with a NUL code unit");
        }
    }
    Check(DllInitialize(NULL, 1, NULL) == 1, "DllInitialize returns TRUE");
    if (failures == 0) printf("c_header_check: C11 header, record layout and exports\n");
    return failures == 0 ? 0 : 1;
}
