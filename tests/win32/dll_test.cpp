// zeldb.dll as a caller loads it: its entry point runs with no C runtime
// start-up, every export is found by name and by ordinal, and a query for
// a printer that does not exist is answered without a printer.
#include <cstring>

#include <gtest/gtest.h>

#include "zeldb/zeldb.h"

namespace {

const char* const kExports[7] = {"ZEL_AccessRootDataBase", "ZEL_AccessDrvDataBase",
                                 "ZEL_AccessLMDataBase",   "ZEL_AccessMntDataBase",
                                 "ZEL_AccessPADataBase",   "ZEL_AccessSMDataBase",
                                 "DllInitialize"};

struct Dll : ::testing::Test {
    HMODULE module = nullptr;
    void SetUp() override {
        module = LoadLibraryA("zeldb.dll");
        ASSERT_NE(nullptr, module) << "LoadLibrary failed: " << GetLastError();
    }
    void TearDown() override {
        if (module != nullptr) {
            EXPECT_TRUE(FreeLibrary(module));
        }
    }
    template <typename Fn>
    Fn Get(const char* name) {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};

TEST_F(Dll, ExportsAreFoundByNameAndByOrdinal) {
    for (int i = 0; i < 7; i++) {
        FARPROC byName = GetProcAddress(module, kExports[i]);
        FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(i + 1));
        ASSERT_NE(nullptr, byName) << kExports[i];
        EXPECT_EQ(byName, byOrdinal) << kExports[i];
    }
    EXPECT_EQ(nullptr, GetProcAddress(module, MAKEINTRESOURCEA(8)));
    EXPECT_EQ(nullptr, GetProcAddress(module, "DllMain"));
}

TEST_F(Dll, DllInitializeReturnsTrueForEveryReason) {
    typedef BOOL(WINAPI * InitFn)(HANDLE, DWORD, void*);
    InitFn init = Get<InitFn>("DllInitialize");
    ASSERT_NE(nullptr, init);
    const DWORD reasons[] = {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH,
                             DLL_PROCESS_DETACH, 77};
    for (DWORD reason : reasons) EXPECT_TRUE(init(module, reason, nullptr)) << reason;
}

// The shipped paper size 9 (integer parameter 28) is 21000 by 29700; the
// named printer does not exist, the open fails and the query goes on.
TEST_F(Dll, AMissingPrinterLeavesTheQueryAnsweredWithoutAPrinter) {
    ZEL_ACCESS_FN drv = Get<ZEL_ACCESS_FN>("ZEL_AccessDrvDataBase");
    ASSERT_NE(nullptr, drv);
    int32_t params[29] = {};
    params[28] = 9;
    const DataBaseQuery q = {nullptr, 0, 0, nullptr, 29, params, L"zeldb test: no such printer"};
    DWORD need = 0;
    ASSERT_EQ(DBR_MORE_DATA, drv(0x1003, &q, 0, nullptr, &need));
    ASSERT_EQ(8u, need);
    int32_t value[2] = {};
    ASSERT_EQ(DBR_OK, drv(0x1003, &q, sizeof value, value, &need));
    EXPECT_EQ(8u, need);
    EXPECT_EQ(21000, value[0]);
    EXPECT_EQ(29700, value[1]);
    EXPECT_EQ(DBR_NOT_FOUND, drv(0x5008, &q, sizeof value, value, &need));
}

} // namespace
