/*
** dll_binding.cpp - the public header's functions, renamed by
** dll_binding.h, as calls into zeldb.dll: loaded once at the program's
** start (away from its preferred base unless asked otherwise), over the
** stand-ins (here over the platform double, so that the tests' printers
** and counters reach the DLL).
** Every fault the harness finds in a call fails the running test.  At the
** end the stand-ins' call counts are printed.
*/
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "tests/pe/dll_harness.h"
#include "tests/pe/standins.h"
#include "zeldb/zeldb.h"

namespace {

pe::Dll& TheDll() {
    static pe::Dll dll;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        if (!pe::LoadDll(pe::BuiltDll("zeldb.dll"), pe::RequestedPlacement(), &dll, &error)) {
            fprintf(stderr, "zeldb.dll: %s\n", error.c_str());
            abort();
        }
        loaded = true;
    }
    return dll;
}

int32_t Access(int family, DWORD key, const DataBaseQuery* q, DWORD cbBuf, void* pBuf,
               DWORD* pcbNeeded) {
    const pe::Reply r = pe::CallAccess(TheDll(), family, key, q, cbBuf, pBuf, pcbNeeded);
    for (const std::string& f : r.faults) ADD_FAILURE() << f;
    return r.rc;
}

struct Counts : ::testing::Environment {
    void SetUp() override { TheDll(); }
    void TearDown() override {
        printf("stand-in calls: %s\n", pe::DescribeStandinCounts().c_str());
    }
};
const ::testing::Environment* const kCounts = ::testing::AddGlobalTestEnvironment(new Counts);

} // namespace

extern "C" {

int32_t ZEL_AccessRootDataBase(DWORD k, const DataBaseQuery* q, DWORD cb, void* p, DWORD* n) {
    return Access(0, k, q, cb, p, n);
}
int32_t ZEL_AccessDrvDataBase(DWORD k, const DataBaseQuery* q, DWORD cb, void* p, DWORD* n) {
    return Access(1, k, q, cb, p, n);
}
int32_t ZEL_AccessLMDataBase(DWORD k, const DataBaseQuery* q, DWORD cb, void* p, DWORD* n) {
    return Access(2, k, q, cb, p, n);
}
int32_t ZEL_AccessMntDataBase(DWORD k, const DataBaseQuery* q, DWORD cb, void* p, DWORD* n) {
    return Access(3, k, q, cb, p, n);
}
int32_t ZEL_AccessPADataBase(DWORD k, const DataBaseQuery* q, DWORD cb, void* p, DWORD* n) {
    return Access(4, k, q, cb, p, n);
}
int32_t ZEL_AccessSMDataBase(DWORD k, const DataBaseQuery* q, DWORD cb, void* p, DWORD* n) {
    return Access(5, k, q, cb, p, n);
}
ZEL_BOOL DllInitialize(HANDLE hModule, DWORD reason, void* reserved) {
    const pe::Reply r = pe::CallInitialize(TheDll(), hModule, reason, reserved);
    for (const std::string& f : r.faults) ADD_FAILURE() << f;
    return r.rc;
}

} // extern "C"
