/*
** sweep_variants.h - the parameter variants of the answer sweep
** (answer_sweep.c, which is C and writes them out again: keep the two
** alike): the items of the shipped categories on the parameters that
** select them, short records, string labels.  The tests ask the same under
** the tracing instance of the steps (tests/trace_equality_test.cpp).
*/
#ifndef ZELDB_BENCH_SWEEP_VARIANTS_H
#define ZELDB_BENCH_SWEEP_VARIANTS_H

#include <cstdint>
#include <vector>

#include "zeldb/zeldb.h"

namespace zel {

struct SweepVariant {
    int32_t ints[64];
    DWORD cInts;
    const char* strings[8];
    DWORD cStrings;
    DataBaseQuery Record() const { return {nullptr, 0, cStrings, strings, cInts, ints, nullptr}; }
};

inline std::vector<SweepVariant> SweepVariants() {
    std::vector<SweepVariant> variants;
    static const int32_t p28[] = {11, 9,   8,  13,  12,  1,   5,   3,   260, 261,
                                  66, 257, 24, 262, 272, 273, 274, 256, 0,   -1};
    static const int32_t p5[] = {1, 271, 277, 261, 259, 273, 258, 2, 263, 383};
    static const char* const labels[] = {"", "BK", "CL", "bk", "PH", "XX"};
    for (int a = 0; a < 40; a++) {
        SweepVariant v{};
        v.cInts = 31;
        for (int i = 0; i < 31; i++) v.ints[i] = (i * 7 + a) % 5;
        v.ints[4] = 1 + a % 3;
        v.ints[9] = a % 2;
        v.ints[5] = p5[a % 10];
        v.ints[8] = 1 + a % 5;
        v.ints[6] = 1 + a % 2;
        v.ints[28] = p28[a % 20];
        v.ints[7] = (a % 2) ? 4 : 7;
        v.ints[20] = a % 4;
        v.ints[29] = 21000 + a;
        v.ints[30] = 29700 - a;
        v.ints[0] = a % 3;
        v.ints[1] = a % 4;
        v.ints[2] = 0x1000 * (a % 16) + a;
        v.cStrings = 5;
        for (int i = 0; i < 5; i++) v.strings[i] = labels[(a + i) % 6];
        if (a == 37) v.cInts = 28;
        if (a == 38) v.cInts = 9;
        if (a == 39) v.cStrings = 0;
        variants.push_back(v);
    }
    return variants;
}

} // namespace zel

#endif /* ZELDB_BENCH_SWEEP_VARIANTS_H */
