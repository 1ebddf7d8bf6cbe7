/*
** stress_test.cpp - many threads query at once through the real POSIX
** platform layer, and every answer must equal the one a single thread got.
**
**     zeldb_stress [--seconds S] [--threads T] [--source DIR]
**
** The questions: every key of the fixture image tests/stress/stress.zdl
** (every family, printer-data switches, a locale switch, option lists, a
** composite, the parameter-set record) and of the shipped image, every
** special Drv key, under three parameter sets and five printer choices (none,
** two printers of a printer store by name, an unknown name, and one handle
** that the caller opened and all threads share).  Each is answered as a
** caller does: a size call, then a call with exactly that size.
**
** Two phases of S/2 seconds: the country code from ZELDB_COUNTRY_CODE, then
** from the LC_TELEPHONE locale (newlocale in every call).  In each phase the
** expected answers are taken on one thread first, then T threads ask the
** questions in different orders until the time is up.  Prints the threads,
** calls and differing answers; exits 1 on any difference.
*/
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "api/query.h"
#include "content/content.h"
#include "platform/platform.h"
#include "tools/dsl/dsl.h"

using namespace zel;

namespace {

struct Params {
    std::vector<int32_t> ints;
    std::vector<const char*> strings;
};

struct Question {
    const DataBaseImage* img; /* null: the exported functions on the shipped image */
    Family family;
    uint16_t key;
    size_t params;
    int printer;
};

struct Answer {
    int32_t rc = 0;
    DWORD need = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Answer& o) const {
        return rc == o.rc && need == o.need && bytes == o.bytes;
    }
};

const ZEL_ACCESS_FN kExports[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                   ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                   ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};
const char16_t* const kNames[] = {nullptr, u"Office A", u"Office B", u"Nowhere"};
enum { PRINTER_CHOICES = 5, CALLER_HANDLE = 4 };

std::vector<Params> g_params;
HANDLE g_callerHandle = nullptr;
std::atomic<unsigned long long> g_calls{0};

int32_t Call(const Question& q, const DataBaseQuery* rec, DWORD cb, void* buf, DWORD* need) {
    g_calls++;
    return q.img != nullptr ? AccessDataBase(q.img, q.family, q.key, rec, cb, buf, need)
                            : kExports[q.family](q.key, rec, cb, buf, need);
}

Answer Ask(const Question& q) {
    const Params& p = g_params[q.params];
    DataBaseQuery rec = {};
    rec.dwReserved = 7;
    rec.cIntParams = static_cast<DWORD>(p.ints.size());
    rec.pIntParams = p.ints.empty() ? nullptr : p.ints.data();
    rec.cStringParams = static_cast<DWORD>(p.strings.size());
    rec.ppStringParams = p.strings.empty() ? nullptr : p.strings.data();
    if (q.printer == CALLER_HANDLE)
        rec.hPrinter = g_callerHandle;
    else
        rec.pPrinterName = reinterpret_cast<const ZEL_WCHAR*>(kNames[q.printer]);

    Answer a;
    a.need = 0xFFFFFFFFu;
    a.rc = Call(q, &rec, 0, nullptr, &a.need);
    if (a.rc == DBR_MORE_DATA && a.need < (1u << 20)) {
        a.bytes.assign(a.need, 0xEE);
        a.rc = Call(q, &rec, a.need, a.bytes.data(), &a.need);
    }
    return a;
}

bool FamilyOf(uint16_t key, Family* f) {
    for (int i = 0; i < 6; i++) {
        if (key >= kFamilyRanges[i].first && key <= kFamilyRanges[i].last) {
            *f = static_cast<Family>(i);
            return true;
        }
    }
    return false;
}

void AddQuestions(const DataBaseImage* img, const DataBaseImage& keysOf,
                  std::vector<Question>* out) {
    std::vector<uint16_t> keys(keysOf.directoryKeys, keysOf.directoryKeys + keysOf.directoryCount);
    for (uint16_t k = 0x100C; k <= 0x101E; k++) keys.push_back(k);
    for (uint16_t key : keys) {
        Family f;
        if (!FamilyOf(key, &f)) continue;
        for (size_t p = 0; p < g_params.size(); p++)
            for (int printer = 0; printer < PRINTER_CHOICES; printer++)
                out->push_back(Question{img, f, key, p, printer});
    }
}

/* One phase: expected answers on this thread, then the threads. */
unsigned long Phase(const std::vector<Question>& questions, int threads, double seconds,
                    unsigned long long* calls) {
    std::vector<Answer> expected;
    for (const Question& q : questions) expected.push_back(Ask(q));
    const unsigned long long before = g_calls;
    std::atomic<unsigned long> differing{0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            const size_t n = questions.size();
            size_t i = n * static_cast<size_t>(t) / static_cast<size_t>(threads);
            const size_t stride = 2 * static_cast<size_t>(t) + 1;
            while (std::chrono::steady_clock::now() < end) {
                for (int burst = 0; burst < 64; burst++) {
                    i = (i + stride) % n;
                    if (!(Ask(questions[i]) == expected[i])) {
                        if (differing++ < 5)
                            std::fprintf(stderr, "differs: key 0x%04X params %zu printer %d\n",
                                         questions[i].key, questions[i].params,
                                         questions[i].printer);
                    }
                }
            }
        });
    }
    for (std::thread& th : pool) th.join();
    *calls += g_calls - before;
    return differing;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int threads = 8;
    std::string source = ZELDB_SOURCE_DIR;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--threads") == 0)
            threads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--source") == 0)
            source = argv[i + 1];
    }
    if (threads < 1) threads = 1;

    CompiledImage fixture;
    std::vector<Diagnostic> diags;
    if (!LoadDescriptionFile(source + "/tests/stress/stress.zdl", &fixture, &diags)) {
        for (const Diagnostic& d : diags) std::fprintf(stderr, "%s\n", FormatDiagnostic(d).c_str());
        return 1;
    }
    const DataBaseImage img = fixture.Image();

    /* The printer store: two printers with different values. */
    char store[] = "/tmp/zeldb-stress-XXXXXX";
    const int fd = mkstemp(store);
    const std::string text = "[Office A]\nTovSLM_Status = dword 5\nTovSLM_Mode = dword 1\n"
                             "[Office B]\nTovSLM_Status = dword 7\nTovSLM_Mode = bytes 02\n";
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::perror("printer store");
        return 1;
    }
    close(fd);
    setenv("ZELDB_PRINTER_STORE", store, 1);
    if (!PlatformOpenPrinter(reinterpret_cast<const ZEL_WCHAR*>(u"Office B"), &g_callerHandle)) {
        std::fprintf(stderr, "the printer store does not open\n");
        return 1;
    }

    Params none, first, second;
    first.ints.assign(29, 0);
    first.ints[28] = 9, first.ints[4] = 1, first.ints[9] = 0, first.ints[5] = 1, first.ints[8] = 1,
    first.ints[6] = 2, first.ints[1] = 7, first.ints[2] = 0xD011;
    first.strings = {"SSR"};
    second.ints.assign(60, 3);
    second.ints[28] = 11, second.ints[4] = 3, second.ints[9] = 1, second.ints[5] = 383,
    second.ints[8] = 2, second.ints[6] = 1, second.ints[1] = 0x10000;
    second.strings = {nullptr, "RDC"};
    g_params = {none, first, second};

    std::vector<Question> questions;
    AddQuestions(&img, img, &questions);
    AddQuestions(nullptr, kShippedImage, &questions);

    unsigned long long calls = 0;
    unsigned long differing = 0;
    setenv("ZELDB_COUNTRY_CODE", "49", 1);
    differing += Phase(questions, threads, seconds / 2, &calls);
    unsetenv("ZELDB_COUNTRY_CODE");
    setenv("LC_ALL", "C.UTF-8", 1);
    differing += Phase(questions, threads, seconds / 2, &calls);

    PlatformClosePrinter(g_callerHandle);
    unlink(store);
    std::printf("thread stress: %d threads, %zu questions, %llu calls, %lu differing answers\n",
                threads, questions.size(), calls, differing);
    return differing == 0 ? 0 : 1;
}
