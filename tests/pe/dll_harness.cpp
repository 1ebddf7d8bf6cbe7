/*
** dll_harness.cpp - see dll_harness.h.
*/
#include "tests/pe/dll_harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tests/pe/standins.h"
#include "tests/pe/stdcall_thunk.h"

namespace pe {

// Indices 0–5 are the family numbers CallAccess takes and index 6 is the one CallInitialize uses;
// LoadDll looks each export up by exactly this name.
const char* const kExportNames[7] = {"ZEL_AccessRootDataBase", "ZEL_AccessDrvDataBase",
                                     "ZEL_AccessLMDataBase",   "ZEL_AccessMntDataBase",
                                     "ZEL_AccessPADataBase",   "ZEL_AccessSMDataBase",
                                     "DllInitialize"};

namespace {

// Keeps the low 32 bits of a host pointer as one stdcall argument word for the 32-bit DLL.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Faults still pending are taken first and labelled "before", so only faults raised during
// CallStdcall or found right after it are charged to this call.
Reply Call(const void* fn, const uint32_t* args, uint32_t count, const std::string& what) {
    /* Faults left over from before the call are not this call's. */
    std::vector<std::string> before = TakeStandinFaults();
    Reply r;
    for (const std::string& f : before) r.faults.push_back("before " + what + ": " + f);
    const CallResult c = CallStdcall(fn, args, count);
    // The 32-bit eax is read back as the signed result code.
    r.rc = static_cast<int32_t>(c.eax);
    if (!c.fault.empty()) r.faults.push_back(what + ": " + c.fault);
    for (const std::string& f : TakeStandinFaults()) r.faults.push_back(what + ": " + f);
    return r;
}

} // namespace

// ZELDB_PE_DLL_DIR is a string literal joined to "/" at compile time.
std::string BuiltDll(const char* name) { return std::string(ZELDB_PE_DLL_DIR "/") + name; }

Placement RequestedPlacement() {
    // Only the exact value "1" selects the preferred base; unset, "0" or "true" all load away from
    // it.
    const char* v = getenv("ZELDB_PE_AT_PREFERRED_BASE");
    return v != nullptr && strcmp(v, "1") == 0 ? PE_AT_PREFERRED_BASE : PE_AWAY_FROM_PREFERRED_BASE;
}

bool LoadDll(const std::string& path, Placement placement, Dll* dll, std::string* error) {
    if (!Load(path, placement, Standins(), &dll->module, error)) return false;
    for (int i = 0; i < 7; i++) {
        dll->functions[i] = ExportByName(dll->module, kExportNames[i]);
        if (dll->functions[i] == nullptr) {
            *error = path + " does not export " + kExportNames[i];
            // A missing export unloads the module, so the caller never gets a partly bound Dll.
            Unload(&dll->module);
            return false;
        }
    }
    return true;
}

Reply CallAccess(const Dll& dll, int family, uint32_t key, const DataBaseQuery* q, uint32_t cbBuf,
                 void* pBuf, uint32_t* pcbNeeded) {
    // Five words in the C signature's order; a stdcall callee must pop all 20 bytes.
    const uint32_t args[5] = {key, Word(q), cbBuf, Word(pBuf), Word(pcbNeeded)};
    char what[96];
    // This text prefixes every fault of the call, so each fault names the export, key and cbBuf.
    snprintf(what, sizeof what, "%s(0x%04X, cbBuf %u)", kExportNames[family], key, cbBuf);
    return Call(dll.functions[family], args, 5, what);
}

Reply CallInitialize(const Dll& dll, void* hModule, uint32_t reason, void* reserved) {
    const uint32_t args[3] = {Word(hModule), reason, Word(reserved)};
    char what[64];
    snprintf(what, sizeof what, "DllInitialize(reason %u)", reason);
    return Call(dll.functions[6], args, 3, what);
}

} // namespace pe
