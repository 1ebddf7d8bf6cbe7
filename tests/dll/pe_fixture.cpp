/*
** pe_fixture.cpp - stand-in DLLs for the harness that runs 32-bit DLLs
** under the test loader.  Each exports the seven functions of zeldb.dll and
** answers every query DBR_NOT_FOUND, as zeldb.dll answers a key outside its
** family's range; the macro chooses one fault that the harness must report
** (none: the sound fixture, which it must pass), or an entry point that
** refuses to load.
*/
#include <windows.h>
#include <winspool.h>

#include <stdint.h>

#ifdef FIXTURE_CDECL
#define FIXTURE_API __cdecl
#else
#define FIXTURE_API WINAPI
#endif

namespace {

const int32_t kNotFound = 1, kMoreData = 2;

int32_t Answer(DWORD dwKey, DWORD* pcbNeeded) {
#ifdef FIXTURE_CLOBBERED_EBX
    /* ebx belongs to the caller; the compiler is not told it changes. */
    __asm__ volatile("xorl %%ebx, %%ebx" ::: "memory");
#endif
#ifdef FIXTURE_DIRECTION_FLAG
    /* The direction flag must be clear on return. */
    __asm__ volatile("std");
#endif
#ifdef FIXTURE_LEAKED_BLOCK
    GlobalAlloc(GMEM_FIXED, 24);
#endif
#ifdef FIXTURE_DOUBLE_FREE
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 8);
    GlobalFree(block);
    GlobalFree(block);
#endif
#ifdef FIXTURE_FOREIGN_FREE
    static const char kNotABlock[16] = {0};
    GlobalFree(const_cast<char*>(kNotABlock + 8));
#endif
#ifdef FIXTURE_OPEN_PRINTER
    static const WCHAR kName[] = L"Sweep Printer";
    HANDLE h = nullptr;
    OpenPrinterW(const_cast<WCHAR*>(kName), &h, nullptr);
#endif
#ifdef FIXTURE_WRONG_ANSWER
    if (static_cast<uint16_t>(dwKey) == 0x5000) {
        *pcbNeeded = 4;
        return kMoreData;
    }
#endif
    (void)dwKey;
    (void)pcbNeeded;
    (void)kMoreData;
    return kNotFound;
}

} // namespace

extern "C" {

#define FIXTURE_ACCESS(name)                                                               \
    __declspec(dllexport) int32_t FIXTURE_API name(DWORD dwKey, const void*, DWORD, void*, \
                                                   DWORD* pcbNeeded) {                     \
        return Answer(dwKey, pcbNeeded);                                                   \
    }
FIXTURE_ACCESS(ZEL_AccessRootDataBase)
FIXTURE_ACCESS(ZEL_AccessDrvDataBase)
FIXTURE_ACCESS(ZEL_AccessLMDataBase)
FIXTURE_ACCESS(ZEL_AccessMntDataBase)
FIXTURE_ACCESS(ZEL_AccessPADataBase)
FIXTURE_ACCESS(ZEL_AccessSMDataBase)

/* The entry point accepts the reasons a loader passes at load and unload. */
__declspec(dllexport) BOOL WINAPI DllInitialize(HANDLE, DWORD dwReason, void*) {
#ifdef FIXTURE_REFUSES_ATTACH
    (void)dwReason;
    return FALSE;
#else
    return dwReason == DLL_PROCESS_ATTACH || dwReason == DLL_PROCESS_DETACH;
#endif
}

} // extern "C"
