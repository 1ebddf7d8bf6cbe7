/*
** msvc_caller.c - a program with no C runtime, linked by lld-link against
** the bundle's MSVC import library zeldb.lib (x64, and x86 to resolve the
** stdcall names).  Its entry point asks the size of paper 9 with the
** two-call protocol and returns the outcome as the exit code: 0 when the
** answer is 21000 x 29700, else the step that failed.  It calls nothing
** but zeldb.dll, so it needs no kernel32 import of its own.
*/
#include <zeldb/zeldb.h>

int ZEL_API zeldb_caller_entry(void);
int ZEL_API zeldb_caller_entry(void) {
    int32_t params[29];
    int32_t size[2];
    DataBaseQuery q;
    DWORD need = 0;
    int k;
    for (k = 0; k < 29; k++) params[k] = 0;
    params[28] = 9;
    q.hPrinter = 0;
    q.dwReserved = 0;
    q.cStringParams = 0;
    q.ppStringParams = 0;
    q.cIntParams = 29;
    q.pIntParams = params;
    q.pPrinterName = 0;
    if (ZEL_AccessDrvDataBase(0x1003, &q, 0, 0, &need) != DBR_MORE_DATA) return 10;
    if (need != sizeof size) return 11;
    if (ZEL_AccessDrvDataBase(0x1003, &q, need, size, &need) != DBR_OK) return 12;
    if (size[0] != 21000 || size[1] != 29700) return 13;
    return 0;
}
