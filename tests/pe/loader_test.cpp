// The test loader on zeldb.dll and on small fixture DLLs, the stand-ins'
// contracts, and the harness seen to report each kind of fault.
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pe/differential.h"
#include "tests/pe/dll_harness.h"
#include "tests/pe/pe_image.h"
#include "tests/pe/standins.h"

namespace pe {
namespace {

const uint32_t kScnExecute = 0x20000000u, kScnRead = 0x40000000u, kScnWrite = 0x80000000u;

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t FileWord(const std::vector<uint8_t>& f, size_t at) {
    return static_cast<uint32_t>(f[at]) | static_cast<uint32_t>(f[at + 1]) << 8 |
           static_cast<uint32_t>(f[at + 2]) << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

// Where each section's bytes lie in the file: (RVA, file offset, raw size).
struct RawSection {
    uint32_t rva, offset, size;
};
std::vector<RawSection> RawSections(const std::vector<uint8_t>& f) {
    const uint32_t peAt = FileWord(f, 0x3C);
    const uint32_t count = f[peAt + 6] | f[peAt + 7] << 8;
    const uint32_t optSize = f[peAt + 20] | f[peAt + 21] << 8;
    std::vector<RawSection> out;
    for (uint32_t i = 0; i < count; i++) {
        const size_t h = peAt + 24 + optSize + 40 * i;
        out.push_back({FileWord(f, h + 12), FileWord(f, h + 20), FileWord(f, h + 16)});
    }
    return out;
}

// What the page at p allows, found by trying: "rwx" with '-' for a denied
// access.  A write puts back the byte it read; an execution jumps to p, and
// is tried only where the page must refuse it (code would run otherwise).
sigjmp_buf probeJump;
void OnProbeFault(int) { siglongjmp(probeJump, 1); }

bool Faults(void (*op)(volatile uint8_t*), uint8_t* p) {
    struct sigaction sa = {}, oldSegv = {}, oldBus = {};
    sa.sa_handler = OnProbeFault;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &oldSegv);
    sigaction(SIGBUS, &sa, &oldBus);
    const bool faulted = sigsetjmp(probeJump, 1) != 0;
    if (!faulted) op(p);
    sigaction(SIGSEGV, &oldSegv, nullptr);
    sigaction(SIGBUS, &oldBus, nullptr);
    return faulted;
}

std::string Allows(uint8_t* p, bool tryExecute) {
    std::string a = "---";
    if (!Faults([](volatile uint8_t* q) { (void)*q; }, p)) a[0] = 'r';
    if (!Faults([](volatile uint8_t* q) { *q = *q; }, p)) a[1] = 'w';
    if (tryExecute) {
        if (!Faults(
                [](volatile uint8_t* q) {
                    reinterpret_cast<void (*)()>(const_cast<uint8_t*>(q))();
                },
                p))
            a[2] = 'x';
    } else {
        a[2] = '?';
    }
    return a;
}

struct LoadedDll : ::testing::Test {
    Dll dll;
    void Load(Placement placement = PE_AWAY_FROM_PREFERRED_BASE) {
        std::string error;
        ASSERT_TRUE(LoadDll(BuiltDll("zeldb.dll"), placement, &dll, &error)) << error;
    }
    void TearDown() override {
        Unload(&dll.module);
        EXPECT_TRUE(TakeStandinFaults().empty());
    }
};

// zeldb.dll imports every function its platform layer calls, each bound to
// a stand-in, and nothing else.
TEST_F(LoadedDll, ImportsOnlyStandInsAndEveryPlatformCall) {
    Load();
    const std::set<std::string> bound(dll.module.imports.begin(), dll.module.imports.end());
    std::set<std::string> standins;
    for (const Import& i : Standins()) standins.insert(std::string(i.dll) + "!" + i.name);
    /* The platform layer calls these eight; strlen is imported only where
    ** the compiler turns a counting loop into a call to it. */
    const std::set<std::string> called = {
        "KERNEL32.dll!GetLocalTime", "KERNEL32.dll!GetLocaleInfoA", "KERNEL32.dll!GlobalAlloc",
        "KERNEL32.dll!GlobalFree",   "WINSPOOL.DRV!ClosePrinter",   "WINSPOOL.DRV!GetPrinterDataW",
        "WINSPOOL.DRV!OpenPrinterW", "msvcrt.dll!_snprintf"};
    for (const std::string& name : called) EXPECT_TRUE(bound.count(name)) << name;
    for (const std::string& name : bound) EXPECT_TRUE(standins.count(name)) << name;
    EXPECT_EQ(bound.size(), dll.module.imports.size()) << "an import bound twice";
}

// Away from the preferred base, exactly the words the relocation table
// names differ from the file, each by the distance moved; at the preferred
// base every section is the file's bytes.
TEST_F(LoadedDll, RelocationsMoveExactlyTheWordsTheyName) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReadFile(BuiltDll("zeldb.dll"), &file));
    for (Placement placement : {PE_AWAY_FROM_PREFERRED_BASE, PE_AT_PREFERRED_BASE}) {
        SCOPED_TRACE(placement == PE_AT_PREFERRED_BASE ? "at the preferred base" : "moved");
        Load(placement);
        const uint32_t delta = Address(dll.module.base) - dll.module.preferredBase;
        EXPECT_EQ(placement == PE_AT_PREFERRED_BASE, delta == 0);
        ASSERT_FALSE(dll.module.relocations.empty());
        const std::set<uint32_t> fixed(dll.module.relocations.begin(),
                                       dll.module.relocations.end());
        int differing = 0;
        for (const RawSection& s : RawSections(file)) {
            const Section* mapped = SectionAt(dll.module, s.rva);
            ASSERT_NE(nullptr, mapped);
            const uint32_t size = s.size < mapped->virtualSize ? s.size : mapped->virtualSize;
            for (uint32_t k = 0; k < size; k++) {
                const uint32_t rva = s.rva + k;
                if (fixed.count(rva)) {
                    const uint32_t before = FileWord(file, s.offset + k);
                    uint32_t now;
                    memcpy(&now, dll.module.base + rva, 4);
                    EXPECT_EQ(before + delta, now) << std::hex << rva;
                    k += 3;
                } else if (dll.module.base[rva] != file[s.offset + k]) {
                    // the import address table, filled by the loader
                    if (mapped->name != ".idata") differing++;
                }
            }
        }
        EXPECT_EQ(0, differing);
        // The moved and the unmoved DLL answer alike.
        std::vector<int32_t> ints(29, 0);
        ints[28] = 9;
        DataBaseQuery q = {};
        q.cIntParams = 29;
        q.pIntParams = ints.data();
        int32_t value[2] = {0, 0};
        uint32_t need = 0;
        const Reply r = CallAccess(dll, 1, 0x1003, &q, sizeof value, value, &need);
        EXPECT_EQ(DBR_OK, r.rc);
        EXPECT_EQ(21000, value[0]);
        EXPECT_EQ(29700, value[1]);
        EXPECT_TRUE(r.faults.empty());
        Unload(&dll.module);
    }
}

// Code is executable and read-only, constant data read-only, and only the
// import section (the address table) writable; the headers are read-only.
// Execution is tried where it must fail; the calls into .text show it works
// there.
TEST_F(LoadedDll, SectionsHaveTheProtectionTheirHeadersAsk) {
    Load();
    EXPECT_EQ("r--", Allows(dll.module.base, true));
    std::set<std::string> names;
    for (const Section& s : dll.module.sections) {
        const bool executable = s.characteristics & kScnExecute;
        std::string want = "---";
        if (s.characteristics & kScnRead) want[0] = 'r';
        if (s.characteristics & kScnWrite) want[1] = 'w';
        want[2] = executable ? '?' : '-';
        for (uint32_t at : {s.rva, s.rva + s.virtualSize - 1})
            EXPECT_EQ(want, Allows(dll.module.base + at, !executable))
                << s.name << " +" << at - s.rva;
        names.insert(s.name);
    }
    EXPECT_TRUE(names.count(".text") && names.count(".rdata") && names.count(".idata"));
    EXPECT_TRUE(SectionAt(dll.module, dll.module.entryRva)->characteristics & kScnExecute);
}

// By name and by ordinal, in zeldb.def's order; nothing else.
TEST_F(LoadedDll, ExportsByNameAndOrdinal) {
    Load();
    for (uint32_t i = 0; i < 7; i++) {
        void* byName = ExportByName(dll.module, kExportNames[i]);
        ASSERT_NE(nullptr, byName) << kExportNames[i];
        EXPECT_EQ(byName, ExportByOrdinal(dll.module, i + 1)) << kExportNames[i];
        const Section* s = SectionAt(dll.module, Address(byName) - Address(dll.module.base));
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(".text", s->name);
    }
    EXPECT_EQ(nullptr, ExportByOrdinal(dll.module, 0));
    EXPECT_EQ(nullptr, ExportByOrdinal(dll.module, 8));
    EXPECT_EQ(nullptr, ExportByName(dll.module, "ZEL_AccessRootDataBase@20"));
    EXPECT_EQ(nullptr, ExportByName(dll.module, "zel_accessrootdatabase"));
    EXPECT_EQ(7u, dll.module.exportNames.size());
}

// ---- refusals ------------------------------------------------------------

// A copy of zeldb.dll with one change, written next to the build's files.
std::string Patched(const char* name, void (*patch)(std::vector<uint8_t>*)) {
    std::vector<uint8_t> file;
    EXPECT_TRUE(ReadFile(BuiltDll("zeldb.dll"), &file));
    patch(&file);
    const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                             "/zeldb-pe-" + name + "-" + std::to_string(getpid()) + ".dll";
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, f);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    return path;
}

// The file offset of the export directory's name pointer table.
size_t ExportNameTable(const std::vector<uint8_t>& f) {
    const uint32_t peAt = FileWord(f, 0x3C);
    const uint32_t exportRva = FileWord(f, peAt + 24 + 96);
    for (const RawSection& s : RawSections(f)) {
        if (exportRva < s.rva || exportRva >= s.rva + s.size) continue;
        const uint32_t namesRva = FileWord(f, s.offset + exportRva - s.rva + 32);
        return s.offset + namesRva - s.rva;
    }
    return 0;
}

TEST(LoaderRefuses, WhatItCannotLoadFaithfully) {
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {BuiltDll("tests/dll/libforeign_import.dll"), "USER32.dll!MessageBeep has no stand-in"},
        {Patched("unsorted",
                 [](std::vector<uint8_t>* f) {
                     // swap the first two name pointers
                     const size_t t = ExportNameTable(*f);
                     for (int k = 0; k < 4; k++) std::swap((*f)[t + k], (*f)[t + 4 + k]);
                 }),
         "export names not sorted"},
        {Patched("machine",
                 [](std::vector<uint8_t>* f) {
                     const uint32_t peAt = FileWord(*f, 0x3C);
                     (*f)[peAt + 4] = 0x64; // x86-64
                     (*f)[peAt + 5] = 0x86;
                 }),
         "is not i386"},
        {Patched("reloc-type",
                 [](std::vector<uint8_t>* f) {
                     const uint32_t peAt = FileWord(*f, 0x3C);
                     const uint32_t relocRva = FileWord(*f, peAt + 24 + 96 + 8 * 5);
                     for (const RawSection& s : RawSections(*f))
                         if (relocRva >= s.rva && relocRva < s.rva + s.size)
                             (*f)[s.offset + relocRva - s.rva + 9] = 0xA0; // type 10, 64-bit
                 }),
         "relocation type 10"},
        {BuiltDll("tests/dll/pe_fixture_refuses_attach.dll"),
         "the entry point returned FALSE for DLL_PROCESS_ATTACH"},
        {BuiltDll("tests/dll/no-such.dll"), "cannot be read"},
    };
    for (const auto& c : cases) {
        Module m;
        std::string error;
        EXPECT_FALSE(Load(c.path, PE_AWAY_FROM_PREFERRED_BASE, Standins(), &m, &error)) << c.path;
        EXPECT_NE(std::string::npos, error.find(c.why)) << c.path << ": " << error;
        EXPECT_EQ(nullptr, m.base);
        if (c.path.find("/zeldb-pe-") != std::string::npos) unlink(c.path.c_str());
    }
}

// ---- the stand-ins' contracts ----------------------------------------------

template <typename Fn>
Fn StandIn(const char* name) {
    for (const Import& i : Standins())
        if (strcmp(i.name, name) == 0) return reinterpret_cast<Fn>(i.address);
    return nullptr;
}

// msvcrt's _snprintf: the terminator only when there is room for it; -1
// and a cut text when the text does not fit.
TEST(StandIns, SnprintfKeepsMsvcrtsRules) {
    typedef int(__attribute__((cdecl)) * Snprintf)(char*, uint32_t, const char*, ...);
    const Snprintf fn = StandIn<Snprintf>("_snprintf");
    const struct {
        uint32_t count;
        int result;
        const char* bytes; // what the buffer holds after, '#' untouched
    } cases[] = {{16, 14, "20240513090507\0#"},
                 {14, 14, "20240513090507##"},
                 {10, -1, "2024051309######"},
                 {0, -1, "################"}};
    for (const auto& c : cases) {
        char buf[16];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(c.result, fn(buf, c.count, "%04d%02d%02d%02d%02d%02d", 2024, 5, 13, 9, 5, 7));
        EXPECT_EQ(0, memcmp(buf, c.bytes, 16)) << c.count;
    }
    char buf[8];
    EXPECT_EQ(-1, fn(buf, sizeof buf, "%s", "text"));
    const std::vector<std::string> faults = TakeStandinFaults();
    ASSERT_EQ(1u, faults.size());
    EXPECT_NE(std::string::npos, faults[0].find("%d conversions only"));
}

TEST(StandIns, GlobalBlocksAreTaggedAndChecked) {
    typedef void*(__attribute__((stdcall)) * Alloc)(uint32_t, uint32_t);
    typedef void*(__attribute__((stdcall)) * Free)(void*);
    const Alloc alloc = StandIn<Alloc>("GlobalAlloc");
    const Free globalFree = StandIn<Free>("GlobalFree");
    uint8_t* block = static_cast<uint8_t*>(alloc(0, 5));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 8);
    for (int k = 0; k < 5; k++) EXPECT_EQ(0xC5, block[k]);
    EXPECT_EQ(nullptr, globalFree(block));
    EXPECT_TRUE(TakeStandinFaults().empty());

    EXPECT_EQ(nullptr, alloc(0, 0xFFFFFFF8u)); // too large: fails, as the real one does
    EXPECT_EQ(nullptr, alloc(0x40, 4));        // GMEM_ZEROINIT: not served
    block = static_cast<uint8_t*>(alloc(0, 4));
    block[4] = 0; // one byte too far
    EXPECT_EQ(nullptr, globalFree(block));
    int local = 0;
    EXPECT_EQ(&local, globalFree(&local));
    void* leaked = alloc(0, 3);
    ASSERT_NE(nullptr, leaked);
    const std::vector<std::string> faults = TakeStandinFaults();
    const char* const expected[] = {"GMEM_FIXED only", "written outside its bounds",
                                    "is no block of GlobalAlloc's", "leaked block"};
    ASSERT_EQ(4u, faults.size());
    for (size_t i = 0; i < 4; i++)
        EXPECT_NE(std::string::npos, faults[i].find(expected[i])) << faults[i];
}

// The country code and the printers come from the POSIX platform layer.
TEST(StandIns, LocaleAndPrintersFollowThePlatformLayer) {
    UseSweepPrinterStore();
    typedef int(__attribute__((stdcall)) * Locale)(uint32_t, uint32_t, char*, int);
    const Locale locale = StandIn<Locale>("GetLocaleInfoA");
    char text[8] = "#######";
    EXPECT_EQ(3, locale(0x0400, 5, nullptr, 0));
    EXPECT_EQ(3, locale(0x0400, 5, text, sizeof text));
    EXPECT_STREQ("49", text);
    EXPECT_EQ(0, locale(0x0400, 5, text, 2));

    typedef int32_t(__attribute__((stdcall)) * Open)(const char16_t*, void**, void*);
    typedef uint32_t(__attribute__((stdcall)) * Get)(void*, const char16_t*, uint32_t*, void*,
                                                     uint32_t, uint32_t*);
    typedef int32_t(__attribute__((stdcall)) * Close)(void*);
    void* h = reinterpret_cast<void*>(1);
    EXPECT_EQ(0, StandIn<Open>("OpenPrinterW")(u"Nowhere", &h, nullptr));
    EXPECT_EQ(nullptr, h);
    ASSERT_EQ(1, StandIn<Open>("OpenPrinterW")(kSweepPrinter, &h, nullptr));
    uint32_t type = 0, need = 0;
    uint8_t value[8] = {};
    EXPECT_EQ(234u,
              StandIn<Get>("GetPrinterDataW")(h, u"TovSLM_StatusInfo", &type, value, 4, &need));
    EXPECT_EQ(8u, need);
    EXPECT_EQ(0u, StandIn<Get>("GetPrinterDataW")(h, u"TovSLM_StatusInfo", &type, value, 8, &need));
    EXPECT_EQ(8, value[7]);
    EXPECT_EQ(2u, StandIn<Get>("GetPrinterDataW")(h, u"Missing", &type, value, 8, &need));
    EXPECT_EQ(1, StandIn<Close>("ClosePrinter")(h));
    EXPECT_EQ(0, StandIn<Close>("ClosePrinter")(h));
    const std::vector<std::string> faults = TakeStandinFaults();
    ASSERT_EQ(1u, faults.size());
    EXPECT_NE(std::string::npos, faults[0].find("closed already"));
}

// ---- the harness reports every fault -----------------------------------------

// Each fixture answers DBR_NOT_FOUND and breaks one rule (the sound one
// none, and it carries a resource section).  Key 0x5000 lies
// in no family's range, so the Linux library answers it DBR_NOT_FOUND too:
// the fault is the only difference.
TEST(Harness, ReportsEachFixturesFault) {
    UseSweepPrinterStore();
    const struct {
        const char* dll;
        const char* fault; // nullptr: none
    } cases[] = {
        {"pe_fixture_sound.dll", nullptr},
        {"pe_fixture_cdecl.dll", "the callee popped 0 bytes of arguments, stdcall pops 20"},
        {"pe_fixture_clobbered_ebx.dll", "ebx changed from 0x0B0B0B0B to 0x00000000"},
        {"pe_fixture_direction_flag.dll", "the direction flag is left set"},
        {"pe_fixture_leaked_block.dll", "leaked block #"},
        {"pe_fixture_double_free.dll", "freed twice"},
        {"pe_fixture_foreign_free.dll", "is no block of GlobalAlloc's"},
        {"pe_fixture_open_printer.dll", "left open"},
        {"pe_fixture_wrong_answer.dll", "answers differ: DLL 2 size 0x4, Linux 1 size 0x5A5A5A5A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dll);
        Dll dll;
        std::string error;
        ASSERT_TRUE(LoadDll(BuiltDll((std::string("tests/dll/") + c.dll).c_str()),
                            PE_AWAY_FROM_PREFERRED_BASE, &dll, &error))
            << error;
        if (c.fault == nullptr) {
            // with its version resource
            bool resources = false;
            for (const Section& s : dll.module.sections) resources = resources || s.name == ".rsrc";
            EXPECT_TRUE(resources);
        }
        for (int family = 0; family < 6; family++) {
            std::vector<std::string> faults;
            long calls = 0;
            DataBaseQuery q = {};
            CompareQuery(dll, family, 0x5000, q, &faults, &calls);
            if (c.fault == nullptr) {
                EXPECT_TRUE(faults.empty()) << faults[0];
                continue;
            }
            ASSERT_FALSE(faults.empty());
            EXPECT_NE(std::string::npos, faults[0].find(c.fault)) << faults[0];
            EXPECT_NE(std::string::npos, faults[0].find(kExportNames[family])) << faults[0];
        }
        Unload(&dll.module);
        EXPECT_TRUE(TakeStandinFaults().empty());
    }
}

} // namespace
} // namespace pe
