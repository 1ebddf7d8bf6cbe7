/*
** dll_harness.h - zeldb.dll as the tests call it: loaded by the test loader
** against the stand-ins, every export called through the stdcall thunk, and
** after every call the stand-ins checked: a convention fault, a contract
** fault, a block still live or a printer handle still open is a fault of
** that call.
*/
#ifndef ZELDB_TESTS_PE_DLL_HARNESS_H
#define ZELDB_TESTS_PE_DLL_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/pe/pe_image.h"
#include "zeldb/zeldb.h"

namespace pe {

/* The six query functions by family (Root, Drv, LM, Mnt, PA, SM), then
** DllInitialize: their names, and their ordinals in zeldb.def. */
extern const char* const kExportNames[7];

struct Dll {
    Module module;
    void* functions[7] = {};
};

/* The DLL of that name in the 32-bit DLL build (zeldb.dll, or a fixture). */
std::string BuiltDll(const char* name);

/* Away from the preferred base, unless the environment variable
** ZELDB_PE_AT_PREFERRED_BASE is set to 1. */
Placement RequestedPlacement();

/* Loads the DLL and finds the seven exports by name. */
bool LoadDll(const std::string& path, Placement placement, Dll* dll, std::string* error);

struct Reply {
    int32_t rc = 0;
    std::vector<std::string> faults; /* of this call, each naming the call */
};

/* ZEL_Access<family>DataBase(key, q, cbBuf, pBuf, pcbNeeded) in the DLL. */
Reply CallAccess(const Dll& dll, int family, uint32_t key, const DataBaseQuery* q, uint32_t cbBuf,
                 void* pBuf, uint32_t* pcbNeeded);

/* DllInitialize(hModule, reason, reserved) in the DLL. */
Reply CallInitialize(const Dll& dll, void* hModule, uint32_t reason, void* reserved);

} // namespace pe

#endif
