// Runs one representative query of the bench a given number of times through
// the exported functions, for an instruction counter (callgrind) to divide:
// the count at N calls less the count at 0 calls, over N, is the cost of one
// call.  Usage: zeldb_query_instructions NAME N; the names are those of
// zeldb_bench.  Exit status 2 on an unknown name or a result code that
// changes between calls.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zeldb/zeldb.h"

namespace {

void Base(int32_t* ints, const char** strings) {
    ints[4] = 1, ints[9] = 0, ints[5] = 1, ints[8] = 1, ints[6] = 2, ints[28] = 9, ints[7] = 4;
    ints[20] = 1, ints[25] = 100, ints[26] = 200, ints[29] = 21000, ints[30] = 29700;
    strings[1] = "BK";
}

struct Spec {
    const char* name;
    ZEL_ACCESS_FN fn;
    DWORD key;
    int shape; /* 0 base, 1 nested 0x2001, 2 row 205 */
    bool sizeOnly;
};

const Spec kSpecs[] = {
    {"root_text_0002", ZEL_AccessRootDataBase, 0x0002, 0, false},
    {"drv_paper_1003", ZEL_AccessDrvDataBase, 0x1003, 0, false},
    {"lm_nested_2001", ZEL_AccessLMDataBase, 0x2001, 1, false},
    {"drv_print_mode_1008", ZEL_AccessDrvDataBase, 0x1008, 0, false},
    {"drv_parameter_set_101E_row0", ZEL_AccessDrvDataBase, 0x101E, 0, false},
    {"drv_parameter_set_101E_row205", ZEL_AccessDrvDataBase, 0x101E, 2, false},
    {"drv_composite_1019_size", ZEL_AccessDrvDataBase, 0x1019, 0, true},
    {"drv_composite_1019_full", ZEL_AccessDrvDataBase, 0x1019, 0, false},
    {"drv_option_list_1011", ZEL_AccessDrvDataBase, 0x1011, 0, false},
    {"drv_option_list_1016", ZEL_AccessDrvDataBase, 0x1016, 0, false},
    {"sm_last_key_6011", ZEL_AccessSMDataBase, 0x6011, 0, false},
    {"drv_computed_1032", ZEL_AccessDrvDataBase, 0x1032, 0, false},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const Spec* s = nullptr;
    for (const Spec& c : kSpecs)
        if (std::strcmp(c.name, argv[1]) == 0) s = &c;
    if (s == nullptr) return 2;
    const long n = std::strtol(argv[2], nullptr, 10);
    int32_t ints[31] = {};
    const char* strings[5] = {"", "", "", "", ""};
    Base(ints, strings);
    if (s->shape == 1) ints[0] = 16, ints[1] = 0x90000;
    if (s->shape == 2) ints[4] = 3, ints[9] = 1, ints[5] = 383, ints[8] = 2, ints[6] = 1;
    const DataBaseQuery q{nullptr, 0, 5, strings, 31, ints, nullptr};
    static uint8_t buf[4096];
    DWORD need = 0;
    int32_t first = 0;
    for (long i = 0; i < n; i++) {
        const int32_t rc =
            s->fn(s->key, &q, s->sizeOnly ? 0 : sizeof buf, s->sizeOnly ? nullptr : buf, &need);
        if (i == 0) first = rc;
        if (rc != first) return 2;
    }
    std::printf("%s %d\n", s->name, static_cast<int>(first));
    return 0;
}
