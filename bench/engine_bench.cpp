// Engine benchmarks over the library code linked with a counting platform
// layer (counting_platform.cpp):
//   - scaling series on generated fixture images: option-list items,
//     composite parts, directory position and switch depth, each reporting
//     its cost per unit as a counter;
//   - allocations per call for each query of the side-by-side set, on the
//     shipped image.
// Every benchmark checks the result code of the call it measures and stops
// with an error when it is not the expected one.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "api/query.h"
#include "bench/counting_platform.h"
#include "content/content.h"
#include "drv/drv.h"
#include "tools/builder/image_builder.h"

namespace zel {
namespace {

/* A query of 57 integer parameters (the widest the shipped trees read), all 0. */
struct FixtureQuery {
    int32_t ints[57] = {};
    const char* strings[5] = {"", "", "", "", ""};
    DataBaseQuery q{nullptr, 0, 5, strings, 57, ints, nullptr};
};

/* Fixture images are built once per size and kept for the run. */
/* As the emitter does for a shipped image: the search indexes beside the tables. */
void FinishImage(ImageBuilder& b) { b.BuildIndexes(); }

/* An image shaped like the paper-size lists: category 28 with n items, the
** list keys 0x1010 and 0x1011 naming all of them, and key 0x500E a guarded
** list on parameter 28 with one guard per item. */
ImageBuilder* ListImage(uint32_t n) {
    auto* b = new ImageBuilder;
    std::vector<std::pair<uint16_t, uint32_t>> items;
    std::vector<int32_t> ids;
    std::vector<Node> guards;
    for (uint32_t i = 0; i < n; i++) {
        const uint16_t id = static_cast<uint16_t>(i + 1);
        items.push_back({id, 15000 + i});
        ids.push_back(id);
    }
    for (uint32_t i = 0; i < n; i++)
        guards.push_back(b->Guard(static_cast<uint16_t>(ids[i]),
                                  {b->Int32(0x500E, {static_cast<int32_t>(15700 + i)})}));
    b->AddOptionCategory(28, items);
    b->Key(0x1010, b->UInt16(0x1010, ids));
    b->Key(0x1011, b->UInt16(0x1011, ids));
    b->Key(0x500E, b->GuardedList(28, guards));
    FinishImage(*b);
    return b;
}

void ListItems(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    ImageBuilder* b = ListImage(n);
    const DataBaseImage img = b->Image();
    FixtureQuery query;
    std::vector<uint8_t> buf(20 * n);
    for (auto _ : state) {
        DWORD need = 0;
        const int32_t rc = DispatchDrvQuery(&img, 0x1011, &query.q, static_cast<DWORD>(buf.size()),
                                            buf.data(), &need);
        if (rc != DBR_OK) {
            state.SkipWithError("the list did not answer DBR_OK");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["ns_per_item"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    delete b;
}

/* Composite 0x1019 of n parts, each an 8-byte leaf of key 0x5008. */
void CompositeParts(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    ImageBuilder b;
    std::vector<uint32_t> parts;
    for (uint32_t i = 0; i < n; i++)
        parts.push_back(b.Place(
            {b.Bytes(0x5008, {0x1B, 0x28, 0x61, 0x01, 0x00, static_cast<uint8_t>(i), 0, 0})}));
    b.AddComposite(0x1019, parts);
    FinishImage(b);
    const DataBaseImage img = b.Image();
    FixtureQuery query;
    std::vector<uint8_t> buf(8 * n);
    for (auto _ : state) {
        DWORD need = 0;
        const int32_t rc = DispatchDrvQuery(&img, 0x1019, &query.q, static_cast<DWORD>(buf.size()),
                                            buf.data(), &need);
        if (rc != DBR_OK || need != 8 * n) {
            state.SkipWithError("the composite did not answer DBR_OK with its size");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["ns_per_part"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/* A directory of 4096 keys (0x1100 upwards, one small leaf each); the key
** asked is the one at the given position. */
void DirectoryPosition(benchmark::State& state) {
    const uint32_t position = static_cast<uint32_t>(state.range(0));
    static ImageBuilder* b = [] {
        auto* r = new ImageBuilder;
        for (uint32_t k = 0; k < 4096; k++)
            r->Key(static_cast<uint16_t>(0x1100 + k),
                   r->Int32(static_cast<uint16_t>(0x1100 + k), {static_cast<int32_t>(k)}));
        FinishImage(*r);
        return r;
    }();
    const DataBaseImage img = b->Image();
    FixtureQuery query;
    uint8_t buf[4];
    for (auto _ : state) {
        DWORD need = 0;
        const int32_t rc =
            DispatchDrvQuery(&img, 0x1100 + position, &query.q, sizeof buf, buf, &need);
        if (rc != DBR_OK) {
            state.SkipWithError("the key did not answer DBR_OK");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
}

/* Key 0x1100: a chain of d switches on parameter 0, each taking case 0 to the
** next and a default to a leaf; the query (parameter 0 = 0) goes all the way. */
void SwitchDepth(benchmark::State& state) {
    const uint32_t depth = static_cast<uint32_t>(state.range(0));
    ImageBuilder b;
    Node n = b.Int32(0x1100, {1});
    for (uint32_t d = 0; d < depth; d++)
        n = b.Switch(
            0, {b.Case(7, b.Int32(0x1100, {3})), b.Case(0, n), b.Default(b.Int32(0x1100, {2}))});
    b.Key(0x1100, n);
    FinishImage(b);
    const DataBaseImage img = b.Image();
    FixtureQuery query;
    uint8_t buf[4];
    for (auto _ : state) {
        DWORD need = 0;
        const int32_t rc = DispatchDrvQuery(&img, 0x1100, &query.q, sizeof buf, buf, &need);
        if (rc != DBR_OK || buf[0] != 1) {
            state.SkipWithError("the chain did not answer its innermost leaf");
            break;
        }
    }
    state.counters["ns_per_level"] = benchmark::Counter(
        depth, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(ListItems)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(CompositeParts)->Arg(1)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(DirectoryPosition)->Arg(0)->Arg(256)->Arg(1024)->Arg(4095);
BENCHMARK(SwitchDepth)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

/* ---- allocations per call on the shipped image ---- */

struct AllocSpec {
    const char* name;
    Family family;
    DWORD key;
    int shape; /* 0 base, 1 nested 0x2001, 2 row 205 */
    bool sizeOnly;
    bool namedPrinter;
};

const AllocSpec kAllocSpecs[] = {
    {"root_text_0002", FAMILY_ROOT, 0x0002, 0, false, false},
    {"drv_paper_1003", FAMILY_DRV, 0x1003, 0, false, false},
    {"lm_nested_2001", FAMILY_LM, 0x2001, 1, false, false},
    {"drv_print_mode_1008", FAMILY_DRV, 0x1008, 0, false, false},
    {"drv_parameter_set_101E_row0", FAMILY_DRV, 0x101E, 0, false, false},
    {"drv_parameter_set_101E_row205", FAMILY_DRV, 0x101E, 2, false, false},
    {"drv_composite_1019_size", FAMILY_DRV, 0x1019, 0, true, false},
    {"drv_composite_1019_full", FAMILY_DRV, 0x1019, 0, false, false},
    {"drv_option_list_1011", FAMILY_DRV, 0x1011, 0, false, false},
    {"drv_option_list_1016", FAMILY_DRV, 0x1016, 0, false, false},
    {"sm_last_key_6011", FAMILY_SM, 0x6011, 0, false, false},
    {"drv_computed_1032", FAMILY_DRV, 0x1032, 0, false, false},
    {"root_named_printer_0002", FAMILY_ROOT, 0x0002, 0, false, true},
};

void Allocations(benchmark::State& state, const AllocSpec& s) {
    static const char16_t kPrinter[] = u"Bench Printer";
    int32_t ints[31] = {};
    const char* strings[5] = {"", "BK", "", "", ""};
    ints[4] = 1, ints[9] = 0, ints[5] = 1, ints[8] = 1, ints[6] = 2, ints[28] = 9, ints[7] = 4;
    ints[20] = 1, ints[25] = 100, ints[26] = 200, ints[29] = 21000, ints[30] = 29700;
    if (s.shape == 1) ints[0] = 16, ints[1] = 0x90000;
    if (s.shape == 2) ints[4] = 3, ints[9] = 1, ints[5] = 383, ints[8] = 2, ints[6] = 1;
    const DataBaseQuery q{nullptr,
                          0,
                          5,
                          strings,
                          31,
                          ints,
                          s.namedPrinter ? reinterpret_cast<const ZEL_WCHAR*>(kPrinter) : nullptr};
    static uint8_t buf[4096];
    const int32_t want = s.sizeOnly ? DBR_MORE_DATA : DBR_OK;
    const uint64_t before = BenchAllocations(), freedBefore = BenchFrees();
    uint64_t calls = 0;
    for (auto _ : state) {
        DWORD need = 0;
        const int32_t rc =
            AccessDataBase(&kShippedImage, s.family, s.key, &q, s.sizeOnly ? 0 : sizeof buf,
                           s.sizeOnly ? nullptr : buf, &need);
        if (rc != want) {
            state.SkipWithError("the query did not answer its expected result");
            break;
        }
        calls++;
    }
    if (calls == 0) return;
    state.counters["allocs_per_call"] =
        static_cast<double>(BenchAllocations() - before) / static_cast<double>(calls);
    if (BenchFrees() - freedBefore != BenchAllocations() - before)
        state.SkipWithError("a block was not released");
}

const bool kRegistered = [] {
    for (const AllocSpec& s : kAllocSpecs)
        benchmark::RegisterBenchmark((std::string("Allocations/") + s.name).c_str(), Allocations,
                                     s);
    return true;
}();

} // namespace
} // namespace zel
