/*
** platform.h - everything the library needs of the operating system.
**
** Three implementations link in place of one another: win32.cpp (the
** spooler and kernel), posix.cpp (a plain-text printer store and the C
** library), and the test double in tests/.  The library calls nothing of
** the system but through these functions.  The fixed-layout readers and
** writers every layer shares (records.h) come in through this header too.
*/
#ifndef ZELDB_PLATFORM_PLATFORM_H
#define ZELDB_PLATFORM_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "platform/records.h"
#include "zeldb/zeldb.h"

namespace zel {

/* Opens the printer of that NUL-terminated UTF-16 name into *phPrinter.
** Returns false (and leaves *phPrinter as it was) when there is none. */
bool PlatformOpenPrinter(const ZEL_WCHAR* pName, HANDLE* phPrinter);

/* Closes a handle that PlatformOpenPrinter gave. */
void PlatformClosePrinter(HANDLE hPrinter);

/* Reads the printer-data value of that NUL-terminated UTF-16 name into
** pValue, which holds cbValue bytes.  Returns 0 on success; any other value
** is a failure, a value larger than cbValue among them.  A value shorter
** than cbValue fills only its own bytes. */
uint32_t PlatformGetPrinterData(HANDLE hPrinter, const ZEL_WCHAR* pName, void* pValue,
                                uint32_t cbValue, uint32_t* pcbNeeded);

/* The user's country code as decimal text.  With cchBuf 0 it returns the
** length the text needs, NUL included; otherwise it fills pBuf and returns
** the length written, NUL included.  0 is a failure. */
int PlatformGetCountryCode(char* pBuf, int cchBuf);

struct PlatformTime {
    uint16_t year, month, day, hour, minute, second;
};

/* The local date and time. */
void PlatformGetLocalTime(PlatformTime* pTime);

/* Fixed scratch memory; PlatformAlloc returns NULL when none can be had.
** PlatformFree ignores NULL. */
void* PlatformAlloc(size_t cb);
void PlatformFree(void* p);

} // namespace zel

#endif /* ZELDB_PLATFORM_PLATFORM_H */
