/*
** differential.cpp - see differential.h.  Both sides get identical
** buffers and size words, pre-filled with the same marks.
*/
#include "tests/pe/differential.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <string.h>

namespace pe {

namespace {

// Indexed by family in the order of the first six entries of kExportNames (Root, Drv, LM, Mnt, PA,
// SM), so kLinux[family] is the Linux function matching the DLL export that CallAccess calls for
// that family.
const ZEL_ACCESS_FN kLinux[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                 ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                 ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};
// Both size words start at this mark before each call, so a side that leaves *pcbNeeded unwritten
// reports the mark itself, as in the fixture case "Linux 1 size 0x5A5A5A5A".
const uint32_t kSizeMark = 0x5A5A5A5Au;
// Every byte of both buffers, slack included, starts as this mark, so unwritten bytes compare
// equal and a write past cb shows as a difference unless both sides write the same byte.
const uint8_t kBufferMark = 0x3C;
const uint32_t kSlack = 16;              /* bytes after the buffer that must stay */
// 1u << 20 is 1 MiB, the limit the fault text names; it keeps a reported size from sizing the
// buffers below.
const uint32_t kLargestValue = 1u << 20; /* a size beyond this is not asked for */

// The text names the export, the key in at least four hex digits and the buffer size, e.g.
// "ZEL_AccessDrvDataBase(0x1003, cbBuf 0): ..."; snprintf cuts anything past 159 characters.
std::string Describe(int family, uint32_t key, uint32_t cbBuf, const char* what) {
    char text[160];
    snprintf(text, sizeof text, "%s(0x%04X, cbBuf %u): %s", kExportNames[family], key, cbBuf, what);
    return text;
}

} // namespace

const char16_t kSweepPrinter[] = u"Sweep Printer";

void UseSweepPrinterStore() {
    // The static flag makes every call after the first return at once, so any number of tests may
    // call this.
    static bool done = false;
    if (done) return;
    done = true;
    const char* tmp = getenv("TMPDIR");
    char path[512];
    // TMPDIR is used only when set and non-empty; the process id keeps concurrent test processes
    // from sharing one file.
    snprintf(path, sizeof path, "%s/zeldb-pe-store-%ld.txt", tmp != nullptr && *tmp ? tmp : "/tmp",
             static_cast<long>(getpid()));
    FILE* f = fopen(path, "w");
    if (f == nullptr) {
        perror(path);
        abort();
    }
    fputs("# the printer of the differential sweep\n"
          "[Sweep Printer]\n"
          "TovUI_CustomInkOutDetect = dword 1\n"
          "TovSLM_StatusInfo = bytes 01 02 03 04 05 06 07 08\n"
          "[Other Printer]\n"
          "TovUI_CustomInkOutDetect = dword 0\n",
          f);
    fclose(f);
    setenv("ZELDB_PRINTER_STORE", path, 1);
    setenv("ZELDB_COUNTRY_CODE", "49", 1);
    // The atexit callback must be a lambda without captures, so the path is kept in static storage
    // it can reach.
    static char stored[512];
    memcpy(stored, path, sizeof stored);
    atexit([] { unlink(stored); });
}

void CompareQuery(const Dll& dll, int family, uint32_t key, const DataBaseQuery& q,
                  std::vector<std::string>* faults, long* calls) {
    /* the size */
    uint32_t needDll = kSizeMark, needLinux = kSizeMark;
    // The sizing call: no buffer and cbBuf 0 on both sides; each pair of calls adds one to *calls.
    const Reply sized = CallAccess(dll, family, key, &q, 0, nullptr, &needDll);
    const int32_t rcLinux = kLinux[family](key, &q, 0, nullptr, &needLinux);
    ++*calls;
    faults->insert(faults->end(), sized.faults.begin(), sized.faults.end());
    char text[120];
    // Returns early because the buffer sizes tried next come from this reported size.
    if (sized.rc != rcLinux || needDll != needLinux) {
        snprintf(text, sizeof text, "answers differ: DLL %d size 0x%X, Linux %d size 0x%X",
                 sized.rc, needDll, rcLinux, needLinux);
        faults->push_back(Describe(family, key, 0, text));
        return;
    }
    /* the value, into a buffer of the size reported, and for a value of
    ** some bytes into one a byte too small as well */
    std::vector<uint32_t> sizes(1, rcLinux == DBR_MORE_DATA ? needLinux : 64);
    if (sizes[0] > kLargestValue) {
        faults->push_back(Describe(family, key, 0, "size beyond 1 MiB"));
        return;
    }
    // needLinux > 0 keeps 0 - 1 from wrapping to 0xFFFFFFFF.
    if (rcLinux == DBR_MORE_DATA && needLinux > 0) sizes.push_back(needLinux - 1);
    for (const uint32_t cb : sizes) {
        std::vector<uint8_t> bufDll(cb + kSlack, kBufferMark), bufLinux(cb + kSlack, kBufferMark);
        needDll = needLinux = kSizeMark;
        const Reply filled = CallAccess(dll, family, key, &q, cb, bufDll.data(), &needDll);
        const int32_t rc2Linux = kLinux[family](key, &q, cb, bufLinux.data(), &needLinux);
        ++*calls;
        faults->insert(faults->end(), filled.faults.begin(), filled.faults.end());
        // The bytes are compared only when result and size word agree.
        if (filled.rc != rc2Linux || needDll != needLinux) {
            snprintf(text, sizeof text, "answers differ: DLL %d size 0x%X, Linux %d size 0x%X",
                     filled.rc, needDll, rc2Linux, needLinux);
            faults->push_back(Describe(family, key, cb, text));
        } else if (bufDll != bufLinux) {
            size_t at = 0;
            while (bufDll[at] == bufLinux[at]) at++;
            snprintf(text, sizeof text, "answers differ at byte %zu: DLL 0x%02X, Linux 0x%02X", at,
                     bufDll[at], bufLinux[at]);
            faults->push_back(Describe(family, key, cb, text));
        }
    }
}

} // namespace pe
