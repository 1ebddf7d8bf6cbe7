// What a key reads (tools/dsl/key_reads.h): worked out on small trees as
// the engine walks them, and held to the shipped library by asking every
// key under every setting of the answer sweep.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/query.h"
#include "bench/sweep_variants.h"
#include "content/content.h"
#include "tools/dsl/dsl.h"
#include "tools/dsl/key_reads.h"
#include "zeldb/keys.h"

namespace zel {
namespace {

// One small description, the key to analyse in it, and the reads the walk should find: integer and
// string parameters read, the integers read while only sizing, whether the printer's data is read,
// and the smallest and largest answer in bytes. For example, the string case answers either text
// "abc" as UTF-16 with its terminator (4 × 2 = 8 bytes) or the single byte <01>, so smallest 1 and
// largest 8. In the computed case, i28 is read while sizing, and i29 and i30 only when the value
// is filled.
struct Case {
    const char* what;
    const char* text;
    uint16_t key;
    std::set<uint32_t> ints, sizingInts, strings;
    bool printerData;
    uint32_t smallest, largest;
};

// Each tree shows one rule of the walk.
TEST(KeyReads, FollowsTheWalkAsTheEngineTakesIt) {
    // The third and fourth trees differ only in order. A leaf ahead of the switch answers first,
    // so i7 is never read; behind the leaf, the switch is walked first and i7 is read.
    const Case cases[] = {
        {"a guard reads the list's parameter",
         "root for 0x1001 = guarded i3 { guard 1 { 0x1001: 5 } guard 2 { 0x1001: 6, 7 } }",
         0x1001,
         {3},
         {3},
         {},
         false,
         4,
         8},
        {"a guard before the key's leaf reads its parameter all the same",
         "root for 0x1001, 0x1002 = guarded i3 { guard 1 { 0x1002: 5 } 0x1001: 1 }",
         0x1001,
         {3},
         {3},
         {},
         false,
         4,
         4},
        {"a leaf that always answers ends the sequence",
         "root for 0x1001, 0x1002 = { 0x1001: 1  switch i7 { case 1: 0x1002: 2 default: 0x1002: 3 "
         "} }",
         0x1001,
         {},
         {},
         {},
         false,
         4,
         4},
        {"a switch before the leaf is read",
         "root for 0x1001, 0x1002 = { switch i7 { case 1: 0x1002: 2 default: 0x1002: 3 } 0x1001: 1 "
         "}",
         0x1001,
         {7},
         {7},
         {},
         false,
         4,
         4},
        {"a switch without a default lets the walk go on",
         "root for 0x1001 = { switch i1 { case 1: 0x1001: 1 } switch i9 { case 2: 0x1001: 2 } }",
         0x1001,
         {1, 9},
         {1, 9},
         {},
         false,
         4,
         4},
        {"a default that answers stops it",
         "root for 0x1001 = { switch i1 { case 1: 0x1001: 1 default: 0x1001: 3 } switch i9 { case "
         "2: 0x1001: 2 } }",
         0x1001,
         {1},
         {1},
         {},
         false,
         4,
         4},
        {"a string switch with only a default reads no string",
         "root for 0x2001 = switch s2 { default: 0x2001: text \"a\" }",
         0x2001,
         {},
         {},
         {},
         false,
         4,
         4},
        {"a string case reads its parameter",
         "root for 0x2001 = switch s2 { case \"BK\": 0x2001: text \"abc\" default: 0x2001: bytes "
         "<01> }",
         0x2001,
         {},
         {},
         {2},
         false,
         1,
         8},
        {"a computed leaf reads its kind's parameters when it is filled",
         "root for 0x1004 = switch i28 { case 256: 0x1004: computed 2 default: 0x1004: 1, 2, 3, 4 "
         "}",
         0x1004,
         {28, 29, 30},
         {28},
         {},
         false,
         16,
         16},
        {"a printer-data switch reads the printer",
         "root for 0x0008 = switch i0 { default: 0x0008: text \"X\" }\n"
         "root for 0x1001 = switch printer 3 { case 5: 0x1001: 1 default: 0x1001: 2 }",
         0x1001,
         {},
         {},
         {},
         true,
         4,
         4},
    };
    // Each text is compiled on its own into an image, and ReadsOfKey walks that image for the one
    // key. A compile failure prints the case's name and its diagnostics, so a broken tree is told
    // apart from a wrong analysis.
    for (const Case& c : cases) {
        CompiledImage img;
        std::vector<Diagnostic> diags;
        ASSERT_TRUE(CompileDescription(c.text, "t.zdl", &img, &diags)) << c.what << "\n"
                                                                       << FormatDiagnostics(diags);
        KeyReads r;
        ASSERT_TRUE(ReadsOfKey(img.Image(), c.key, &r)) << c.what;
        EXPECT_EQ(c.ints, r.ints) << c.what;
        EXPECT_EQ(c.sizingInts, r.sizingInts) << c.what;
        EXPECT_EQ(c.strings, r.strings) << c.what;
        EXPECT_EQ(c.printerData, r.printerData) << c.what;
        EXPECT_EQ(c.smallest, r.smallest) << c.what;
        EXPECT_EQ(c.largest, r.largest) << c.what;
    }
}

// The special Drv keys of the shipped image read what their handlers ask.
TEST(KeyReads, SpecialKeysOfTheShippedImage) {
    // The analyses are indexed by key number; a later entry with the same key would replace an
    // earlier one.
    const std::vector<KeyReads> all = ReadsOfImage(kShippedImage);
    std::map<uint16_t, KeyReads> by;
    for (const KeyReads& r : all) by[r.key] = r;
    ASSERT_TRUE(by.count(0x101E) && by.count(0x1016) && by.count(0x1019) && by.count(0x100D));
    // Key 0x101E reads five integer parameters, yet none while sizing, so its size does not depend
    // on them.
    EXPECT_EQ((std::set<uint32_t>{4, 5, 6, 8, 9}), by[0x101E].ints);
    EXPECT_TRUE(by[0x101E].sizingInts.empty());
    EXPECT_EQ(192u, by[0x101E].largest);
    EXPECT_TRUE(by[0x1016].ints.count(8) && by[0x1016].ints.count(9));
    EXPECT_EQ(60u, by[0x100D].largest);           // category 4: three records
    EXPECT_EQ(31u, by[0x1019].IntParamsNeeded()); // its page-format part is computed
    EXPECT_FALSE(by.count(0x101A));               // no composite row
}

// The result code and the size word of one call.
struct Room {
    int32_t rc;
    DWORD need;
};

// One call on the shipped image. With cb zero no buffer is passed, which is the size-only call.
// The size word starts at a marker, so a call that writes no size is not mistaken for one that
// answered zero.
Room Ask(Family f, DWORD key, const DataBaseQuery& q, DWORD cb) {
    std::vector<uint8_t> buf(cb + 1);
    DWORD need = 0xDEADu;
    const int32_t rc =
        AccessDataBase(&kShippedImage, f, key, &q, cb, cb ? buf.data() : nullptr, &need);
    return {rc, need};
}

// Every key of every family under every setting of the answer sweep: no
// answer is larger than the analysis says, the largest of all is
// ZELDB_LARGEST_ANSWER; with the parameters a key needs it never answers a
// missing parameter; only a key that reads the printer's data answers
// DBR_NO_PRINTER.  (That a parameter listed is read under some setting the
// walk cases above show: the sweep does not reach every branch.)
TEST(KeyReads, HeldToTheShippedLibraryOverTheAnswerSweep) {
    std::map<uint16_t, KeyReads> by;
    for (const KeyReads& r : ReadsOfImage(kShippedImage)) by[r.key] = r;
    const std::vector<SweepVariant> variants = SweepVariants();
    DWORD largest = 0;
    // Families are taken from FAMILY_ROOT up to FAMILY_COUNT, and each key number inside a
    // family's range is asked, whether or not the analysis lists it.
    for (uint32_t f = FAMILY_ROOT; f < FAMILY_COUNT; f++) {
        const Family family = static_cast<Family>(f);
        for (DWORD key = kFamilyRanges[f].first; key <= kFamilyRanges[f].last; key++) {
            const auto found = by.find(static_cast<uint16_t>(key));
            // A key the analysis does not list is asked once, with the first variant and no
            // buffer. It must answer DBR_NO_KEY or DBR_NOT_FOUND, never a value.
            if (found == by.end()) {
                const int32_t rc = Ask(family, key, variants[0].Record(), 0).rc;
                EXPECT_TRUE(rc == DBR_NO_KEY || rc == DBR_NOT_FOUND) << std::hex << key;
                continue;
            }
            const KeyReads& r = found->second;
            for (const SweepVariant& v : variants) {
                // The size-only call. When it answers DBR_MORE_DATA, the size must not exceed the
                // analysis's largest. The greatest size over all keys and variants is kept for the
                // check against ZELDB_LARGEST_ANSWER.
                const Room size = Ask(family, key, v.Record(), 0);
                if (size.rc == DBR_MORE_DATA) {
                    EXPECT_LE(size.need, r.largest) << std::hex << key;
                    largest = std::max(largest, size.need);
                }
                // DBR_NO_PRINTER may come back only from a key whose analysis reads the printer's
                // data.
                EXPECT_TRUE(size.rc != DBR_NO_PRINTER || r.printerData) << std::hex << key;
                // The same setting, with the parameter counts set to exactly what the key needs,
                // asked with a 4096-byte buffer. Other results are allowed, but never a missing
                // integer or string parameter.
                SweepVariant enough = v;
                enough.cInts = r.IntParamsNeeded();
                enough.cStrings = r.StringParamsNeeded();
                const int32_t rc = Ask(family, key, enough.Record(), 4096).rc;
                EXPECT_NE(DBR_NO_PARAM, rc) << std::hex << key;
                EXPECT_NE(DBR_NO_STRING_PARAM, rc) << std::hex << key;
            }
        }
    }
    // The largest size seen over the whole sweep must equal the header's ZELDB_LARGEST_ANSWER
    // exactly, not merely bound it.
    EXPECT_EQ(static_cast<DWORD>(ZELDB_LARGEST_ANSWER), largest);
    std::vector<KeyReads> all;
    for (const auto& entry : by) all.push_back(entry.second);
    // The parameters needed, totalled over every key's analysis, must match the header's
    // ZELDB_INT_PARAMS_NEEDED and ZELDB_STRING_PARAMS_NEEDED.
    const ReadsTotal total = TotalOfReads(all);
    EXPECT_EQ(static_cast<uint32_t>(ZELDB_INT_PARAMS_NEEDED), total.intParams);
    EXPECT_EQ(static_cast<uint32_t>(ZELDB_STRING_PARAMS_NEEDED), total.stringParams);
}

} // namespace
} // namespace zel
