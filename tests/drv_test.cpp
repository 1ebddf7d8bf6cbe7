// The Drv special queries on fixture images: routing, option lists,
// composite command sequences and the parameter-set record.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drv/drv.h"
#include "tests/support/drv_support.h"
#include "tests/support/platform_double.h"
#include "tools/builder/image_builder.h"

namespace zel {
namespace {

/* ------------------------------------------------------------------------ */
/* Routing                                                                   */
/* ------------------------------------------------------------------------ */

using DrvDispatch = DoubleCase;

// Every key from 0x100B to 0x101F has a one-element leaf in the directory and
// the image has no extra tables.  Ordinary keys answer with the leaf; special
// keys answer from their handler and never from the directory.
TEST_F(DrvDispatch, SpecialKeysGoToTheirHandlerAndNeverFallBack) {
    // Every key from 0x100B to 0x101F gets a one-element 8-bit leaf holding 5.
    ImageBuilder b;
    for (uint16_t key = 0x100B; key <= 0x101F; key++) b.Key(key, b.Int8(key, {5}));
    const DataBaseImage img = b.Image();
    Query query(0);

    struct Expect {
        int32_t rc;
        DWORD size;
    };
    // Ordinary keys report their 4-byte leaf. The category keys 0x100D, 0x100F and 0x1013 find no
    // category table. The other list keys report one 20-byte record per leaf element. The
    // composite keys 0x1018 to 0x101D find no composite tables.
    auto expected = [](uint16_t key) -> Expect {
        if (key == 0x100B || key == 0x1015 || key == 0x101F) return {DBR_MORE_DATA, 4};
        if (key == 0x100D || key == 0x100F || key == 0x1013) return {DBR_NOT_FOUND, kOldSize};
        // The size pass for these list keys succeeds with Query(0), so no parameter is tested
        // before the size. Keys 0x1016 and 0x1017, for example, need nine parameters on a fill.
        if (key >= 0x100C && key <= 0x1017) return {DBR_MORE_DATA, 20};
        if (key >= 0x1018 && key <= 0x101D) return {DBR_NOT_FOUND, kOldSize};
        return {DBR_FAILED, kOldSize}; /* 0x101E: no parameter-set tables */
    };
    // The same answers are expected with the upper half 0, 1 or 0xFFFF, so routing looks only at
    // the low 16 bits.
    for (uint32_t high : {0x0u, 0x10000u, 0xFFFF0000u}) {
        for (uint16_t key = 0x100B; key <= 0x101F; key++) {
            DWORD need = kOldSize;
            const int32_t rc = DispatchDrvQuery(&img, high | key, &query.q, 0, nullptr, &need);
            EXPECT_EQ(expected(key).rc, rc) << std::hex << (high | key);
            EXPECT_EQ(expected(key).size, need) << std::hex << (high | key);
        }
    }
    // No size pass in this routing test takes a block.
    EXPECT_EQ(0, DoubleCount().allocations);
}

TEST_F(DrvDispatch, OrdinaryKeysDeliverTheLeafAndItsSize) {
    ImageBuilder b;
    // An 8-bit leaf of four elements answers 16 bytes, one 32-bit word per element.
    b.Key(0x1015, b.Int8(0x1015, {0, 1, 0, 0}));
    b.Key(0x101F, b.Text(0x101F, "ab"));
    const DataBaseImage img = b.Image();
    Query query(0);

    Buffer buf(20);
    // `need` starts at 0 here. Ordinary keys store their size on DBR_OK.
    DWORD need = 0;
    ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x1015, &query.q, buf.size(), buf.data(), &need));
    EXPECT_EQ(16u, need);
    EXPECT_EQ(0u, buf.Word(0));
    EXPECT_EQ(1u, buf.Word(1));
    EXPECT_EQ(kFillWord, buf.Word(4));

    ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x101F, &query.q, buf.size(), buf.data(), &need));
    EXPECT_EQ(6u, need);
    // The text "ab" comes back as 16-bit characters with a 16-bit terminator: 3 * 2 = 6 bytes.
    EXPECT_EQ(0, std::memcmp(buf.data(), "a\0b\0\0\0", 6));

    need = kOldSize;
    // A key with no directory entry answers DBR_NO_KEY and leaves the size word alone.
    EXPECT_EQ(DBR_NO_KEY, DispatchDrvQuery(&img, 0x100B, &query.q, buf.size(), buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
}

/* ------------------------------------------------------------------------ */
/* Option lists                                                              */
/* ------------------------------------------------------------------------ */

// A small image shaped like the shipped option keys:
//   category 4 = (1, 2, 3) with values 15002, 15001, 15003; key 0x100C the
//   list, key 0x5003 the default pair; keys 0x500C / 0x500B by parameter 4;
//   category 28 = (11, 9, 66, 256); key 0x1010 the reference list, 0x1011 the
//   full list, 0x500E by parameter 28;
//   key 0x1016 a list without category, 0x5006 / 0x5007 by parameter 8, and
//   default 0x5005; key 0x1017 the same items, 0x1014 a list with default
//   0x500D.
struct OptionImage {
    // Each list and default below can be replaced before Build() to shape one case. An emptied
    // default skips its leaf entirely.
    std::vector<int32_t> list100C = {1, 2, 3};
    std::vector<int32_t> default5003 = {2, 7};
    std::vector<int32_t> list1010 = {11, 9, 256};
    std::vector<int32_t> list1011 = {11, 9, 66, 256};
    std::vector<int32_t> list1016 = {1, 2, 4};
    std::vector<int32_t> default5005 = {4, 1};
    std::vector<int32_t> list1014 = {3, 2, 1};
    // When false, Build() adds no category table, which the failure cases use.
    bool categories = true;
    ImageBuilder b;

    DataBaseImage Build() {
        if (categories) {
            // Category 28 is added before category 4, so index 1 of the builder's per-category
            // arrays belongs to category 4, as MalformedTablesFail relies on.
            b.AddOptionCategory(28, {{11, 15762}, {9, 15760}, {66, 15757}, {256, 15744}});
            b.AddOptionCategory(4, {{1, 15002}, {2, 15001}, {3, 15003}});
        }
        // The 0x100C list and the 0x5003 default sit in one sequence. Key 0x5003 is pointed at the
        // same root node.
        std::vector<Node> cascade = {b.Int8(0x100C, list100C)};
        if (!default5003.empty()) cascade.push_back(b.Int8(0x5003, default5003));
        const uint32_t root = b.Key(0x100C, b.Sequence(cascade));
        b.KeyToNode(0x5003, root);

        // A guard for one item carries the item's 0x500C value (16-bit) and 0x500B value (8-bit).
        // The guarded list chooses by parameter 4, which the per-item walk sets to each item in
        // turn.
        auto facts4 = [&](uint16_t item, int32_t v500C, int32_t v500B) {
            return b.Guard(item, {b.Int16(0x500C, {v500C}), b.Int8(0x500B, {v500B})});
        };
        const uint32_t facts = b.Key(
            0x500C,
            b.GuardedList(4, {facts4(1, 20001, 1), facts4(2, 20002, 0), facts4(3, 20003, 1)}));
        b.KeyToNode(0x500B, facts);

        b.Key(0x1012, b.Int8(0x1012, {4, 7})); /* category 7 is not in the table */
        b.Key(0x1010, b.Int16(0x1010, list1010));
        b.Key(0x1011, b.Int16(0x1011, list1011));
        b.Key(0x500E, b.GuardedList(28, {b.Guard(11, {b.Int16(0x500E, {15712})}),
                                         b.Guard(9, {b.Int16(0x500E, {15710})}),
                                         b.Guard(66, {b.Int16(0x500E, {15707})}),
                                         b.Guard(256, {b.Int16(0x500E, {15744})})}));

        // Keys 0x1016 and 0x1017 share one list, and 0x1014 has its own, with default 0x500D = (3,
        // 1). All four extra keys resolve through the 0x1016 sequence node.
        std::vector<Node> modes = {b.Int8(0x1016, list1016), b.Int8(0x1017, list1016),
                                   b.Int8(0x1014, list1014), b.Int8(0x500D, {3, 1})};
        if (!default5005.empty()) modes.push_back(b.Int8(0x5005, default5005));
        const uint32_t modeRoot = b.Key(0x1016, b.Sequence(modes));
        for (uint16_t key : {0x1017, 0x1014, 0x500D, 0x5005}) b.KeyToNode(key, modeRoot);
        // Per-item values are guarded by parameter 8 and exist only for items 1, 2 and 4. An item
        // 3 in the list therefore finds no leaf.
        const uint32_t perMode = b.Key(
            0x5006, b.GuardedList(8, {b.Guard(1, {b.Int8(0x5006, {1}), b.Int8(0x5007, {-4})}),
                                      b.Guard(2, {b.Int8(0x5006, {0}), b.Int8(0x5007, {-4})}),
                                      b.Guard(4, {b.Int8(0x5006, {2}), b.Int8(0x5007, {-3})})}));
        b.KeyToNode(0x5007, perMode);
        return b.Image();
    }
};

using DrvOptionList = DoubleCase;

TEST_F(DrvOptionList, CategoryKeyBuildsEveryRecordAndKeepsTheSizeWord) {
    OptionImage o;
    const DataBaseImage img = o.Build();
    // Parameter 4 holds 77 so that a per-item walk that changed the caller's array would show in
    // the last check.
    Query query(5, {{4, 77}});

    DWORD need = 0;
    // Three records of five words need 60 bytes.
    ASSERT_EQ(DBR_MORE_DATA, DispatchDrvQuery(&img, 0x100D, &query.q, 0, nullptr, &need));
    EXPECT_EQ(60u, need);
    Buffer small(59);
    need = 0;
    ASSERT_EQ(DBR_MORE_DATA,
              DispatchDrvQuery(&img, 0x100D, &query.q, small.size(), small.data(), &need));
    EXPECT_EQ(60u, need);
    EXPECT_EQ(kFillWord, small.Word(0));

    Buffer buf(64);
    need = kOldSize;
    // The buffer is offered exactly 60 bytes, although 64 exist.
    ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x100D, &query.q, 60, buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
    // Word 4 comes from the default entry (2, 7): item 2 gets 7 and the other items get 0.
    const uint32_t expected[3][5] = {
        {1, 15002, 20001, 1, 0}, {2, 15001, 20002, 0, 7}, {3, 15003, 20003, 1, 0}};
    ExpectRecords(expected, buf);
    EXPECT_EQ(kFillWord, buf.Word(15)); /* nothing past 60 bytes */
    // one derived record for the whole list, released
    EXPECT_EQ(1, DoubleCount().allocations);
    EXPECT_EQ(1, DoubleCount().frees);
    // the caller's parameter 4 was not changed by the per-item walk
    EXPECT_EQ(77, query.ints[4]);
}

// The spread zeroes the words it vacates and leaves the others alone: key
// 0x1014 fills only dwItem and dwDefault, so record 0's dwInfo1 and dwInfo2
// (vacated items) are 0 and every other info word keeps the caller's bytes.
TEST_F(DrvOptionList, WordsThatNoStepFillsKeepTheCallersBytes) {
    // Key 0x1014 has no per-item keys, so it needs no parameters and no derived record.
    OptionImage o;
    const DataBaseImage img = o.Build();
    Query query(0);
    Buffer buf(80);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x1014, &query.q, buf.size(), buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
    const uint32_t F = kFillWord;
    // Default 0x500D = (3, 1) puts 1 in word 4 of item 3's record and 0 in the others.
    const uint32_t expected[3][5] = {{3, 0, 0, F, 1}, {2, F, F, F, 0}, {1, F, F, F, 0}};
    ExpectRecords(expected, buf);
    EXPECT_EQ(F, buf.Word(15));
    EXPECT_EQ(0, DoubleCount().allocations);
}

// Seven items: item 5 sits on the word that item 1 moves to, so only a
// downward spread keeps every item.
TEST_F(DrvOptionList, LongListSpreadsWithoutClobbering) {
    OptionImage o;
    // The items are first laid in words 0 to 6 and then moved to every fifth word. Item 1 (11)
    // goes to word 5, which still holds item 5 (15), so the records must be filled from the last
    // to the first.
    o.list1014 = {10, 11, 12, 13, 14, 15, 3};
    const DataBaseImage img = o.Build();
    Query query(0);
    Buffer buf(140);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x1014, &query.q, buf.size(), buf.data(), &need));
    for (uint32_t r = 0; r < 7; r++) {
        EXPECT_EQ(o.list1014[r], static_cast<int32_t>(buf.Field(r, 0))) << r;
        EXPECT_EQ(r == 6 ? 1u : 0u, buf.Field(r, 4)) << r;
    }
    // Words 1 to 4 and 6 lay inside the packed list and were vacated, so they read 0. Word 11
    // (record 2, word 1) lay beyond the list and keeps the fill.
    for (size_t w : {1, 2, 3, 4, 6}) EXPECT_EQ(0u, buf.Word(w)) << w;
    EXPECT_EQ(kFillWord, buf.Field(2, 1));
}

TEST_F(DrvOptionList, PerItemKeysWithoutCategoryAndARepeatedDefault) {
    OptionImage o;
    // Item 4 appears twice. Both records get the same per-item values and both get the default
    // flag, because the default (4, 1) names the item and not a position.
    o.list1016 = {1, 4, 2, 4};
    const DataBaseImage img = o.Build();
    // Nine parameters reach parameter 8, which selects the per-item values.
    Query query(9);
    Buffer buf(80);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x1016, &query.q, buf.size(), buf.data(), &need));
    const uint32_t F = kFillWord;
    const uint32_t expected[4][5] = {
        {1, 1, U(-4), 0, 0}, {4, 2, U(-3), F, 1}, {2, 0, U(-4), F, 0}, {4, 2, U(-3), F, 1}};
    ExpectRecords(expected, buf);
    EXPECT_EQ(kOldSize, need);
}

TEST_F(DrvOptionList, MembershipFlagsFollowTheReferenceListInOrder) {
    OptionImage o;
    const DataBaseImage img = o.Build();
    // Parameter 28 is the varied parameter, so 29 parameters are needed.
    Query query(29);
    Buffer buf(80);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x1011, &query.q, buf.size(), buf.data(), &need));
    const uint32_t F = kFillWord;
    // Of the four items, 66 alone is missing from the reference list (11, 9, 256), and it is the
    // only record flagged. Word 4 is never written because this list has no default.
    const uint32_t expected[4][5] = {{11, 15762, 15712, 0, F},
                                     {9, 15760, 15710, 0, F},
                                     {66, 15757, 15707, 1, F},
                                     {256, 15744, 15744, 0, F}};
    ExpectRecords(expected, buf);
    EXPECT_EQ(kOldSize, need);
    EXPECT_EQ(2, DoubleCount().allocations); /* derived record, then the reference list */
    EXPECT_EQ(2, DoubleCount().frees);
}

// An empty list: the size is 0, nothing is written, but the parameter test
// and the default entry still apply.
TEST_F(DrvOptionList, EmptyList) {
    OptionImage o;
    // With an empty list the size is 0 bytes, and the size pass still answers DBR_MORE_DATA.
    o.list100C = {};
    const DataBaseImage img = o.Build();
    Query enough(5), tooFew(4);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_MORE_DATA, DispatchDrvQuery(&img, 0x100C, &enough.q, 100, nullptr, &need));
    EXPECT_EQ(0u, need);
    Buffer buf(4);
    need = kOldSize;
    // A fill with cbBuf 0 succeeds, because 0 bytes are needed, and writes nothing.
    EXPECT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x100C, &enough.q, 0, buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
    EXPECT_EQ(kFillWord, buf.Word(0));
    // The four-parameter query fails DBR_NO_PARAM even though the list is empty, because the
    // parameter test comes before any item.
    EXPECT_EQ(DBR_NO_PARAM, DispatchDrvQuery(&img, 0x100C, &tooFew.q, 0, buf.data(), &need));
}

// Failures end the call with the words written so far; the size word is
// never written and every block taken is released.
TEST_F(DrvOptionList, FailuresKeepTheSizeWordAndReleaseEverything) {
    struct Case {
        const char* name;
        std::function<void(OptionImage&)> shape;
        uint16_t key;
        size_t ints;
        int32_t rc;
        std::vector<int> written; /* the words of the buffer written, in order */
    };
    // The written words show the order of the steps. A leaf key first lays its n items in words 0
    // to n-1 and spreads them to every fifth word, so {0, 1, 2, 5, 10} means three items laid and
    // spread, then a stop. A category key, whose items come from the table, writes nothing when
    // the table or its category is missing.
    const Case cases[] = {
        {"category table absent, category key",
         [](OptionImage& o) { o.categories = false; },
         0x100D,
         5,
         DBR_NOT_FOUND,
         {}},
        {"category table absent, leaf key",
         [](OptionImage& o) { o.categories = false; },
         0x100C,
         5,
         DBR_NOT_FOUND,
         {0, 1, 2, 5, 10}},
        {"category missing, category key", [](OptionImage&) {}, 0x100F, 5, DBR_NOT_FOUND, {}},
        {"category missing, leaf key", [](OptionImage&) {}, 0x1012, 5, DBR_NOT_FOUND, {0, 1, 5}},
        {"list longer than its category",
         [](OptionImage& o) {
             // Four items against a three-item category fail after the spread (words 0, 5, 10 and
             // 15) and before any category value.
             o.list100C = {1, 2, 3, 1};
         },
         0x100C,
         5,
         DBR_FAILED,
         {0, 1, 2, 3, 5, 10, 15}},
        {"item missing from its category",
         [](OptionImage& o) {
             // Item 2 gets its value in word 1. Item 9 is not in category 4, so the call stops
             // before word 6.
             o.list100C = {2, 9, 1};
         },
         0x100C,
         5,
         DBR_NOT_FOUND,
         {0, 1, 2, 5, 10}},
        {"varied parameter missing",
         [](OptionImage&) {},
         0x100C,
         4,
         DBR_NO_PARAM,
         {0, 1, 2, 5, 6, 10, 11}},
        {"per-item key without a leaf",
         [](OptionImage& o) {
             // Item 1 gets both per-item values (words 1 and 2). Item 3 has no guard under
             // parameter 8, so the call stops at record 1 before word 6.
             o.list1016 = {1, 3};
         },
         0x1016,
         9,
         DBR_NOT_FOUND,
         {0, 1, 2, 5}},
        {"per-item value longer than 4 bytes",
         [](OptionImage& o) {
             o.list1016 = {1, 2};
             // The 0x5006 entry becomes a two-element (8-byte) leaf. Record 0 fails at its first
             // per-item value, and only the laid and vacated words 0, 1 and 5 show.
             o.b.Key(0x5006, o.b.Int8(0x5006, {1, 2}));
         },
         0x1016,
         9,
         DBR_FAILED,
         {0, 1, 5}},
        {"default entry longer than 8 bytes",
         [](OptionImage& o) {
             // The items, values and per-item words (words 0 to 3 of each record) are all written
             // before the default is read. A 12-byte or a 4-byte default then fails, and no word 4
             // is written.
             o.default5003 = {2, 7, 0};
         },
         0x100C,
         5,
         DBR_FAILED,
         {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13}},
        {"default entry shorter than 8 bytes",
         [](OptionImage& o) { o.default5003 = {2}; },
         0x100C,
         5,
         DBR_FAILED,
         {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13}},
        {"default entry without a leaf, required",
         [](OptionImage& o) { o.default5005 = {}; },
         0x1017,
         0,
         DBR_NOT_FOUND,
         {0, 1, 2, 5, 10}},
        {"reference list used up early",
         [](OptionImage& o) {
             // The reference list runs out after 11 and 9. Every record's first three words are
             // filled, and the flag pass stops at item 66 before word 13.
             o.list1010 = {11, 9};
         },
         0x1011,
         29,
         DBR_FAILED,
         {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 15, 16, 17}},
    };
    // Each case starts from a reset double and a fresh image, so its counts and its written words
    // are its own.
    for (const Case& c : cases) {
        DoubleReset();
        OptionImage o;
        c.shape(o);
        const DataBaseImage img = o.Build();
        Query query(c.ints);
        Buffer buf(100);
        DWORD need = kOldSize;
        // Setting the upper half to 0x0002 checks that failures, too, are routed by the low 16
        // bits.
        EXPECT_EQ(c.rc, DispatchDrvQuery(&img, 0x00020000u | c.key, &query.q, buf.size(),
                                         buf.data(), &need))
            << c.name;
        EXPECT_EQ(kOldSize, need) << c.name;
        EXPECT_EQ(DoubleCount().allocations, DoubleCount().frees) << c.name;
        std::vector<int> written;
        // The 100-byte buffer holds 25 words. Any word that no longer holds the fill counts as
        // written.
        for (int w = 0; w < 25; w++)
            if (buf.Word(w) != kFillWord) written.push_back(w);
        EXPECT_EQ(c.written, written) << c.name;
    }
}

// A value too long for its record's words used to answer DBR_MORE_DATA with
// no size: a caller's usual loop (ask, grow the buffer to the size, ask
// again) then never ended.  With the size it was told, the second call now
// ends the loop with DBR_FAILED.
TEST_F(DrvOptionList, AValueTooLongForItsWordsEndsTheRetryLoop) {
    const std::pair<const char*, std::function<void(OptionImage&)>> shapes[] = {
        {"per-item value of 8 bytes",
         [](OptionImage& o) {
             o.list1016 = {1, 2};
             o.b.Key(0x5006, o.b.Int8(0x5006, {1, 2}));
         }},
        {"default entry of 12 bytes",
         [](OptionImage& o) {
             o.default5005 = {2, 7, 0};
         }},
    };
    for (const auto& shape : shapes) {
        OptionImage o;
        shape.second(o);
        const DataBaseImage img = o.Build();
        Query query(9);
        DWORD need = 0;
        // The size pass reports a size even though the value cannot fit its record's words.
        ASSERT_EQ(DBR_MORE_DATA, DispatchDrvQuery(&img, 0x1016, &query.q, 0, nullptr, &need))
            << shape.first;
        // The buffer is exactly the reported size, as a caller's retry loop would make it.
        Buffer buf(need);
        DWORD again = need;
        EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x1016, &query.q, need, buf.data(), &again))
            << shape.first;
        // The failed fill leaves the size word at the value the caller passed in.
        EXPECT_EQ(need, again) << shape.first;
    }
}

// The failing record is where the call stops: the records before it keep
// their category value, and a missing parameter is found after the values.
TEST_F(DrvOptionList, PartialListsHoldWhatWasWrittenBeforeTheFailure) {
    OptionImage o;
    // Item 9 is not in category 4, so the walk stops at record 1.
    o.list100C = {2, 9, 1};
    DataBaseImage img = o.Build();
    Query query(5);
    Buffer buf(60);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_NOT_FOUND, DispatchDrvQuery(&img, 0x100C, &query.q, 60, buf.data(), &need));
    EXPECT_EQ(2u, buf.Field(0, 0));
    EXPECT_EQ(15001u, buf.Field(0, 1));
    EXPECT_EQ(9u, buf.Field(1, 0));
    // Record 2's value word keeps the fill because the walk never reached record 2.
    EXPECT_EQ(kFillWord, buf.Field(2, 1));

    OptionImage o2;
    img = o2.Build();
    Query four(4);
    Buffer buf2(60);
    // With four parameters, all three items and their category values are in place before
    // parameter 4 is found missing. `need` is not reset, and neither call changed it.
    ASSERT_EQ(DBR_NO_PARAM, DispatchDrvQuery(&img, 0x100D, &four.q, 60, buf2.data(), &need));
    for (uint32_t r = 0; r < 3; r++) {
        EXPECT_EQ(r + 1, buf2.Field(r, 0));
        EXPECT_EQ(std::vector<uint32_t>({15002, 15001, 15003})[r], buf2.Field(r, 1));
    }
    EXPECT_EQ(kOldSize, need);
}

// A category key's default entry that yields no leaf answers DBR_OK with
// no dwDefault written.
TEST_F(DrvOptionList, OptionalDefaultEntryWithoutLeaf) {
    OptionImage o;
    // With no 0x5003 leaf, the category key's default is simply skipped.
    o.default5003 = {};
    const DataBaseImage img = o.Build();
    Query query(5);
    Buffer buf(60);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x100D, &query.q, 60, buf.data(), &need));
    for (size_t r = 0; r < 3; r++) EXPECT_EQ(kFillWord, buf.Field(r, 4));
    // Skipping the default does not stop the per-item values: record 2 still holds 20003.
    EXPECT_EQ(20003u, buf.Field(2, 2));
}

// Malformed tables: a category whose items run past the OptionItemTable, and
// a list leaf that is not a list of numbers.
TEST_F(DrvOptionList, MalformedTablesFail) {
    Query query(5);
    DWORD need = kOldSize;
    {
        OptionImage o;
        DataBaseImage img = o.Build();
        // The image is rebuilt from the edited builder after Build() has run. A first item near
        // 2^32 puts category 4 far past the table, and both the category key and the leaf key
        // fail.
        o.b.optionFirstItems[1] = 0xFFFFFFFEu; /* category 4, far past the table */
        img = o.b.Image();
        Buffer buf(60);
        EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x100D, &query.q, 60, buf.data(), &need));
        EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x100C, &query.q, 60, buf.data(), &need));
        // The table holds 4 + 3 = 7 items. A first item of 5 puts the category's third item at
        // index 7, one past the end.
        o.b.optionFirstItems[1] = 5; /* the category's last item lies beyond */
        img = o.b.Image();
        EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x100D, &query.q, 60, buf.data(), &need));
        EXPECT_EQ(kOldSize, need);
    }
    {
        ImageBuilder b;
        b.AddOptionCategory(4, {{1, 15002}});
        // A byte leaf is not a list of numbers, so the list key fails in the size pass as well as
        // the fill.
        b.Key(0x100C, b.Bytes(0x100C, {1, 2, 3}));
        const DataBaseImage img = b.Image();
        Buffer buf(60);
        EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x100C, &query.q, 60, buf.data(), &need));
        EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x100C, &query.q, 0, nullptr, &need));
        EXPECT_EQ(kOldSize, need);
        EXPECT_EQ(kFillWord, buf.Word(0));
    }
}

TEST_F(DrvOptionList, AllocationFailuresAreFailedWithEveryBlockReleased) {
    OptionImage o;
    const DataBaseImage img = o.Build();
    struct Case {
        uint16_t key;
        size_t ints;
        int failing;
    };
    // In the first three cases the first allocation (the derived record) fails. In the fourth, the
    // second allocation fails: for 0x1011 that is the reference list, taken after the derived
    // record.
    for (const Case& c :
         {Case{0x100C, 5, 1}, Case{0x1016, 9, 1}, Case{0x1011, 29, 1}, Case{0x1011, 29, 2}}) {
        DoubleReset();
        DoubleFailAllocation(c.failing);
        Query query(c.ints);
        Buffer buf(100);
        DWORD need = kOldSize;
        EXPECT_EQ(DBR_FAILED,
                  DispatchDrvQuery(&img, c.key, &query.q, buf.size(), buf.data(), &need))
            << std::hex << c.key << " allocation " << c.failing;
        EXPECT_EQ(kOldSize, need);
        // Even when the second allocation fails, the derived record already taken is released.
        EXPECT_EQ(DoubleCount().allocations, DoubleCount().frees);
    }
}

/* ------------------------------------------------------------------------ */
/* Composite command sequences                                               */
/* ------------------------------------------------------------------------ */

// Parts: a fixed 2-byte piece, a 3-byte piece chosen by parameter 4 (no
// piece for 4 = 2), and a fixed 1-byte piece.  Key 0x1019 is all three,
// 0x101B the first alone.
struct CompositeImage {
    ImageBuilder b;
    uint32_t fixed = 0, chosen = 0, tail = 0;
    CompositeImage() {
        b.Reserve(1); /* node 0: no part uses it */
        // Part 1 is two fixed bytes under key 0x5008. Place returns the node number that
        // AddComposite later lists.
        fixed = b.Place({b.Bytes(0x5008, {0x1B, 0x40})});
        // For parameter 4 = 2 the chosen leaf is keyed 0x1234, not 0x5008, so that part has no
        // piece. The "part without a leaf for 0x5008" case relies on this.
        chosen = b.Place({b.Switch(4, {b.Case(1, b.Bytes(0x5008, {0xA1, 0xA2, 0xA3})),
                                       b.Case(2, b.Bytes(0x1234, {0xEE})),
                                       b.Case(3, b.Bytes(0x5008, {0xC1, 0xC2, 0xC3}))})});
        tail = b.Place({b.Bytes(0x5008, {0x7F})});
        // Key 0x1019 lists three node numbers and key 0x101B lists one. Both share the fixed part.
        b.AddComposite(0x1019, {fixed, chosen, tail});
        b.AddComposite(0x101B, {fixed});
    }
};

using DrvComposite = DoubleCase;

TEST_F(DrvComposite, PartsAreConcatenatedAfterASizePass) {
    CompositeImage c;
    const DataBaseImage img = c.b.Image();
    // Parameter 4 = 3 selects C1 C2 C3, so the whole sequence is 2 + 3 + 1 = 6 bytes.
    Query query(5, {{4, 3}});
    const uint8_t expected[] = {0x1B, 0x40, 0xC1, 0xC2, 0xC3, 0x7F};

    DWORD need = kOldSize;
    // With no buffer the call is a size pass, whatever cbBuf says.
    EXPECT_EQ(DBR_MORE_DATA, DispatchDrvQuery(&img, 0x1019, &query.q, 100, nullptr, &need));
    EXPECT_EQ(6u, need);
    Buffer small(5);
    need = kOldSize;
    EXPECT_EQ(DBR_MORE_DATA,
              DispatchDrvQuery(&img, 0x1019, &query.q, small.size(), small.data(), &need));
    EXPECT_EQ(6u, need);
    EXPECT_EQ(kFillWord, small.Word(0));

    // One buffer fits exactly and one is larger. Every byte past 6 must keep the fill.
    for (size_t size : {size_t{6}, size_t{40}}) {
        Buffer buf(size);
        need = kOldSize;
        ASSERT_EQ(DBR_OK, DispatchDrvQuery(&img, 0x1019, &query.q, buf.size(), buf.data(), &need));
        EXPECT_EQ(6u, need);
        EXPECT_EQ(0, std::memcmp(buf.data(), expected, 6));
        for (size_t i = 6; i < size; i++) EXPECT_EQ(kFill, buf.bytes[i]);
    }
    // Four calls, four blocks: each call, size passes included, takes one scratch array and
    // releases it.
    EXPECT_EQ(4, DoubleCount().allocations);
    EXPECT_EQ(4, DoubleCount().frees);
}

// Failures: the result of the first thing that fails, the size word untouched
// and the scratch array released.
TEST_F(DrvComposite, FailuresKeepTheSizeWordAndReleaseTheScratchArray) {
    struct Case {
        const char* name;
        std::function<void(CompositeImage&)> shape;
        uint16_t key;
        std::vector<std::pair<uint32_t, int32_t>> params; /* 5 parameters, these set */
        size_t ints;
        int32_t rc;
        int allocations;
    };
    // A case expecting 0 allocations fails before the scratch array is taken (no entry, or a table
    // missing). A case expecting 1 fails afterwards, and each of its two calls takes and releases
    // one array.
    const Case cases[] = {
        {"no entry for the key", [](CompositeImage&) {}, 0x101A, {{4, 1}}, 5, DBR_NOT_FOUND, 0},
        {"node table absent",
         [](CompositeImage& c) { c.b.nodes.clear(); },
         0x101B,
         {},
         5,
         DBR_NOT_FOUND,
         0},
        {"composite table absent",
         [](CompositeImage& c) { c.b.compositeKeys.clear(); },
         0x101B,
         {},
         5,
         DBR_NOT_FOUND,
         0},
        {"part list absent",
         [](CompositeImage& c) { c.b.compositeParts.clear(); },
         0x101B,
         {},
         5,
         DBR_NOT_FOUND,
         0},
        {"part beyond the part list",
         [](CompositeImage& c) { c.b.compositePartCounts[0] = 5; },
         0x1019,
         {{4, 1}},
         5,
         DBR_FAILED,
         1},
        {"first part far beyond the part list",
         [](CompositeImage& c) { c.b.compositeFirstParts[1] = 0xFFFFFFFFu; },
         0x101B,
         {},
         5,
         DBR_FAILED,
         1},
        {"node number beyond the node table",
         [](CompositeImage& c) { c.b.compositeParts[1] = 9999; },
         0x1019,
         {{4, 1}},
         5,
         DBR_FAILED,
         1},
        {"part without a leaf for 0x5008",
         [](CompositeImage&) {},
         0x1019,
         {{4, 2}},
         5,
         DBR_NOT_FOUND,
         1},
        {"part needs a missing parameter", [](CompositeImage&) {}, 0x1019, {}, 4, DBR_NO_PARAM, 1},
        {"part whose size cannot be worked out",
         [](CompositeImage& c) { c.b.nodes[c.tail] = c.b.Computed(0x5008, 6); },
         0x1019,
         {{4, 1}},
         5,
         DBR_NOT_FOUND,
         1},
    };
    for (const Case& c : cases) {
        DoubleReset();
        CompositeImage ci;
        c.shape(ci);
        const DataBaseImage img = ci.b.Image();
        Query query(c.ints);
        // The vector's bounds-checked at() makes a parameter index beyond the query throw and not
        // write past the array.
        for (const auto& p : c.params) query.ints.at(p.first) = p.second;
        Buffer buf(64);
        DWORD need = kOldSize;
        // The size pass and the fill pass must fail alike. `need` is reset only once, and neither
        // pass may store it.
        EXPECT_EQ(c.rc, DispatchDrvQuery(&img, c.key, &query.q, 0, nullptr, &need)) << c.name;
        EXPECT_EQ(c.rc, DispatchDrvQuery(&img, c.key, &query.q, buf.size(), buf.data(), &need))
            << c.name;
        EXPECT_EQ(kOldSize, need) << c.name;
        EXPECT_EQ(kFillWord, buf.Word(0)) << c.name;
        EXPECT_EQ(2 * c.allocations, DoubleCount().allocations) << c.name;
        EXPECT_EQ(DoubleCount().allocations, DoubleCount().frees) << c.name;
    }
}

// A part that can be sized but not read (its run lies outside the pool): the
// parts before it are copied, and the size word is not written.
TEST_F(DrvComposite, CopyPassFailureLeavesTheEarlierParts) {
    CompositeImage c;
    // The tail node still describes one byte, so the size pass reports 2 + 3 + 1 = 6 and only the
    // copy fails.
    c.b.nodes[c.tail] = MakeNode(NODE_BYTES, 5000, 0x5008, 1);
    const DataBaseImage img = c.b.Image();
    Query query(5, {{4, 1}});
    Buffer buf(10);
    DWORD need = kOldSize;
    ASSERT_EQ(DBR_MORE_DATA, DispatchDrvQuery(&img, 0x1019, &query.q, 0, nullptr, &need));
    EXPECT_EQ(6u, need);
    need = kOldSize;
    ASSERT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x1019, &query.q, buf.size(), buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
    const uint8_t copied[] = {0x1B, 0x40, 0xA1, 0xA2, 0xA3};
    // The fixed part and the chosen part (parameter 4 = 1) are already in the buffer when the tail
    // fails, and byte 5 is untouched.
    EXPECT_EQ(0, std::memcmp(buf.data(), copied, 5));
    EXPECT_EQ(kFill, buf.bytes[5]);
    EXPECT_EQ(DoubleCount().allocations, DoubleCount().frees);
}

// Parts whose sizes add up past 32 bits: 16385 parts of 65535 32-bit numbers
// each make 4295163900 bytes, which would wrap to 196604.  The call fails
// instead of announcing, or filling, a wrapped size.
TEST_F(DrvComposite, TotalBeyond32BitsFails) {
    ImageBuilder b;
    // One node of 0xFFFF 32-bit numbers is 262140 bytes. 16385 of them total 4295163900 bytes, and
    // minus 2^32 that is 196604.
    const uint32_t huge = b.Place({MakeNode(NODE_INT32, 0, 0x5008, 0xFFFF)});
    b.AddComposite(0x1018, std::vector<uint32_t>(16385, huge));
    const DataBaseImage img = b.Image();
    Query query(0);
    // The 200000-byte buffer would hold the wrapped 196604 bytes, so a wrapped total would let the
    // copy go ahead.
    std::vector<uint8_t> big(200000, kFill);
    DWORD need = kOldSize;
    EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x1018, &query.q, 0, nullptr, &need));
    EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x1018, &query.q, static_cast<DWORD>(big.size()),
                                           big.data(), &need));
    EXPECT_EQ(kOldSize, need);
    EXPECT_EQ(kFill, big[0]);
    // Each of the two calls took and released its scratch array before failing on the total.
    EXPECT_EQ(2, DoubleCount().allocations);
    EXPECT_EQ(2, DoubleCount().frees);
}

TEST_F(DrvComposite, AllocationFailureIsFailed) {
    CompositeImage c;
    const DataBaseImage img = c.b.Image();
    Query query(5, {{4, 1}});
    // The first allocation fails. A failed allocation is not counted in allocations, and nothing
    // is freed.
    DoubleFailAllocation(1);
    Buffer buf(10);
    DWORD need = kOldSize;
    EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x1019, &query.q, buf.size(), buf.data(), &need));
    EXPECT_EQ(kOldSize, need);
    EXPECT_EQ(kFillWord, buf.Word(0));
    EXPECT_EQ(0, DoubleCount().allocations);
    EXPECT_EQ(0, DoubleCount().frees);
}

/* ------------------------------------------------------------------------ */
/* Parameter-set record                                                      */
/* ------------------------------------------------------------------------ */

// Records are filled with a byte that names their table and number, so a
// copy shows where it came from.
struct ParameterSetImage {
    ImageBuilder b;
    ParameterSetImage() {
        // The first five values match parameters 4, 9, 5, 8 and 6, in SelectorQuery's order. The
        // last four are the record numbers in parts A to D: row 1 gives (1, 0, 1, 0), and the
        // query that picks it gets A1, B0, C1 and D0.
        b.AddParameterSetSelector(1, 0, 1, 1, 2, 0, 0, 0, 0);
        b.AddParameterSetSelector(1, 0, 1, 1, 1, 1, 0, 1, 0);
        b.AddParameterSetSelector(-1, 0, 383, 2, 1, 2, 0, 2, 0);
        b.AddParameterSetSelector(1, 0, 1, 1, 1, 0, 0, 0, 0); /* shadowed by row 1 */
        // Record r of a table is filled with tag + r, so record 1 of part A reads 0xA1 throughout.
        auto fill = [](std::vector<uint8_t>& table, uint32_t size, uint32_t count, uint8_t tag) {
            for (uint32_t r = 0; r < count; r++)
                table.insert(table.end(), size, static_cast<uint8_t>(tag + r));
        };
        // Parts A and C hold three records each, and parts B and D one each.
        fill(b.parameterSetPartA, PARAMETER_SET_PART_A_SIZE, 3, 0xA0);
        fill(b.parameterSetPartB, PARAMETER_SET_PART_B_SIZE, 1, 0xB0);
        fill(b.parameterSetPartC, PARAMETER_SET_PART_C_SIZE, 3, 0xC0);
        fill(b.parameterSetPartD, PARAMETER_SET_PART_D_SIZE, 1, 0xD0);
    }
};

Query SelectorQuery(int32_t p4, int32_t p9, int32_t p5, int32_t p8, int32_t p6) {
    // Ten parameters reach parameter 9. Every other index stays 0.
    return Query(10, {{4, p4}, {9, p9}, {5, p5}, {8, p8}, {6, p6}});
}

// The record regions are A (0 to 47), B (48 to 87), C (88 to 123) and D (124 to 171). Bytes 172 to
// 191, and anything past 192, must keep the fill.
void ExpectRecord(const Buffer& buf, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    for (size_t i = 0; i < 192; i++) {
        const uint8_t want = i < 48 ? a : i < 88 ? b : i < 124 ? c : i < 172 ? d : kFill;
        ASSERT_EQ(want, buf.bytes[i]) << "byte " << i;
    }
    for (size_t i = 192; i < buf.bytes.size(); i++) ASSERT_EQ(kFill, buf.bytes[i]) << "byte " << i;
}

using DrvParameterSet = DoubleCase;

TEST_F(DrvParameterSet, FirstMatchingRowIsCopiedAndTheTailKept) {
    ParameterSetImage p;
    const DataBaseImage img = p.b.Image();
    struct Case {
        Query query;
        uint8_t a, b, c, d;
    };
    const Case cases[] = {
        {SelectorQuery(1, 0, 1, 1, 2), 0xA0, 0xB0, 0xC0, 0xD0},
        {SelectorQuery(1, 0, 1, 1, 1), 0xA1, 0xB0, 0xC1, 0xD0},    /* row 1, not row 3 */
        {SelectorQuery(-1, 0, 383, 2, 1), 0xA2, 0xB0, 0xC2, 0xD0}, /* sign-extended field */
    };
    for (const Case& c : cases) {
        Buffer buf(200);
        DWORD need = kOldSize;
        ASSERT_EQ(DBR_OK,
                  DispatchDrvQuery(&img, 0x101E, &c.query.q, buf.size(), buf.data(), &need));
        EXPECT_EQ(192u, need);
        ExpectRecord(buf, c.a, c.b, c.c, c.d);
    }
    // Copying a parameter-set record takes no block.
    EXPECT_EQ(0, DoubleCount().allocations);
}

TEST_F(DrvParameterSet, SizeComesFirstThenParametersThenTheRow) {
    ParameterSetImage p;
    const DataBaseImage img = p.b.Image();
    Query none(0);
    DWORD need = kOldSize;
    // A query with no parameters still gets the size, because the size is settled before any
    // parameter is read.
    EXPECT_EQ(DBR_MORE_DATA, DispatchDrvQuery(&img, 0x101E, &none.q, 500, nullptr, &need));
    EXPECT_EQ(192u, need);
    Buffer small(191);
    need = kOldSize;
    EXPECT_EQ(DBR_MORE_DATA, DispatchDrvQuery(&img, 0x101E, &none.q, 191, small.data(), &need));
    EXPECT_EQ(192u, need);
    EXPECT_EQ(kFillWord, small.Word(0));

    struct Case {
        const char* name;
        Query query;
        int32_t rc;
    };
    const Case cases[] = {
        {"9 integer parameters", Query(9, {{4, 1}, {5, 1}, {8, 1}, {6, 2}}), DBR_NO_PARAM},
        {"no parameter array", Query(0), DBR_NO_PARAM},
        {"no row", SelectorQuery(1, 0, 1, 1, 3), DBR_NOT_FOUND},
        {"65537 is not 1", SelectorQuery(1, 0, 65537, 1, 2), DBR_NOT_FOUND},
        {"0xFFFF is not -1", SelectorQuery(0xFFFF, 0, 383, 2, 1), DBR_NOT_FOUND},
    };
    for (const Case& c : cases) {
        Buffer buf(192);
        need = kOldSize;
        EXPECT_EQ(c.rc, DispatchDrvQuery(&img, 0x101E, &c.query.q, 192, buf.data(), &need))
            << c.name;
        EXPECT_EQ(kOldSize, need) << c.name;
        // Every failure leaves both the buffer and the size word as they were.
        EXPECT_EQ(kFillWord, buf.Word(0)) << c.name;
    }
}

// An absent table, or a row naming a record beyond its table: DBR_FAILED,
// nothing written.
TEST_F(DrvParameterSet, AbsentTablesAndRowsBeyondTheirTablesFail) {
    // Each shape breaks one table of an otherwise sound image. The query matches row 0, so the
    // byte edits to the selector table reach the record numbers row 0 names.
    const std::function<void(ImageBuilder&)> shapes[] = {
        [](ImageBuilder& b) { b.parameterSetSelectors.clear(); },
        [](ImageBuilder& b) { b.parameterSetPartA.clear(); },
        [](ImageBuilder& b) { b.parameterSetPartB.clear(); },
        [](ImageBuilder& b) { b.parameterSetPartC.clear(); },
        [](ImageBuilder& b) { b.parameterSetPartD.clear(); },
        [](ImageBuilder& b) { b.parameterSetSelectors[10] = 3; },    /* indexA 3 of 3 */
        [](ImageBuilder& b) { b.parameterSetSelectors[12] = 1; },    /* indexB 1 of 1 */
        [](ImageBuilder& b) { b.parameterSetSelectors[15] = 1; },    /* indexC 256 of 3 */
        [](ImageBuilder& b) { b.parameterSetSelectors[17] = 0xFF; }, /* indexD 65280 of 1 */
    };
    const Query query = SelectorQuery(1, 0, 1, 1, 2);
    int n = 0;
    for (const auto& shape : shapes) {
        ParameterSetImage p;
        shape(p.b);
        const DataBaseImage img = p.b.Image();
        Buffer buf(192);
        DWORD need = kOldSize;
        EXPECT_EQ(DBR_FAILED, DispatchDrvQuery(&img, 0x101E, &query.q, 192, buf.data(), &need))
            << "shape " << n;
        EXPECT_EQ(kOldSize, need) << "shape " << n;
        // A failure found after the row matches still writes none of the 192 bytes.
        for (size_t i = 0; i < 192; i++) ASSERT_EQ(kFill, buf.bytes[i]) << "shape " << n;
        n++;
    }
}

} // namespace
} // namespace zel
