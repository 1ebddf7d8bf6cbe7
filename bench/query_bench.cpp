// Side-by-side query latency on the shipped database, through the exported
// functions of the shared library.
//
// For each representative query four ways of getting its answer are timed
// in alternating blocks of kBlock calls inside one benchmark, so that the
// machine's drift hits all four alike (thread CPU time, not wall time):
//   zeldb  the exported function (the reported time is per zeldb call);
//   map    a precomputed hash map from (key, parameters) to the answer, what a
//          caller could keep instead of asking the library: hash the query,
//          find the entry, compare its parameters, copy the answer;
//   lean   the same, keyed only on the parameters the query's answer
//          depends on (found at set-up: those whose change, to any of a
//          range of probe values, changes the answer), as a caller who knows
//          the trees would key it;
//   floor  an array index and a copy of the answer.
// The benchmark's own time is that of one block of kBlock zeldb calls.
// Counters: zeldb_ns, map_ns, lean_ns and floor_ns per call, x_map, x_lean
// and x_floor the ratios of zeldb's time to theirs.  Every call's result code is checked against the
// one recorded at set-up; a mismatch stops the benchmark with an error.
// Run with --benchmark_repetitions=3 and take the medians (docs/performance.md).
#include <time.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "zeldb/zeldb.h"

namespace {

constexpr int kBlock = 128;

struct Spec {
    const char* name;
    ZEL_ACCESS_FN fn;
    DWORD key;
    void (*shape)(int32_t* ints, const char** strings, DWORD* cInts);
    bool sizeOnly;     /* NULL buffer: the size-only first call */
    bool namedPrinter; /* a printer named in the Linux printer store */
};

void Base(int32_t* ints, const char** strings, DWORD* cInts) {
    *cInts = 31;
    ints[4] = 1, ints[9] = 0, ints[5] = 1, ints[8] = 1, ints[6] = 2, ints[28] = 9, ints[7] = 4;
    ints[20] = 1, ints[25] = 100, ints[26] = 200, ints[29] = 21000, ints[30] = 29700;
    strings[1] = "BK";
}
void Nested2001(int32_t* ints, const char** strings, DWORD* cInts) {
    Base(ints, strings, cInts);
    ints[0] = 16, ints[1] = 0x90000;
}
void Row205(int32_t* ints, const char** strings, DWORD* cInts) {
    Base(ints, strings, cInts);
    ints[4] = 3, ints[9] = 1, ints[5] = 383, ints[8] = 2, ints[6] = 1;
}

const Spec kSpecs[] = {
    {"root_text_0002", ZEL_AccessRootDataBase, 0x0002, Base, false, false},
    {"drv_paper_1003", ZEL_AccessDrvDataBase, 0x1003, Base, false, false},
    {"lm_nested_2001", ZEL_AccessLMDataBase, 0x2001, Nested2001, false, false},
    {"drv_print_mode_1008", ZEL_AccessDrvDataBase, 0x1008, Base, false, false},
    {"drv_parameter_set_101E_row0", ZEL_AccessDrvDataBase, 0x101E, Base, false, false},
    {"drv_parameter_set_101E_row205", ZEL_AccessDrvDataBase, 0x101E, Row205, false, false},
    {"drv_composite_1019_size", ZEL_AccessDrvDataBase, 0x1019, Base, true, false},
    {"drv_composite_1019_full", ZEL_AccessDrvDataBase, 0x1019, Base, false, false},
    {"drv_option_list_1011", ZEL_AccessDrvDataBase, 0x1011, Base, false, false},
    {"drv_option_list_1016", ZEL_AccessDrvDataBase, 0x1016, Base, false, false},
    {"sm_last_key_6011", ZEL_AccessSMDataBase, 0x6011, Base, false, false},
    {"drv_computed_1032", ZEL_AccessDrvDataBase, 0x1032, Base, false, false},
    {"root_named_printer_0002", ZEL_AccessRootDataBase, 0x0002, Base, false, true},
};
constexpr size_t kSpecCount = sizeof kSpecs / sizeof kSpecs[0];

const char16_t kPrinterName[] = u"Bench Printer";

/* A query as a caller holds it. */
struct Query {
    int32_t ints[64] = {};
    const char* strings[5] = {"", "", "", "", ""};
    DWORD cInts = 0;
    DataBaseQuery q{};
    explicit Query(const Spec& s) {
        s.shape(ints, strings, &cInts);
        q = DataBaseQuery{nullptr,
                          0,
                          5,
                          strings,
                          cInts,
                          ints,
                          s.namedPrinter ? reinterpret_cast<const ZEL_WCHAR*>(kPrinterName)
                                         : nullptr};
    }
};

/* One recorded answer. */
struct Answer {
    int32_t rc = 0;
    DWORD need = 0;
    std::vector<uint8_t> bytes;
};

/* The map's key: the family function, the key and the parameters as
** values, flattened into one run of 64-bit words. */
struct FlatKey {
    uint64_t w[48];
    size_t n = 0;
};

void Flatten(const void* fn, DWORD key, const DataBaseQuery& q, FlatKey* k) {
    uint8_t* out = reinterpret_cast<uint8_t*>(k->w);
    size_t at = 0;
    const uint64_t head[2] = {reinterpret_cast<uintptr_t>(fn), static_cast<uint64_t>(key) << 32 |
                                                                   q.cIntParams << 8 |
                                                                   (q.pPrinterName != nullptr)};
    std::memcpy(out, head, sizeof head);
    at += sizeof head;
    std::memcpy(out + at, q.pIntParams, 4 * q.cIntParams);
    at += 4 * q.cIntParams;
    for (DWORD i = 0; i < q.cStringParams; i++) {
        const size_t len = std::strlen(q.ppStringParams[i]) + 1;
        std::memcpy(out + at, q.ppStringParams[i], len);
        at += len;
    }
    while (at % 8) out[at++] = 0;
    k->n = at / 8;
}

/* Four independent multiply lanes, so that hashing is not one long chain of
** dependent multiplications. */
uint64_t HashKey(const FlatKey& k) {
    uint64_t a = 1, b = 2, c = 3, d = 4;
    size_t i = 0;
    for (; i + 4 <= k.n; i += 4) {
        a = (a ^ k.w[i]) * 0x9E3779B97F4A7C15ull;
        b = (b ^ k.w[i + 1]) * 0xC2B2AE3D27D4EB4Full;
        c = (c ^ k.w[i + 2]) * 0x165667B19E3779F9ull;
        d = (d ^ k.w[i + 3]) * 0x27D4EB2F165667C5ull;
    }
    for (; i < k.n; i++) a = (a ^ k.w[i]) * 0x9E3779B97F4A7C15ull;
    const uint64_t h = a ^ (b >> 7) ^ (c >> 13) ^ (d >> 19);
    return h ^ (h >> 31);
}

struct MapEntry {
    std::vector<uint64_t> key;
    Answer answer;
};

/* The parameters one query's answer depends on: integer and string
** parameter numbers. */
struct Depends {
    std::vector<DWORD> ints, strings;
};

struct Baselines {
    std::unordered_map<uint64_t, MapEntry> map;
    std::unordered_map<uint64_t, MapEntry> lean;
    std::vector<Depends> depends;
    std::vector<Answer> floor;
};

/* The lean map's key: the family function, the key (the `variant` in its
** top bits, to fill the map with other entries) and only the parameters in
** d, two integers to a word. */
void FlattenLean(const void* fn, DWORD key, uint32_t variant, const DataBaseQuery& q,
                 const Depends& d, FlatKey* k) {
    size_t n = 0;
    k->w[n++] = reinterpret_cast<uintptr_t>(fn);
    k->w[n++] = static_cast<uint64_t>(variant) << 32 | key;
    for (size_t i = 0; i < d.ints.size(); i += 2) {
        const uint64_t lo = static_cast<uint32_t>(q.pIntParams[d.ints[i]]);
        const uint64_t hi =
            i + 1 < d.ints.size() ? static_cast<uint32_t>(q.pIntParams[d.ints[i + 1]]) : 0;
        k->w[n++] = hi << 32 | lo;
    }
    for (DWORD si : d.strings) {
        const char* str = q.ppStringParams[si];
        uint64_t w = 0;
        size_t len = std::strlen(str), at = 0;
        for (size_t j = 0; j <= len; j++) {
            w |= static_cast<uint64_t>(static_cast<uint8_t>(str[j])) << (8 * at);
            if (++at == 8 || j == len) {
                k->w[n++] = w;
                w = 0, at = 0;
            }
        }
    }
    k->n = n;
}

Answer Ask(const Spec& s, Query& query) {
    Answer a;
    std::vector<uint8_t> buf(4096);
    DWORD size = 0, need = 0;
    s.fn(s.key, &query.q, 0, nullptr, &size);
    a.rc = s.fn(s.key, &query.q, 4096, buf.data(), &need);
    a.need = need;
    /* An option list keeps the size word on success: its size is the one
    ** the size-only call reported. */
    if (a.rc == DBR_OK) a.bytes.assign(buf.begin(), buf.begin() + size);
    return a;
}

bool SameAnswer(const Answer& a, const Answer& b) {
    return a.rc == b.rc && a.need == b.need && a.bytes == b.bytes;
}

/* The parameters whose change to any probe value changes the answer. */
Depends Probe(const Spec& s, const Answer& base) {
    static const int32_t kProbes[] = {0, 1, 2, 3, -1, 9, 16, 255, 0x90000, 65535};
    static const char* const kStrings[] = {"", "X", "BK", "CMY"};
    Depends d;
    for (DWORD i = 0; i < 31; i++)
        for (int32_t v : kProbes) {
            Query alt(s);
            if (alt.ints[i] == v) continue;
            alt.ints[i] = v;
            if (!SameAnswer(Ask(s, alt), base)) {
                d.ints.push_back(i);
                break;
            }
        }
    for (DWORD i = 0; i < 5; i++)
        for (const char* v : kStrings) {
            Query alt(s);
            alt.strings[i] = v;
            if (!SameAnswer(Ask(s, alt), base)) {
                d.strings.push_back(i);
                break;
            }
        }
    return d;
}

/* The baselines hold the answers of every query of the set (from zeldb
** itself) and, so that the map is not trivially small, the same queries under
** a range of other parameter values. */
const Baselines& TheBaselines() {
    static Baselines* b = [] {
        auto* r = new Baselines;
        for (const Spec& s : kSpecs) {
            Query query(s);
            const void* fn = reinterpret_cast<const void*>(s.fn);
            FlatKey k;
            Flatten(fn, s.key, query.q, &k);
            MapEntry e{std::vector<uint64_t>(k.w, k.w + k.n), Ask(s, query)};
            Answer floor = e.answer;
            if (s.sizeOnly && floor.rc == DBR_OK) {
                floor.rc = DBR_MORE_DATA;
                floor.need = static_cast<DWORD>(floor.bytes.size());
                floor.bytes.clear();
            }
            r->floor.push_back(floor);
            const Depends d = Probe(s, e.answer);
            for (uint32_t v = 0; v < 64; v++) {
                FlatKey lk;
                FlattenLean(fn, s.key, v, query.q, d, &lk);
                r->lean.emplace(HashKey(lk),
                                MapEntry{std::vector<uint64_t>(lk.w, lk.w + lk.n), e.answer});
            }
            std::fprintf(stderr, "%s depends on %zu integer and %zu string parameters\n", s.name,
                         d.ints.size(), d.strings.size());
            r->depends.push_back(d);
            r->map.emplace(HashKey(k), e);
            for (int v = 1; v < 64; v++) {
                Query alt(s);
                alt.ints[30] = 29700 + v;
                FlatKey ak;
                Flatten(fn, s.key, alt.q, &ak);
                r->map.emplace(HashKey(ak),
                               MapEntry{std::vector<uint64_t>(ak.w, ak.w + ak.n), e.answer});
            }
        }
        return r;
    }();
    return *b;
}

int32_t FromEntry(const std::unordered_map<uint64_t, MapEntry>& map, const FlatKey& k, DWORD cbBuf,
                  void* pBuf, DWORD* pcb) {
    const auto it = map.find(HashKey(k));
    if (it == map.end() || it->second.key.size() != k.n ||
        std::memcmp(it->second.key.data(), k.w, 8 * k.n) != 0)
        return DBR_NO_KEY;
    const Answer& a = it->second.answer;
    if (a.rc == DBR_OK && (pBuf == nullptr || cbBuf < a.bytes.size())) {
        *pcb = static_cast<DWORD>(a.bytes.size());
        return DBR_MORE_DATA;
    }
    if (a.rc != DBR_OK) return a.rc;
    std::memcpy(pBuf, a.bytes.data(), a.bytes.size());
    *pcb = a.need;
    return a.rc;
}

int32_t FromMap(const Baselines& b, const void* fn, DWORD key, const DataBaseQuery& q, DWORD cbBuf,
                void* pBuf, DWORD* pcb) {
    FlatKey k;
    Flatten(fn, key, q, &k);
    return FromEntry(b.map, k, cbBuf, pBuf, pcb);
}

int32_t FromLean(const Baselines& b, size_t i, const void* fn, DWORD key, const DataBaseQuery& q,
                 DWORD cbBuf, void* pBuf, DWORD* pcb) {
    FlatKey k;
    FlattenLean(fn, key, 0, q, b.depends[i], &k);
    return FromEntry(b.lean, k, cbBuf, pBuf, pcb);
}

int32_t FromFloor(const Baselines& b, size_t i, DWORD cbBuf, void* pBuf, DWORD* pcb) {
    const Answer& a = b.floor[i];
    if (pBuf != nullptr && cbBuf >= a.bytes.size())
        std::memcpy(pBuf, a.bytes.data(), a.bytes.size());
    *pcb = a.need;
    return a.rc;
}

/* Thread CPU time: on a shared machine the wall clock also counts the time
** other processes hold the core. */
double CpuNow() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void SideBySide(benchmark::State& state, size_t i) {
    const Spec& s = kSpecs[i];
    const Baselines& b = TheBaselines();
    Query query(s);
    const int32_t want = b.floor[i].rc;
    uint8_t buf[4096];
    void* pBuf = s.sizeOnly ? nullptr : buf;
    const DWORD cbBuf = s.sizeOnly ? 0 : sizeof buf;
    const void* fn = reinterpret_cast<const void*>(s.fn);
    double tz = 0, tm = 0, tl = 0, tf = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        DWORD need = 0;
        int bad = 0;
        const double t0 = CpuNow();
        for (int k = 0; k < kBlock; k++)
            bad |= (s.fn(s.key, &query.q, cbBuf, pBuf, &need) != want) << 0;
        const double t1 = CpuNow();
        for (int k = 0; k < kBlock; k++)
            bad |= (FromMap(b, fn, s.key, query.q, cbBuf, pBuf, &need) != want) << 1;
        const double t2 = CpuNow();
        for (int k = 0; k < kBlock; k++)
            bad |= (FromLean(b, i, fn, s.key, query.q, cbBuf, pBuf, &need) != want) << 3;
        const double t3 = CpuNow();
        for (int k = 0; k < kBlock; k++) bad |= (FromFloor(b, i, cbBuf, pBuf, &need) != want) << 2;
        const double t4 = CpuNow();
        benchmark::DoNotOptimize(buf);
        benchmark::ClobberMemory();
        if (bad) {
            state.SkipWithError(bad & 1 ? "zeldb answered another result code than at set-up"
                                        : "a baseline answered another result code than zeldb");
            break;
        }
        const double z = t1 - t0;
        tz += z;
        tm += t2 - t1;
        tl += t3 - t2;
        tf += t4 - t3;
        calls += kBlock;
        state.SetIterationTime(z);
    }
    if (calls == 0) return;
    state.counters["zeldb_ns"] = 1e9 * tz / calls;
    state.counters["map_ns"] = 1e9 * tm / calls;
    state.counters["lean_ns"] = 1e9 * tl / calls;
    state.counters["floor_ns"] = 1e9 * tf / calls;
    state.counters["x_map"] = tz / tm;
    state.counters["x_lean"] = tz / tl;
    state.counters["x_floor"] = tz / tf;
}

/* The printer store that the named-printer query reads. */
void WritePrinterStore() {
    static std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir ? dir : "/tmp") + "/zeldb_bench_printers.txt";
        if (FILE* f = std::fopen(p.c_str(), "w")) {
            std::fputs("[Bench Printer]\nTovSLM_Status = dword 5\n", f);
            std::fclose(f);
        }
        return p;
    }();
    setenv("ZELDB_PRINTER_STORE", path.c_str(), 1);
}

const bool kRegistered = [] {
    WritePrinterStore();
    for (size_t i = 0; i < kSpecCount; i++)
        benchmark::RegisterBenchmark(kSpecs[i].name, SideBySide, i)->UseManualTime();
    return true;
}();

} // namespace
