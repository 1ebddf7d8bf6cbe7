// The query record as callers lay it out: seven 32-bit words on a 32-bit
// target, natural alignment on a 64-bit one.
#include <cstddef>

#include <gtest/gtest.h>

#include "zeldb/zeldb.h"

namespace {

TEST(Abi, DataBaseQueryLayout) {
    const size_t offsets[7] = {
        offsetof(DataBaseQuery, hPrinter),      offsetof(DataBaseQuery, dwReserved),
        offsetof(DataBaseQuery, cStringParams), offsetof(DataBaseQuery, ppStringParams),
        offsetof(DataBaseQuery, cIntParams),    offsetof(DataBaseQuery, pIntParams),
        offsetof(DataBaseQuery, pPrinterName)};
    if (sizeof(void*) == 4) {
        EXPECT_EQ(28u, sizeof(DataBaseQuery));
        for (size_t i = 0; i < 7; i++) EXPECT_EQ(4 * i, offsets[i]) << "word " << i;
    } else {
        const size_t expected[7] = {0, 8, 12, 16, 24, 32, 40};
        EXPECT_EQ(48u, sizeof(DataBaseQuery));
        for (size_t i = 0; i < 7; i++) EXPECT_EQ(expected[i], offsets[i]) << "field " << i;
    }
    EXPECT_EQ(4u, sizeof(DWORD));
    EXPECT_EQ(2u, sizeof(ZEL_WCHAR));
}

} // namespace
