// Query latency through the exported functions on the shipped database: a
// constant key, a guarded list, a deep switch chain and the special Drv
// routes.  Each iteration is one complete call with a large enough buffer.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "zeldb/zeldb.h"

namespace {

struct Query {
    int32_t ints[31] = {};
    const char* strings[5] = {"", "BK", "", "", ""};
    DataBaseQuery q{};
    Query() {
        ints[4] = 1, ints[9] = 0, ints[5] = 1, ints[8] = 1, ints[6] = 2, ints[28] = 9, ints[7] = 4;
        ints[20] = 1, ints[29] = 21000, ints[30] = 29700;
        q = DataBaseQuery{nullptr, 0, 5, strings, 31, ints, nullptr};
    }
};

void Run(benchmark::State& state, ZEL_ACCESS_FN fn, DWORD key) {
    Query query;
    uint8_t buf[512];
    DWORD need = 0;
    for (auto _ : state) {
        need = sizeof buf;
        benchmark::DoNotOptimize(fn(key, &query.q, sizeof buf, buf, &need));
    }
}

} // namespace

BENCHMARK_CAPTURE(Run, root_text_0002, ZEL_AccessRootDataBase, 0x0002);
BENCHMARK_CAPTURE(Run, lm_string_switch_2001, ZEL_AccessLMDataBase, 0x2001);
BENCHMARK_CAPTURE(Run, drv_paper_1003, ZEL_AccessDrvDataBase, 0x1003);
BENCHMARK_CAPTURE(Run, drv_print_mode_1008, ZEL_AccessDrvDataBase, 0x1008);
BENCHMARK_CAPTURE(Run, drv_option_list_1011, ZEL_AccessDrvDataBase, 0x1011);
BENCHMARK_CAPTURE(Run, drv_composite_1019, ZEL_AccessDrvDataBase, 0x1019);
BENCHMARK_CAPTURE(Run, drv_parameter_set_101E, ZEL_AccessDrvDataBase, 0x101E);
