// The Drv special queries end to end: ZEL_AccessDrvDataBase on the shipped
// database.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/drv_support.h"
#include "tests/support/platform_double.h"

namespace zel {
namespace {

// Every call releases every block it takes.
struct DrvShipped : DoubleCase {
    // Checked before DoubleCase::TearDown runs: across the whole test the double must have seen as
    // many frees as allocations, so any block the engine takes and keeps fails the test that took
    // it.
    void TearDown() override {
        EXPECT_EQ(DoubleCount().allocations, DoubleCount().frees);
        DoubleCase::TearDown();
    }
};

// Passes the Query's embedded DataBaseQuery (query.q) to the exported entry, so each test names
// only the key, the query and the buffer.
int32_t Ask(DWORD key, const Query& query, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    return ZEL_AccessDrvDataBase(key, &query.q, cbBuf, pBuf, pcbNeeded);
}

// Copies `count` bytes starting at `from`, with no bounds check, so from + count must not exceed
// buf.bytes.size().
std::vector<uint8_t> Bytes(const Buffer& buf, size_t from, size_t count) {
    return std::vector<uint8_t>(buf.bytes.begin() + from, buf.bytes.begin() + from + count);
}

// Parameters 4, 9, 5, 8, 6 of the print-mode tree, 28 paper, 7 and 20: those
// of them below `count`.
Query Settings(size_t count = 29) {
    // The query has `count` integer parameters, all starting at 0; a setting whose index is not
    // below `count` is dropped. For example, Settings(10) keeps 4, 9, 5, 8, 6 and 7 and drops 28
    // and 20, and Settings(28) drops only 28.
    Query query(count);
    const std::pair<uint32_t, int32_t> settings[] = {{4, 1}, {9, 0},  {5, 1}, {8, 1},
                                                     {6, 2}, {28, 9}, {7, 4}, {20, 1}};
    for (const auto& s : settings)
        if (s.first < count) query.ints[s.first] = s.second;
    return query;
}

/* ---- routing ---- */

TEST_F(DrvShipped, OrdinaryKeysAroundTheSpecialRange) {
    // Ten parameters cover the print-mode tree; these keys are answered from the directory, so no
    // other parameter matters.
    const Query query = Settings(10);
    struct Case {
        DWORD key;
        DWORD size;
        std::vector<uint32_t> words;
    };
    // Each case gives a key, the size it reports, and the leading 32-bit words of its answer; an
    // empty word list checks only the size.
    const Case cases[] = {
        {0x100B, 20, {4, 5, 7, 8, 6}},
        {0x1015, 16, {0, 1, 0, 0}},
        {0x101F, 24, {}},
    };
    for (const Case& c : cases) {
        // Each pass starts from kOldSize, so a pass that stored no size would show.
        DWORD need = kOldSize;
        // A size pass with cbBuf 0 and no buffer answers DBR_MORE_DATA and stores the leaf's size.
        EXPECT_EQ(DBR_MORE_DATA, Ask(c.key, query, 0, nullptr, &need)) << std::hex << c.key;
        EXPECT_EQ(c.size, need);
        Buffer buf(64);
        need = kOldSize;
        ASSERT_EQ(DBR_OK, Ask(c.key, query, buf.size(), buf.data(), &need)) << std::hex << c.key;
        EXPECT_EQ(c.size, need);
        for (size_t w = 0; w < c.words.size(); w++) EXPECT_EQ(c.words[w], buf.Word(w));
        // The byte just past the reported size keeps the fill, so nothing is written beyond the
        // leaf.
        EXPECT_EQ(kFill, buf.bytes[c.size]);
    }
}

// Keys that the directory does not hold are answered by their handler; the
// upper half of the key is ignored.
TEST_F(DrvShipped, SpecialKeysOutsideTheDirectoryAreAnswered) {
    // All 29 parameters are set, so no special handler stops for a missing parameter during the
    // size pass.
    const Query query = Settings();
    const struct {
        DWORD key;
        DWORD size;
    } cases[] = {{0x100D, 60}, {0x0001100D, 60}, {0x100F, 200},    {0x1013, 40},
                 {0x1018, 7},  {0x1019, 57},     {0x101B, 2},      {0x101C, 12},
                 {0x101D, 8},  {0x101E, 192},    {0xFFFF101E, 192}};
    // A handler's size does not depend on the key's upper half: 0x0001100D and 0x100D both report
    // 60, and 0xFFFF101E and 0x101E both report 192.
    for (const auto& c : cases) {
        DWORD need = kOldSize;
        EXPECT_EQ(DBR_MORE_DATA, Ask(c.key, query, 0, nullptr, &need)) << std::hex << c.key;
        EXPECT_EQ(c.size, need) << std::hex << c.key;
    }
    // The upper half is ignored for the contents too: both 60-byte answers must match byte for
    // byte.
    Buffer a(60), b(60);
    DWORD needA = kOldSize, needB = kOldSize;
    ASSERT_EQ(DBR_OK, Ask(0x100D, query, 60, a.data(), &needA));
    ASSERT_EQ(DBR_OK, Ask(0x0001100D, query, 60, b.data(), &needB));
    EXPECT_EQ(a.bytes, b.bytes);
}

/* ---- option lists ---- */

TEST_F(DrvShipped, Key100DRecords) {
    // The five parameters set parameter 4 to 123. The three 5-word records take 3 * 20 = 60 bytes.
    DWORD need = kOldSize;
    Query five(5, {{0, 9}, {1, -3}, {2, 77}, {3, 4}, {4, 123}});
    ASSERT_EQ(DBR_MORE_DATA, Ask(0x100D, five, 0, nullptr, &need));
    ASSERT_EQ(60u, need);

    Buffer buf(64);
    ASSERT_EQ(DBR_OK, Ask(0x100D, five, 60, buf.data(), &need));
    EXPECT_EQ(60u, need); /* still what the first call stored */
    const uint32_t expected[3][5] = {
        {1, 15002, 20001, 1, 1}, {2, 15001, 20002, 0, 0}, {3, 15003, 20003, 1, 0}};
    ExpectRecords(expected, buf);
    EXPECT_EQ(kFillWord, buf.Word(15));
    // Across the size pass and the fill pass there is a single allocation, so only the fill pass
    // took the derived query record, and it released it.
    EXPECT_EQ(1, DoubleCount().allocations);

    // Four parameters: the varied parameter 4 is missing, after the items
    // and their values are written.
    Query four(4);
    Buffer partial(60);
    need = kOldSize;
    // With parameter 4 out of range, the call answers DBR_NO_PARAM and leaves the size word alone.
    // The items and their category values are still written.
    ASSERT_EQ(DBR_NO_PARAM, Ask(0x100D, four, 60, partial.data(), &need));
    EXPECT_EQ(kOldSize, need);
    for (size_t r = 0; r < 3; r++) {
        EXPECT_EQ(expected[r][0], partial.Field(r, 0));
        EXPECT_EQ(expected[r][1], partial.Field(r, 1));
        EXPECT_EQ(r == 0 ? 0u : kFillWord, partial.Field(r, 2)); /* vacated by the spread */
        EXPECT_EQ(kFillWord, partial.Field(r, 3));
    }
}

// Key 0x1011 lists 18 items of category 28. Each 5-word record holds the item, its category value,
// its 0x500E value, and a flag that is 1 only for records 10 to 16.
TEST_F(DrvShipped, Key1011MembershipFlagsAndValues) {
    const uint32_t items[18] = {11,  9,  8,   13, 12,  1,   5,   3,   260,
                                261, 66, 257, 24, 262, 272, 273, 274, 256};
    const uint32_t values[18] = {15762, 15760, 15758, 15767, 15765, 15751, 15755, 15769, 15780,
                                 15781, 15757, 15764, 15793, 15782, 15789, 15790, 15791, 15744};
    const uint32_t sizes500E[18] = {15712, 15710, 15708, 15717, 15715, 15701, 15705, 15719, 15730,
                                    15731, 15707, 15714, 15743, 15732, 15739, 15740, 15741, 15744};
    Query query(29);
    // 18 records of 20 bytes take 360 of the 400 bytes, so word 90 is the first word past the
    // list.
    Buffer buf(400);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_OK, Ask(0x1011, query, buf.size(), buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
    for (size_t r = 0; r < 18; r++) {
        EXPECT_EQ(items[r], buf.Field(r, 0)) << r;
        EXPECT_EQ(values[r], buf.Field(r, 1)) << r;
        EXPECT_EQ(sizes500E[r], buf.Field(r, 2)) << r;
        EXPECT_EQ(r >= 10 && r <= 16 ? 1u : 0u, buf.Field(r, 3)) << r;
        // no default entry: word 4 of records 0 to 2 lies among the vacated
        // words, every later one keeps the caller's bytes
        EXPECT_EQ(r < 3 ? 0u : kFillWord, buf.Field(r, 4)) << r;
    }
    EXPECT_EQ(kFillWord, buf.Word(90));
    // Two blocks are taken: the derived record, then the reference list behind the flags. Both are
    // released, which TearDown checks.
    EXPECT_EQ(2, DoubleCount().allocations);

    // Key 0x1010 needs 220 bytes, which is eleven 20-byte records. One byte short answers
    // DBR_MORE_DATA with that size and leaves the buffer untouched.
    Buffer shortList(219);
    need = kOldSize;
    ASSERT_EQ(DBR_MORE_DATA, Ask(0x1010, query, shortList.size(), shortList.data(), &need));
    EXPECT_EQ(220u, need);
    EXPECT_EQ(kFillWord, shortList.Word(0));

    // Both list keys vary parameter 28, so 28 parameters (indices 0 to 27) are one too few.
    Query tooFew(28);
    for (DWORD key : {0x1010u, 0x1011u}) {
        need = kOldSize;
        EXPECT_EQ(DBR_NO_PARAM, Ask(key, tooFew, buf.size(), buf.data(), &need)) << std::hex << key;
        EXPECT_EQ(kOldSize, need);
    }
}

TEST_F(DrvShipped, Key1016PerItemValuesAndDefault) {
    // Key 0x1016 draws its second and third words per item from keys chosen by parameter 8.
    // Settings(10) leaves parameter 8 at 1.
    const Query query = Settings(10);
    Buffer buf(120);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_OK, Ask(0x1016, query, buf.size(), buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
    const uint32_t info1[5] = {1, 0, 0, 2, 3};
    const int32_t info2[5] = {-4, -4, -4, -3, -1};
    // Word 3 of record 0 was vacated by the spread and reads 0. Word 3 of every later record keeps
    // the fill. The default entry flags record 3 alone in word 4.
    for (uint32_t r = 0; r < 5; r++) {
        EXPECT_EQ(r + 1, buf.Field(r, 0));
        EXPECT_EQ(info1[r], buf.Field(r, 1));
        EXPECT_EQ(U(info2[r]), buf.Field(r, 2));
        EXPECT_EQ(r == 0 ? 0u : kFillWord, buf.Field(r, 3));
        EXPECT_EQ(r == 3 ? 1u : 0u, buf.Field(r, 4));
    }
    // Five records take words 0 to 24, so word 25 is the first past the list.
    EXPECT_EQ(kFillWord, buf.Word(25));
}

// Under parameter 4 = 2 the default entry 0x5005 yields no leaf: key 0x1017
// fails after writing its items, a category key with the same gap succeeds.
TEST_F(DrvShipped, MissingDefaultEntry) {
    // Only parameters 4 and 9 are set. Parameter 4 = 2 picks the branch without a default leaf.
    Query query(10, {{4, 2}, {9, 0}});
    Buffer buf(100);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_NOT_FOUND, Ask(0x1017, query, buf.size(), buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
    for (uint32_t r = 0; r < 5; r++) {
        EXPECT_EQ(r + 1, buf.Field(r, 0));
        // Word 4 of record 0 is 0 only because the spread vacated it; no default flag is written
        // in any record.
        EXPECT_EQ(r == 0 ? 0u : kFillWord, buf.Field(r, 4));
    }

    Buffer cat(200);
    // On DBR_OK the option handlers leave the size word alone, so `need` still holds kOldSize from
    // the failed call.
    ASSERT_EQ(DBR_OK, Ask(0x100F, query, cat.size(), cat.data(), &need));
    EXPECT_EQ(kOldSize, need);
    EXPECT_EQ(383u, cat.Field(9, 0));
    EXPECT_EQ(15128u, cat.Field(9, 1));
    // The same missing default leaves word 4 of record 9 untouched, yet the category key succeeds.
    EXPECT_EQ(kFillWord, cat.Field(9, 4));
}

/* ---- composite command sequences ---- */

TEST_F(DrvShipped, FixedCompositeKeys) {
    const Query none(0);
    DWORD need = kOldSize;
    Buffer untouched(8);
    // Key 0x101A has no composite entry in the shipped database: DBR_NOT_FOUND, with neither the
    // buffer nor the size word touched.
    EXPECT_EQ(DBR_NOT_FOUND, Ask(0x101A, none, untouched.size(), untouched.data(), &need));
    EXPECT_EQ(kOldSize, need);
    EXPECT_EQ(kFillWord, untouched.Word(0));

    EXPECT_EQ(DBR_MORE_DATA, Ask(0x101B, none, 0, nullptr, &need));
    EXPECT_EQ(2u, need);
    // One buffer fits exactly and one is larger. The larger buffer must keep every byte past the
    // 2-byte answer.
    for (size_t size : {size_t{2}, size_t{100}}) {
        Buffer buf(size);
        need = kOldSize;
        ASSERT_EQ(DBR_OK, Ask(0x101B, none, buf.size(), buf.data(), &need));
        // Unlike the option lists, a composite key stores its size on DBR_OK as well.
        EXPECT_EQ(2u, need);
        EXPECT_EQ((std::vector<uint8_t>{0x1B, 0x40}), Bytes(buf, 0, 2));
        for (size_t i = 2; i < size; i++) ASSERT_EQ(kFill, buf.bytes[i]);
    }

    const struct {
        DWORD key;
        std::vector<uint8_t> bytes;
    } fixed[] = {
        {0x1018, {0x1B, 0x5B, 0x4B, 0x02, 0x00, 0x00, 0x0F}},
        {0x101C, {0x1B, 0x28, 0x61, 0x01, 0x00, 0x00, 0x1B, 0x28, 0x62, 0x01, 0x00, 0x00}},
        {0x101D, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01, 0x0C}},
    };
    for (const auto& f : fixed) {
        // Each fixed key gives the same bytes with no parameters and with all 29, so none of its
        // parts reads a parameter.
        for (const Query& q : {Query(0), Settings()}) {
            Buffer buf(20);
            need = kOldSize;
            ASSERT_EQ(DBR_OK, Ask(f.key, q, buf.size(), buf.data(), &need)) << std::hex << f.key;
            EXPECT_EQ(f.bytes.size(), need);
            EXPECT_EQ(f.bytes, Bytes(buf, 0, f.bytes.size()));
        }
    }
}

TEST_F(DrvShipped, Key1019AssemblesFiveParts) {
    const std::vector<uint8_t> expected = {
        0x1B, 0x28, 0x61, 0x01, 0x00, 0x01, 0x1B, 0x28, 0x62, 0x01, 0x00, 0x01,       /* 12 */
        0x1B, 0x28, 0x63, 0x03, 0x00, 0x10, 0x01, 0x00, 0x1B, 0x28, 0x64, 0x04, 0x00, /* 25 */
        0x01, 0x68, 0x02, 0xD0, 0x1B, 0x28, 0x74, 0x03, 0x00, 0x01, 0x00, 0x01,       /* ... */
        0x1B, 0x28, 0x70, 0x08, 0x00, 0x02, 0xA6, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, /* 13 */
        0x1B, 0x28, 0x6C, 0x02, 0x00, 0x11,                                           /* 6 */
        0x00};                                                                        /* 1 */
    // The per-line counts add up to 57. The assertion guards the table against a mistyped byte
    // count.
    ASSERT_EQ(57u, expected.size());
    const Query query = Settings();

    DWORD need = kOldSize;
    // With no buffer, cbBuf is ignored: a cbBuf of 1000 still gives a size pass and DBR_MORE_DATA.
    EXPECT_EQ(DBR_MORE_DATA, Ask(0x1019, query, 1000, nullptr, &need));
    EXPECT_EQ(57u, need);
    Buffer small(56);
    need = kOldSize;
    // A 56-byte buffer, one byte short, gets the size and no partial copy.
    EXPECT_EQ(DBR_MORE_DATA, Ask(0x1019, query, small.size(), small.data(), &need));
    EXPECT_EQ(57u, need);
    EXPECT_EQ(kFillWord, small.Word(0));

    Buffer buf(64);
    need = kOldSize;
    ASSERT_EQ(DBR_OK, Ask(0x1019, query, buf.size(), buf.data(), &need));
    EXPECT_EQ(57u, need);
    EXPECT_EQ(expected, Bytes(buf, 0, 57));
    // Byte 57 keeps the fill, so the sequence is not terminated or padded past its size.
    EXPECT_EQ(kFill, buf.bytes[57]);

    // 28 parameters: the third part (the paper table) has no parameter 28,
    // found before any size; paper 66 has no page-format command.
    const Query tooFew = Settings(28);
    // Paper 66 is a valid paper value, but it has no page-format command, so the failure comes
    // from the leaf lookup and not from the parameter test.
    Query noCommand = Settings();
    noCommand.ints[28] = 66;
    const struct {
        const Query* query;
        int32_t rc;
    } failures[] = {{&tooFew, DBR_NO_PARAM}, {&noCommand, DBR_NOT_FOUND}};
    for (const auto& f : failures) {
        const Query* q = f.query;
        const int32_t rc = f.rc;
        // `need` is reset only once. After both the size pass and the fill pass it must still be
        // kOldSize, so neither failing pass stores a size.
        need = kOldSize;
        Buffer none(64);
        EXPECT_EQ(rc, Ask(0x1019, *q, 0, nullptr, &need));
        EXPECT_EQ(rc, Ask(0x1019, *q, none.size(), none.data(), &need));
        EXPECT_EQ(kOldSize, need);
        EXPECT_EQ(kFillWord, none.Word(0));
    }
}

/* ---- parameter-set record ---- */

TEST_F(DrvShipped, ParameterSetRowsZeroAndTwoHundredFive) {
    // Part A contributes 28 bytes at offset 0, followed by zeros up to 48.
    const std::vector<uint8_t> a0 = {0x2A, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x01, 0x01, 0x00,
                                     0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x68, 0x01,
                                     0x68, 0x01, 0xD0, 0x02, 0x68, 0x01, 0x05, 0x00};
    const std::vector<uint8_t> a205 = {0x2A, 0x00, 0x80, 0x00, 0x06, 0x00, 0x00, 0x01, 0x02, 0x00,
                                       0x80, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x68, 0x01,
                                       0x68, 0x01, 0x68, 0x01, 0x68, 0x01, 0x05, 0x00};
    // Part C contributes 16 bytes at offset 88, followed by zeros up to 124.
    const std::vector<uint8_t> c0 = {0x0D, 0x00, 0x07, 0x00, 0x03, 0x00, 0x00, 0x00,
                                     0x56, 0x54, 0x00, 0x00, 0x24, 0x6D, 0x00, 0x00};
    const std::vector<uint8_t> c6 = {0x0D, 0x00, 0x04, 0x00, 0x03, 0x00, 0x05, 0x00,
                                     0x56, 0x54, 0x00, 0x00, 0x24, 0x6D, 0x00, 0x00};
    const std::vector<uint8_t> zeros(48, 0);
    struct Case {
        Query query;
        const std::vector<uint8_t>* a;
        const std::vector<uint8_t>* c;
    };
    // The two queries select the rows named in the test's title. Each lists the expected part A
    // and part C bytes.
    const Case cases[] = {
        {Query(10, {{4, 1}, {9, 0}, {5, 1}, {8, 1}, {6, 2}}), &a0, &c0},
        {Query(10, {{4, 3}, {9, 1}, {5, 383}, {8, 2}, {6, 1}}), &a205, &c6},
    };
    for (const Case& c : cases) {
        Buffer buf(256);
        DWORD need = kOldSize;
        ASSERT_EQ(DBR_OK, Ask(0x101E, c.query, buf.size(), buf.data(), &need));
        EXPECT_EQ(192u, need);
        EXPECT_EQ(*c.a, Bytes(buf, 0, 28));
        EXPECT_EQ(Bytes(buf, 28, 20), std::vector<uint8_t>(zeros.begin(), zeros.begin() + 20));
        EXPECT_EQ(Bytes(buf, 48, 40), std::vector<uint8_t>(zeros.begin(), zeros.begin() + 40));
        EXPECT_EQ(*c.c, Bytes(buf, 88, 16));
        EXPECT_EQ(Bytes(buf, 104, 20), std::vector<uint8_t>(zeros.begin(), zeros.begin() + 20));
        EXPECT_EQ(Bytes(buf, 124, 48), zeros);
        EXPECT_EQ(Bytes(buf, 172, 84), std::vector<uint8_t>(84, kFill));
    }
    // The parameter-set key copies straight from its tables and takes no block.
    EXPECT_EQ(0, DoubleCount().allocations);
}

TEST_F(DrvShipped, ParameterSetSizeParametersAndMisses) {
    const Query none(0);
    DWORD need = kOldSize;
    // The size comes before the parameter test, so even a query with no parameters learns 192.
    EXPECT_EQ(DBR_MORE_DATA, Ask(0x101E, none, 0, nullptr, &need));
    EXPECT_EQ(192u, need);
    Buffer small(191);
    need = kOldSize;
    EXPECT_EQ(DBR_MORE_DATA, Ask(0x101E, none, small.size(), small.data(), &need));
    EXPECT_EQ(192u, need);

    const struct {
        Query query;
        int32_t rc;
    } cases[] = {
        {Query(9, {{4, 1}, {5, 1}, {8, 1}, {6, 2}}), DBR_NO_PARAM},
        {Query(10, {{4, 1}, {9, 0}, {5, 1}, {8, 1}, {6, 3}}), DBR_NOT_FOUND},
        {Query(10, {{4, 1}, {9, 0}, {5, 65537}, {8, 1}, {6, 2}}), DBR_NOT_FOUND},
    };
    for (const auto& c : cases) {
        Buffer buf(192);
        need = kOldSize;
        EXPECT_EQ(c.rc, Ask(0x101E, c.query, buf.size(), buf.data(), &need));
        EXPECT_EQ(kOldSize, need);
        // A failing parameter-set call writes no byte of the 192-byte buffer.
        EXPECT_EQ(std::vector<uint8_t>(192, kFill), buf.bytes);
    }
}

} // namespace
} // namespace zel
