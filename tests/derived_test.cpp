// Derived query records: shapes, what a source contributes, the cleared
// elements, and the block's ownership.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "tests/support/platform_double.h"

namespace zel {
namespace {

using Derived = DoubleCase;

struct ShapeCase {
    uint32_t shape;
    int sourceInts; // -1: no source
    uint32_t ints, strings;
};

// The record declares the shape's counts whatever the source held, copies
// the source's leading integers and handle, and reads every other element
// as 0 (the double hands out blocks filled with 0xCD, so 0 shows clearing).
TEST_F(Derived, ShapesCopyTheLeadingParametersAndClearTheRest) {
    const ShapeCase cases[] = {
        {DQS_OPTION_ITEM, 10, 57, 0},     {DQS_OPTION_ITEM, 60, 57, 0},
        {DQS_OPTION_ITEM, 0, 57, 0},      {DQS_PRINTER_DATA_NAME, -1, 1, 1},
        {DQS_PRINTER_DATA_NAME, 3, 1, 1},
    };
    HANDLE printer = reinterpret_cast<HANDLE>(uintptr_t{0x1234});
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " source " << c.sourceInts);
        std::vector<int32_t> ints;
        for (int i = 0; i < c.sourceInts; i++) ints.push_back(1000 + i);
        const char* strings[] = {"first", "second"};
        const DataBaseQuery source = {
            printer,           77, 2, strings, static_cast<DWORD>(ints.size()), ints.data(),
            AsWide(u"ignored")};

        DataBaseQuery* q = AllocDerivedQuery(c.shape, c.sourceInts < 0 ? nullptr : &source);
        ASSERT_NE(nullptr, q);
        EXPECT_EQ(c.sourceInts < 0 ? nullptr : printer, q->hPrinter);
        EXPECT_EQ(c.sourceInts < 0 ? 0u : 77u, q->dwReserved);
        ASSERT_EQ(c.ints, q->cIntParams);
        EXPECT_EQ(c.strings, q->cStringParams);
        // The arrays lie in the block, integers directly behind the seven words.
        EXPECT_EQ(reinterpret_cast<const int32_t*>(q + 1), q->pIntParams);
        for (uint32_t i = 0; i < c.ints; i++) {
            const int32_t expected = static_cast<int>(i) < c.sourceInts ? 1000 + int32_t(i) : 0;
            EXPECT_EQ(expected, q->pIntParams[i]) << "integer " << i;
        }
        if (c.strings == 0) {
            EXPECT_EQ(nullptr, q->ppStringParams);
        } else {
            // Behind the integers, at the next pointer boundary.
            const uintptr_t intsEnd = reinterpret_cast<uintptr_t>(q->pIntParams + c.ints);
            const uintptr_t at = reinterpret_cast<uintptr_t>(q->ppStringParams);
            ASSERT_EQ(0u, at % alignof(const char*));
            ASSERT_GE(at, intsEnd);
            ASSERT_LT(at, intsEnd + alignof(const char*));
            EXPECT_EQ(c.sourceInts < 0 ? nullptr : strings[0], q->ppStringParams[0]);
        }
        FreeDerivedQuery(q);
        EXPECT_EQ(0, DoubleLiveBlocks());
    }
}

// A source whose arrays are NULL contributes nothing, whatever its counts say.
TEST_F(Derived, NullSourceArraysContributeNothing) {
    const DataBaseQuery source = {nullptr, 5, 4, nullptr, 30, nullptr, nullptr};
    DataBaseQuery* q = AllocDerivedQuery(DQS_PRINTER_DATA_NAME, &source);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(0, q->pIntParams[0]);
    EXPECT_EQ(nullptr, q->ppStringParams[0]);
    FreeDerivedQuery(q);
}

TEST_F(Derived, InvalidShapeOrFailedAllocationGivesNullAndHoldsNothing) {
    EXPECT_EQ(nullptr, AllocDerivedQuery(2, nullptr));
    EXPECT_EQ(nullptr, AllocDerivedQuery(0xFFFFFFFFu, nullptr));
    EXPECT_EQ(0, DoubleCount().allocations + DoubleCount().failedAllocations);

    DoubleFailAllocation(1);
    EXPECT_EQ(nullptr, AllocDerivedQuery(DQS_OPTION_ITEM, nullptr));
    EXPECT_EQ(1, DoubleCount().failedAllocations);

    FreeDerivedQuery(nullptr);
    EXPECT_EQ(0, DoubleCount().frees);
    EXPECT_EQ(0, DoubleLiveBlocks());
}

} // namespace
} // namespace zel
