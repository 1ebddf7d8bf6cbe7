/*
** win32.cpp - the platform layer on Windows: the spooler and the kernel.
*/
#include "platform/platform.h"

#include <winspool.h>

namespace zel {

/* OpenPrinterW may write its handle variable even when it fails: the
** caller's is written only on success. */
bool PlatformOpenPrinter(const ZEL_WCHAR* pName, HANDLE* phPrinter) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(pName), &h, nullptr)) return false;
    *phPrinter = h;
    return true;
}

void PlatformClosePrinter(HANDLE hPrinter) { ClosePrinter(hPrinter); }

uint32_t PlatformGetPrinterData(HANDLE hPrinter, const ZEL_WCHAR* pName, void* pValue,
                                uint32_t cbValue, uint32_t* pcbNeeded) {
    DWORD type = REG_DWORD, needed = 0;
    const DWORD status = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pName), &type,
                                         static_cast<LPBYTE>(pValue), cbValue, &needed);
    if (pcbNeeded != nullptr) *pcbNeeded = needed;
    return status;
}

int PlatformGetCountryCode(char* pBuf, int cchBuf) {
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, pBuf, cchBuf);
}

/* The tools build this layer with ZELDB_TOOL_CLOCK and bring their own
** clock (tools/cli/shared/clock.cpp), which can hold the time still. */
#ifndef ZELDB_TOOL_CLOCK
void PlatformGetLocalTime(PlatformTime* pTime) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    pTime->year = st.wYear;
    pTime->month = st.wMonth;
    pTime->day = st.wDay;
    pTime->hour = st.wHour;
    pTime->minute = st.wMinute;
    pTime->second = st.wSecond;
}
#endif

void* PlatformAlloc(size_t cb) { return GlobalAlloc(GMEM_FIXED, cb); }

void PlatformFree(void* p) {
    if (p != nullptr) GlobalFree(p);
}

} // namespace zel
