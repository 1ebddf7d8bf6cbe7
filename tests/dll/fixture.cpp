/*
** fixture.cpp - stand-in DLLs that each break one rule that check_dll.sh
** enforces, so that the check is seen to fail on each fault.  Built with
** the same link options as zeldb.dll; the .def file and the macros below
** choose the fault.
*/
#include "zeldb/zeldb.h"

#ifdef FIXTURE_WRITABLE_DATA
static int callCount;
#define TOUCH() (callCount++)
#else
#define TOUCH() ((void)0)
#endif

extern "C" {

#define FIXTURE_ACCESS(name)                                                  \
    int32_t ZEL_API name(DWORD, const DataBaseQuery*, DWORD, void*, DWORD*) { \
        TOUCH();                                                              \
        return DBR_NOT_FOUND;                                                 \
    }
FIXTURE_ACCESS(ZEL_AccessRootDataBase)
FIXTURE_ACCESS(ZEL_AccessDrvDataBase)
FIXTURE_ACCESS(ZEL_AccessLMDataBase)
FIXTURE_ACCESS(ZEL_AccessMntDataBase)
FIXTURE_ACCESS(ZEL_AccessPADataBase)
FIXTURE_ACCESS(ZEL_AccessSMDataBase)
FIXTURE_ACCESS(ZEL_AccessExtraDataBase)

ZEL_BOOL ZEL_API DllInitialize(HANDLE, DWORD, void*) {
#ifdef FIXTURE_FOREIGN_IMPORT
    MessageBeep(0);
#endif
    return 1;
}

} // extern "C"
