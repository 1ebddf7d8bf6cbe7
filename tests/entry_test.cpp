// The exported functions: key ranges, the working copy, printers by name.
#include <cstring>
#include <functional>
#include <vector>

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

// ---- printers by name --------------------------------------------------------

const char16_t kOffice[] = u"Office Colour 3000";
const char16_t kNowhere[] = u"Nowhere";

// For every family, keys at fixed offsets from its first key give each kind
// of result: +0 a value (two 16-bit numbers), +1 a malformed root, +2 a
// switch on a missing parameter, +3 a tree without a leaf for the key; the
// family's last key is absent from the directory.
struct FamilyImage {
    ImageBuilder b;
    DataBaseImage img;
    FamilyImage() {
        for (const FamilyRange& r : kFamilyRanges) {
            const uint16_t k = r.first;
            b.Key(k, b.Int16(k, {21000, 29700}));
            b.Key(k + 1, MakeNode(0, 0, k + 1, 0));
            b.Key(k + 2, b.Switch(40, {b.Default(b.Int8(k + 2, {1}))}));
            b.Key(k + 3, b.Sequence({b.Int8(k, {1})}));
        }
        img = b.Image();
    }
};

struct Outcome {
    uint16_t offset; // from the family's first key; 0xFFFF: the family's last key
    int32_t rc;
};
const Outcome kOutcomes[] = {{0, DBR_OK},       {0, DBR_MORE_DATA}, {1, DBR_FAILED},
                             {2, DBR_NO_PARAM}, {3, DBR_NOT_FOUND}, {0xFFFF, DBR_NO_KEY}};

// Runs one query of every outcome in every family with the record q, and
// checks the result, the buffer and the size word; after a DBR_MORE_DATA it
// asks again with exactly the reported size.  `after` runs after each call.
void RunEveryOutcome(const DataBaseImage& img, const DataBaseQuery& q,
                     const std::function<void(int, const Outcome&)>& after) {
    for (int f = 0; f < 6; f++) {
        for (const Outcome& o : kOutcomes) {
            SCOPED_TRACE(testing::Message() << "family " << f << " rc " << o.rc);
            const DWORD key = o.offset == 0xFFFF ? kFamilyRanges[f].last
                                                 : DWORD{kFamilyRanges[f].first} + o.offset;
            int32_t buf[3] = {-1, -1, -1};
            DWORD need = 0x12345678;
            const DWORD cb = o.rc == DBR_MORE_DATA ? 7 : sizeof buf;
            ASSERT_EQ(o.rc, AccessDataBase(&img, static_cast<Family>(f), key, &q, cb, buf, &need));
            after(f, o);
            if (o.rc == DBR_MORE_DATA) {
                ASSERT_EQ(8u, need);
                EXPECT_EQ(-1, buf[0]);
                ASSERT_EQ(DBR_OK,
                          AccessDataBase(&img, static_cast<Family>(f), key, &q, need, buf, &need));
                after(f, o);
            }
            if (o.rc == DBR_OK || o.rc == DBR_MORE_DATA) {
                EXPECT_EQ(8u, need);
                EXPECT_EQ(21000, buf[0]);
                EXPECT_EQ(29700, buf[1]);
                EXPECT_EQ(-1, buf[2]);
            } else {
                EXPECT_EQ(0x12345678u, need);
                EXPECT_EQ(-1, buf[0]);
            }
        }
    }
}

using EntryPrinter = DoubleCase;

TEST_F(EntryPrinter, ANamedPrinterIsOpenedAndClosedOnEveryPath) {
    FamilyImage fx;
    DoubleAddPrinter(kOffice);
    DataBaseQuery q = {};
    q.pPrinterName = AsWide(kOffice);
    int calls = 0;
    RunEveryOutcome(fx.img, q, [&](int f, const Outcome& o) {
        calls++;
        EXPECT_EQ(calls, DoubleCount().opens) << "family " << f << " rc " << o.rc;
        EXPECT_EQ(calls, DoubleCount().closes) << "family " << f << " rc " << o.rc;
        EXPECT_EQ(0, DoubleOpenHandles());
    });
    EXPECT_EQ(42, calls);
    EXPECT_EQ(0, DoubleCount().failedOpens);
}

TEST_F(EntryPrinter, AnUnknownNameIsTriedOnceAndNeverClosed) {
    FamilyImage fx;
    DoubleAddPrinter(kOffice);
    DataBaseQuery q = {};
    q.pPrinterName = AsWide(kNowhere);
    int calls = 0;
    RunEveryOutcome(fx.img, q, [&](int, const Outcome&) {
        calls++;
        EXPECT_EQ(calls, DoubleCount().failedOpens);
    });
    EXPECT_EQ(0, DoubleCount().opens);
    EXPECT_EQ(0, DoubleCount().closes);
}

// A caller's handle is used whatever the name holds, and stays open; with
// neither handle nor name nothing is opened.
TEST_F(EntryPrinter, ACallersHandleIsNeverReplacedOrClosed) {
    FamilyImage fx;
    DoubleAddPrinter(kOffice);
    const HANDLE mine = DoubleCallerHandle(kOffice);
    ASSERT_NE(nullptr, mine);
    const char16_t* names[] = {kOffice, kNowhere, nullptr};
    for (const char16_t* name : names) {
        DataBaseQuery q = {};
        q.hPrinter = mine;
        q.pPrinterName = AsWide(name);
        RunEveryOutcome(fx.img, q, [](int, const Outcome&) {});
        EXPECT_EQ(mine, q.hPrinter);
    }
    DataBaseQuery none = {};
    RunEveryOutcome(fx.img, none, [](int, const Outcome&) {});
    EXPECT_EQ(0, DoubleCount().opens + DoubleCount().failedOpens + DoubleCount().closes);
}

// The exported functions themselves, on keys of the shipped image: a size
// query, then a second call with exactly that size.  Key 0x1003 answers for
// paper size 9 in integer parameter 28; the other keys need no parameter.
TEST_F(EntryPrinter, ExportsAnswerTheShippedImageBySizeThenValue) {
    std::vector<int32_t> ints(29, 0);
    ints[28] = 9;
    DataBaseQuery q = {};
    q.cIntParams = static_cast<DWORD>(ints.size());
    q.pIntParams = ints.data();
    DoubleAddPrinter(kOffice);
    q.pPrinterName = AsWide(kOffice);
    const struct {
        ZEL_ACCESS_FN fn;
        DWORD key;
    } calls[] = {{ZEL_AccessRootDataBase, 0x0002},
                 {ZEL_AccessDrvDataBase, 0x1003},
                 {ZEL_AccessLMDataBase, 0x2007}};
    for (const auto& c : calls) {
        DWORD need = 0;
        ASSERT_EQ(DBR_MORE_DATA, c.fn(c.key, &q, 0, nullptr, &need)) << std::hex << c.key;
        ASSERT_GT(need, 0u);
        std::vector<uint8_t> buf(need + 4, 0xAA);
        DWORD got = 0;
        EXPECT_EQ(DBR_OK, c.fn(c.key, &q, need, buf.data(), &got)) << std::hex << c.key;
        EXPECT_EQ(need, got);
        EXPECT_EQ(0xAA, buf[need]);
    }
    EXPECT_EQ(6, DoubleCount().opens);
    EXPECT_EQ(6, DoubleCount().closes);
    EXPECT_EQ(0, DoubleOpenHandles());
}

// No record or no size word for a key the family accepts: DBR_FAILED, and
// nothing is read, opened, allocated or written, on every Drv route too.
// Out of range the range test still comes first and reads nothing.
TEST_F(EntryPrinter, NoRecordOrNoSizeWordFailsWithoutTouchingAnything) {
    DoubleAddPrinter(kOffice);
    std::vector<int32_t> ints(29, 0);
    ints[28] = 9;
    DataBaseQuery q = {};
    q.cIntParams = static_cast<DWORD>(ints.size());
    q.pIntParams = ints.data();
    q.pPrinterName = AsWide(kOffice);
    const struct {
        ZEL_ACCESS_FN fn;
        DWORD key;
    } calls[] = {{ZEL_AccessRootDataBase, 0x0002}, {ZEL_AccessDrvDataBase, 0x1003},
                 {ZEL_AccessDrvDataBase, 0x100D},  {ZEL_AccessDrvDataBase, 0x1011},
                 {ZEL_AccessDrvDataBase, 0x101B},  {ZEL_AccessDrvDataBase, 0x101E},
                 {ZEL_AccessLMDataBase, 0x2007},   {ZEL_AccessMntDataBase, 0x3001},
                 {ZEL_AccessPADataBase, 0x4001},   {ZEL_AccessSMDataBase, 0x6FFF}};
    for (const auto& c : calls) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        std::vector<uint8_t> buf(256, 0xAA);
        DWORD need = 0x12345678;
        EXPECT_EQ(DBR_FAILED, c.fn(c.key, nullptr, 256, buf.data(), &need));
        EXPECT_EQ(0x12345678u, need);
        EXPECT_EQ(DBR_FAILED, c.fn(c.key, &q, 256, buf.data(), nullptr));
        EXPECT_EQ(DBR_FAILED, c.fn(c.key, &q, 0, nullptr, nullptr));
        EXPECT_EQ(DBR_FAILED, c.fn(c.key, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(std::vector<uint8_t>(256, 0xAA), buf);
    }
    for (ZEL_ACCESS_FN fn : kFunctions)
        EXPECT_EQ(DBR_NOT_FOUND, fn(0x5001, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(0, DoubleCount().opens + DoubleCount().failedOpens);
    EXPECT_EQ(0, DoubleCount().allocations + DoubleCount().failedAllocations);
}

// Sound already, and kept: a NULL buffer with a size asks for the size, and
// a count with no array is a missing parameter.
TEST_F(EntryPrinter, ANullBufferWithASizeAndACountWithoutAnArrayAreAnswered) {
    FamilyImage fx;
    ImageBuilder b;
    b.Key(0x0001, b.StringSwitch(2, {b.StringCase("A", b.Int8(0x0001, {1}))}));
    const DataBaseImage strings = b.Image();
    for (int f = 0; f < 6; f++) {
        const Family family = static_cast<Family>(f);
        DataBaseQuery q = {};
        q.cIntParams = 50;
        q.cStringParams = 5;
        DWORD need = 0x12345678;
        EXPECT_EQ(DBR_MORE_DATA,
                  AccessDataBase(&fx.img, family, kFamilyRanges[f].first, &q, 100, nullptr, &need));
        EXPECT_EQ(8u, need);
        need = 0x12345678;
        EXPECT_EQ(DBR_NO_PARAM, AccessDataBase(&fx.img, family, kFamilyRanges[f].first + 2u, &q, 0,
                                               nullptr, &need));
        EXPECT_EQ(0x12345678u, need);
        EXPECT_EQ(DBR_NO_STRING_PARAM,
                  AccessDataBase(&strings, FAMILY_ROOT, 0x0001, &q, 0, nullptr, &need));
    }
}

TEST_F(EntryPrinter, DllInitializeReturnsTrueForEveryReason) {
    for (DWORD reason : {0u, 1u, 2u, 3u, 0xFFFFFFFFu})
        EXPECT_EQ(1, DllInitialize(nullptr, reason, nullptr));
}

} // namespace
} // namespace zel
