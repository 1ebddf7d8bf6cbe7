// The image's search indexes: an image with indexes answers every query
// exactly as the same image without them (first of equal entries wins in the
// directory, in guards, cases, selector rows and categories), the checker
// accepts the indexes the builder makes and rejects ones that disagree with
// their tables, and a corrupt index never makes the engine read outside it.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "drv/drv.h"
#include "engine/image.h"
#include "support/platform_double.h"
#include "tools/builder/image_builder.h"
#include "tools/builder/image_index.h"

namespace zel {
namespace {

/* A fixture whose every searched table holds equal entries, out of order,
** in blocks long enough to be indexed and, but for the option list's, long
** enough for the walk to search them. */
void BuildFixture(ImageBuilder& b) {
    // Directory in descending order, key 0x1105 twice: the first entry wins.
    for (int k = 9; k >= 0; k--) {
        const uint16_t key = static_cast<uint16_t>(0x1100 + k);
        b.Key(key, b.Int32(key, {k}));
        if (k == 5) b.Key(key, b.Int32(key, {55}));
    }
    // Guards on i0 with the value 5 three times: the first holds no leaf of
    // 0x1200, so the second answers; the third is never reached.  The
    // largest guard value, 65535, is last.
    std::vector<uint16_t> values = {5, 3, 5, 7, 1, 2, 9, 5, 4, 6, 8};
    while (values.size() + 1 < WALK_SEARCH_MIN_MEMBERS)
        values.push_back(static_cast<uint16_t>(values.size() + 9));
    values.push_back(65535);
    std::vector<Node> guards;
    for (uint16_t i = 0; i < values.size(); i++)
        guards.push_back(b.Guard(values[i], {b.Int32(i == 0 ? 0x1999 : 0x1200, {100 + i})}));
    b.Key(0x1200, b.GuardedList(0, guards));
    // Cases on i1: 3 twice (the first leads to no leaf: final), 0x90000, a
    // default at the end.
    std::vector<Node> cases;
    cases.push_back(b.Case(0x90000, b.Int32(0x1201, {1})));
    cases.push_back(b.Case(3, b.Int32(0x1999, {2})));
    cases.push_back(b.Case(3, b.Int32(0x1201, {3})));
    for (uint32_t v = 10; cases.size() + 1 < WALK_SEARCH_MIN_MEMBERS; v++)
        cases.push_back(b.Case(v, b.Int32(0x1201, {static_cast<int32_t>(v)})));
    cases.push_back(b.Default(b.Int32(0x1201, {99})));
    b.Key(0x1201, b.Switch(1, cases));
    // The same cases without a default, under a mask on i2.
    std::vector<Node> masked;
    for (uint32_t v = 0; masked.size() + 1 < WALK_SEARCH_MIN_MEMBERS; v++)
        masked.push_back(b.Case(v << 12, b.Int32(0x1202, {static_cast<int32_t>(v)})));
    masked.push_back(b.Case(0x3000, b.Int32(0x1202, {33})));
    b.Key(0x1202, b.MaskSwitch(2, 0xF000, masked));
    // Category 5 holds item 7 twice; leaf key 0x100E lists its items.
    b.AddOptionCategory(5, {{9, 900}, {7, 700}, {3, 300}, {7, 701}, {1, 100}, {12, 1200}});
    b.Key(0x100E, b.Int32(0x100E, {7, 1, 3, 12, 9}));
    b.Key(0x5004, b.Int32(0x5004, {3, 1}));
    // Category 28 and the per-item key 0x500E over indexed guards on i28;
    // 0x1011 lists the items with their values and per-item words.
    // The largest guard value, 65535, is an item too.
    const uint16_t items[] = {11, 9, 8, 13, 12, 1, 5, 3, 260, 65535};
    std::vector<std::pair<uint16_t, uint32_t>> cat28;
    std::vector<Node> paper;
    std::vector<int32_t> list;
    for (uint16_t item : items) {
        cat28.push_back({item, 15000u + item});
        paper.push_back(b.Guard(item, {b.Int32(0x500E, {20000 + item})}));
        list.push_back(item);
    }
    b.AddOptionCategory(28, cat28);
    b.Key(0x500E, b.GuardedList(28, paper));
    b.Key(0x1010, b.Int32(0x1010, list));
    b.Key(0x1011, b.Int32(0x1011, list));
    // Selector rows, rows 2 and 5 alike (row 2 wins), out of field order.
    const int16_t rows[][5] = {{3, 1, 383, 2, 1}, {1, 0, 1, 1, 2}, {2, 2, 5, 1, 1}, {1, 0, 1, 1, 1},
                               {-1, 0, 7, 2, 1},  {2, 2, 5, 1, 1}, {1, 1, 1, 1, 1}};
    for (uint16_t r = 0; r < 7; r++)
        b.AddParameterSetSelector(rows[r][0], rows[r][1], rows[r][2], rows[r][3], rows[r][4], r, 0,
                                  0, 0);
    b.parameterSetPartA.assign(7 * PARAMETER_SET_PART_A_SIZE, 0);
    for (uint32_t r = 0; r < 7; r++)
        b.parameterSetPartA[r * PARAMETER_SET_PART_A_SIZE] = static_cast<uint8_t>(r);
    b.parameterSetPartB.assign(PARAMETER_SET_PART_B_SIZE, 0);
    b.parameterSetPartC.assign(PARAMETER_SET_PART_C_SIZE, 0);
    b.parameterSetPartD.assign(PARAMETER_SET_PART_D_SIZE, 0);
}

struct Answer {
    int32_t rc;
    DWORD need;
    std::vector<uint8_t> bytes;
    bool operator==(const Answer& o) const {
        return rc == o.rc && need == o.need && bytes == o.bytes;
    }
};

Answer Ask(const DataBaseImage& img, DWORD key, const std::vector<int32_t>& ints) {
    const DataBaseQuery q{nullptr,     0,      0, nullptr, static_cast<DWORD>(ints.size()),
                          ints.data(), nullptr};
    std::vector<uint8_t> buf(256, 0xA5);
    DWORD need = 0x5A5A5A5A;
    const int32_t rc =
        DispatchDrvQuery(&img, key, &q, static_cast<DWORD>(buf.size()), buf.data(), &need);
    return {rc, need, buf};
}

using SearchIndex = DoubleCase;

TEST_F(SearchIndex, AnIndexedImageAnswersAsItsScannedTwin) {
    ImageBuilder plain;
    BuildFixture(plain);
    ImageBuilder indexed;
    BuildFixture(indexed);
    indexed.BuildIndexes();
    const DataBaseImage a = plain.Image(), b = indexed.Image();
    ASSERT_EQ(nullptr, a.directoryOrder);
    ASSERT_NE(nullptr, b.directoryOrder);
    ASSERT_NE(nullptr, b.parameterSetOrder);
    ASSERT_NE(nullptr, b.optionItemOrder);
    ASSERT_EQ(4u, b.listIndexCount); // the guards on i0 and i28, the case blocks of i1 and i2
    EXPECT_EQ("", CheckIndexes(b));

    const std::vector<DWORD> keys = {0x1100, 0x1105, 0x1109, 0x110A, 0x1200, 0x1201,
                                     0x1202, 0x100E, 0x1010, 0x1011, 0x101E, 0x10FF};
    const int32_t i0s[] = {-1, 0, 1, 3, 5, 7, 8, 10, 65535, 65536, 0x10005};
    const int32_t i1s[] = {3, 0x90000, 0x10, 0x13, 4, -1};
    const int32_t i2s[] = {0x3ABC, 0x8000, 0x9000, 0};
    const int32_t rows[][5] = {
        {1, 0, 1, 1, 1}, {2, 2, 5, 1, 1}, {-1, 0, 7, 2, 1}, {3, 1, 383, 2, 1}, {1, 0, 1, 1, 3}};
    int compared = 0;
    for (DWORD key : keys)
        for (int32_t i0 : i0s)
            for (int32_t i1 : i1s)
                for (int32_t i2 : i2s)
                    for (const auto& row : rows) {
                        std::vector<int32_t> ints(29, 0);
                        ints[0] = i0, ints[1] = i1, ints[2] = i2;
                        ints[4] = row[0], ints[9] = row[1], ints[5] = row[2], ints[8] = row[3],
                        ints[6] = row[4];
                        ASSERT_TRUE(Ask(a, key, ints) == Ask(b, key, ints))
                            << std::hex << key << " i0 " << i0 << " i1 " << i1 << " i2 " << i2;
                        compared++;
                    }
    EXPECT_GT(compared, 10000);

    // What the sweep compared is what the scan's rules give.
    std::vector<int32_t> ints(29, 0);
    ints[0] = 5, ints[1] = 3;
    EXPECT_EQ(5, Ask(b, 0x1105, ints).bytes[0]);   // first directory entry
    EXPECT_EQ(102, Ask(b, 0x1200, ints).bytes[0]); // second guard of value 5
    ints[0] = 65535;
    EXPECT_EQ(100 + WALK_SEARCH_MIN_MEMBERS - 1, Ask(b, 0x1200, ints).bytes[0]); // the largest
    ints[0] = 5;
    EXPECT_EQ(DBR_NOT_FOUND, Ask(b, 0x1201, ints).rc); // first case of 3 is final
    ints[1] = 4;
    EXPECT_EQ(99, Ask(b, 0x1201, ints).bytes[0]); // the default
    ints[4] = 2, ints[9] = 2, ints[5] = 5, ints[8] = 1, ints[6] = 1;
    EXPECT_EQ(2, Ask(b, 0x101E, ints).bytes[0]); // row 2, not its twin row 5
    const Answer list = Ask(b, 0x100E, ints);
    ASSERT_EQ(DBR_OK, list.rc);
    uint32_t info1;
    std::memcpy(&info1, list.bytes.data() + 4, 4);
    EXPECT_EQ(700u, info1);                      // first item 7 of the category
    const Answer options = Ask(b, 0x1011, ints); // category 28, per-item key 0x500E
    ASSERT_EQ(DBR_OK, options.rc);
    for (uint32_t r = 0; r < 10; r++) {
        uint32_t words[3];
        std::memcpy(words, options.bytes.data() + 20 * r, sizeof words);
        EXPECT_EQ(15000u + words[0], words[1]) << r;
        EXPECT_EQ(20000u + words[0], words[2]) << r;
    }
}

// The builder indexes a block from LIST_INDEX_MIN_MEMBERS members on and no
// shorter one: the walk and the option lists never meet a shorter index.
TEST(SearchIndexBuild, NoBlockUnderTheMinimumIsIndexed) {
    for (uint32_t members : {LIST_INDEX_MIN_MEMBERS - 1u, LIST_INDEX_MIN_MEMBERS + 0u}) {
        ImageBuilder b;
        std::vector<Node> guards, cases;
        for (uint32_t i = 0; i < members; i++) {
            const uint16_t value = static_cast<uint16_t>(members - i);
            guards.push_back(b.Guard(value, {b.Int32(0x1200, {static_cast<int32_t>(i)})}));
            cases.push_back(b.Case(value, b.Int32(0x1201, {static_cast<int32_t>(i)})));
        }
        b.Key(0x1200, b.GuardedList(0, guards));
        b.Key(0x1201, b.Switch(1, cases));
        b.BuildIndexes();
        const DataBaseImage img = b.Image();
        EXPECT_EQ(members >= LIST_INDEX_MIN_MEMBERS ? 2u : 0u, img.listIndexCount) << members;
    }
}

// The checker's view of an index: what the builder makes passes; an index
// out of order, not a permutation, or over the wrong members does not.
TEST(SearchIndexCheck, RejectsIndexesThatDisagreeWithTheirTables) {
    ImageBuilder b;
    BuildFixture(b);
    b.BuildIndexes();
    const DataBaseImage good = b.Image();
    ASSERT_EQ("", CheckIndexes(good));

    std::vector<uint32_t> directory(good.directoryOrder, good.directoryOrder + good.directoryCount);
    std::vector<uint16_t> entries(good.listIndexEntries,
                                  good.listIndexEntries + good.listIndexEntryCount);
    std::vector<uint32_t> starts(good.listIndexStarts, good.listIndexStarts + good.listIndexCount);
    const std::function<void(DataBaseImage&)> breaks[] = {
        [&](DataBaseImage& img) {
            std::swap(directory[0], directory[1]);
            img.directoryOrder = directory.data();
        },
        [&](DataBaseImage& img) {
            directory[3] = directory[4];
            img.directoryOrder = directory.data();
        },
        [&](DataBaseImage& img) {
            directory[2] = 1000;
            img.directoryOrder = directory.data();
        },
        [&](DataBaseImage& img) {
            std::swap(entries[0], entries[1]);
            img.listIndexEntries = entries.data();
        },
        [&](DataBaseImage& img) {
            starts[0] += 1;
            img.listIndexStarts = starts.data();
        },
    };
    for (size_t i = 0; i < sizeof breaks / sizeof breaks[0]; i++) {
        directory.assign(good.directoryOrder, good.directoryOrder + good.directoryCount);
        entries.assign(good.listIndexEntries, good.listIndexEntries + good.listIndexEntryCount);
        starts.assign(good.listIndexStarts, good.listIndexStarts + good.listIndexCount);
        DataBaseImage img = good;
        breaks[i](img);
        EXPECT_NE("", CheckIndexes(img)) << "break " << i;
    }
}

// Positions beyond their tables in an index make the engine give up the
// search (and scan), never read beyond the table.
TEST_F(SearchIndex, ACorruptIndexNeverReadsOutsideTheImage) {
    ImageBuilder b;
    BuildFixture(b);
    b.BuildIndexes();
    DataBaseImage img = b.Image();
    std::vector<uint32_t> directory(img.directoryCount, 0xFFFFFFF0u);
    std::vector<uint32_t> rows(img.parameterSetSelectorCount, 0x7FFFFFFFu);
    std::vector<uint16_t> items(img.optionItemCount, 0xFFFF);
    std::vector<uint16_t> entries(img.listIndexEntryCount, 0xFFFF);
    img.directoryOrder = directory.data();
    img.parameterSetOrder = rows.data();
    img.optionItemOrder = items.data();
    img.listIndexEntries = entries.data();
    std::vector<int32_t> ints(29, 0);
    ints[0] = 5, ints[1] = 3, ints[28] = 9;
    ints[4] = 2, ints[9] = 2, ints[5] = 5, ints[8] = 1, ints[6] = 1;
    for (DWORD key : {0x1105u, 0x1200u, 0x1201u, 0x1202u, 0x100Eu, 0x1010u, 0x101Eu})
        Ask(img, key, ints); // under the sanitizer: no read outside the vectors
    EXPECT_EQ(5, Ask(img, 0x1105, ints).bytes[0]);
    EXPECT_EQ(2, Ask(img, 0x101E, ints).bytes[0]);
}

} // namespace
} // namespace zel
