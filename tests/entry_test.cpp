// The exported functions: key ranges, the working copy, printers by name.
#include <cstring>

#include <gtest/gtest.h>

#include "api/query.h"
#include "tests/support/platform_double.h"
#include "tools/builder/image_builder.h"

namespace zel {
namespace {

const ZEL_ACCESS_FN kFunctions[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                     ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                     ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};

using EntryRange = DoubleCase;

// A key outside the family's range: DBR_NOT_FOUND, and the record pointer,
// buffer and size word are never touched (a poisoned record pointer proves
// the record is not read).
TEST_F(EntryRange, KeysOutsideEveryRangeAreNotFoundWithoutReadingTheRecord) {
    const DataBaseQuery* poisoned = reinterpret_cast<const DataBaseQuery*>(uintptr_t{8});
    const uint32_t blockStarts[] = {0x0000, 0x1000, 0x2000, 0x3000, 0x4000, 0x6000};
    for (int f = 0; f < 6; f++) {
        auto check = [&](uint32_t key) {
            uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
            DWORD need = 0x12345678;
            ASSERT_EQ(DBR_NOT_FOUND, kFunctions[f](key, poisoned, sizeof buf, buf, &need))
                << "family " << f << " key " << std::hex << key;
            EXPECT_EQ(0x12345678u, need);
            EXPECT_EQ(0xAA, buf[0]);
        };
        for (uint32_t k : blockStarts) check(k);
        for (uint32_t k = 0x5000; k <= 0x5FFF; k++) check(k);
        for (uint32_t k = 0x7000; k <= 0xFFFF; k++) check(k);
        // every other family's range
        for (int g = 0; g < 6; g++) {
            if (g == f) continue;
            check(kFamilyRanges[g].first);
            check(kFamilyRanges[g].last);
        }
    }
    EXPECT_EQ(0, DoubleCount().opens + DoubleCount().failedOpens);
}

// The bounds themselves are accepted: an empty directory answers them with
// DBR_FAILED, which only a key that passed the range test can reach.
TEST_F(EntryRange, BoundsAreAcceptedAndOnlyTheLowHalfCounts) {
    ImageBuilder b;
    b.Key(0x0002, b.Int8(0x0002, {7}));
    const DataBaseImage img = b.Image();
    DataBaseQuery q = {};
    for (int f = 0; f < 6; f++) {
        for (uint32_t key : {uint32_t{kFamilyRanges[f].first}, uint32_t{kFamilyRanges[f].last}}) {
            DWORD need = 0;
            EXPECT_EQ(DBR_NO_KEY,
                      AccessDataBase(&img, static_cast<Family>(f), key, &q, 0, nullptr, &need))
                << std::hex << key;
        }
    }
    int32_t value = 0;
    DWORD need = 0;
    EXPECT_EQ(DBR_OK, AccessDataBase(&img, FAMILY_ROOT, 0x00010002, &q, 4, &value, &need));
    EXPECT_EQ(7, value);
    EXPECT_EQ(4u, need);
}

} // namespace
} // namespace zel
