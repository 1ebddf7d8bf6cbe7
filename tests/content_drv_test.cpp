// The shipped database, Drv family and the internal keys behind its special
// queries: asked through the exported Drv function, as the driver asks.
#include <cstring>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/platform_double.h"
#include "tests/support/shipped_query.h"

namespace zel {
namespace {

using shipped::Answer;
using shipped::Hex;
using shipped::PrintMode;
using shipped::Query;

using ShippedDrv = DoubleCase;

// Asks the shipped database in the Drv family. The default empty Query carries no parameters,
// which is enough for the constant keys.
Answer Drv(uint16_t key, const Query& q = Query()) { return shipped::Ask(FAMILY_DRV, key, q); }

// One option-list entry of five 32-bit words. Marked treats a nonzero fifth word as the entry
// chosen by default.
struct Record {
    int32_t item, info1, info2, info3, mark;
};

// Splits the answer's words into groups of five. A trailing partial group is dropped, so 12 words
// give 2 records and the last 2 words are ignored.
std::vector<Record> Records(const Answer& a) {
    std::vector<Record> r;
    const std::vector<int32_t> w = a.Words();
    for (size_t i = 0; i + 5 <= w.size(); i += 5)
        r.push_back({w[i], w[i + 1], w[i + 2], w[i + 3], w[i + 4]});
    return r;
}

std::vector<int32_t> Items(const Answer& a) {
    std::vector<int32_t> items;
    for (const Record& r : Records(a)) items.push_back(r.item);
    return items;
}

// Returns the item of the first record with a nonzero mark, which may be 1 or 2. Returns -1 when
// no record is marked, and no expected item is -1.
int32_t Marked(const Answer& a) {
    for (const Record& r : Records(a))
        if (r.mark != 0) return r.item;
    return -1;
}

// ---------------------------------------------------------------------------
// Constant keys

struct ConstantCase {
    // The key under test; each is asked with an empty Query.
    uint16_t key;
    // The expected 32-bit words, compared only when text is null.
    std::vector<int32_t> words;
    // Non-null for keys answering text; the words are then ignored.
    const char* text;
};

// Keys whose answers are checked without any parameters, either as a word list or as a text.
const ConstantCase kConstants[] = {
    {0x1005, {29700, 58420}, nullptr},
    {0x1006, {10000, 10000}, nullptr},
    {0x100A, {0}, nullptr},
    {0x100B, {4, 5, 7, 8, 6}, nullptr},
    {0x101F, {}, "QXMCOL1.ICM"},
    {0x1020, {0, 28, 5, 1, 5, 28}, nullptr},
    {0x1023, {4, 1, 5, 1, 7, 7, 8, 4, 18, 0, 17, 1}, nullptr},
    {0x1024, {42000, 59400}, nullptr},
    {0x1025, {3}, nullptr},
    {0x102B, {21001, 21002, 21011, 21012, 21013, 21021, 21022}, nullptr},
    {0x102C, {21031, 21041, 21042, 21045, 21046, 21051, 21052, 21053, 21054}, nullptr},
    {0x1035, {}, "QXMPA32.DLL"},
    {0x1037, {0}, nullptr},
    {0x1039, {42}, nullptr},
    {0x103B, {}, "QXMRD32.DLL"},
    {0x103D, {42}, nullptr},
    {0x103E, {0, 17402, 2102, 0, 1, 17403, 2103, 0, 2, 17404, 2104, 2}, nullptr},
    {0x103F, {0, 15601, 0, 10, 1, 15602, 1, 14, 2, 15603, 2, 18, 3, 15604, 3, 22}, nullptr},
    {0x1043, {-2}, nullptr},
    {0x1047, {}, "QXMCM32.DLL"},
    {0x1048, {}, "QXMGD32.DLL"},
};

// A text answer is compared as text and must have size 24 whatever the text's length;
// "QXMCOL1.ICM" has 11 characters.
TEST_F(ShippedDrv, ConstantKeys) {
    for (const ConstantCase& c : kConstants) {
        const Answer a = Drv(c.key);
        // ASSERT stops at the first key that does not answer DBR_OK, printing the key in hex.
        ASSERT_EQ(DBR_OK, a.rc) << std::hex << c.key;
        if (c.text) {
            EXPECT_EQ(c.text, a.Text());
            EXPECT_EQ(24u, a.size);
        } else {
            EXPECT_EQ(c.words, a.Words()) << std::hex << c.key;
        }
    }
}

// ---------------------------------------------------------------------------
// The paper table

struct Paper {
    // The table's code for the size, its string id, and its width and height as 0x1003 answers
    // them.
    int32_t code, stringId, width, height;
    int32_t areaW, areaH, top, left; // 0x1001 and 0x1002; 0 when the size has none
    // The expected page-format bytes inside 0x1019's record, or null for sizes with no printable
    // area. Those sizes must answer DBR_NOT_FOUND on 0x1001, 0x1002, 0x1033 and 0x1019.
    const char* command;
    // Printable length as 0x1033 answers it. It must equal bytes 5 and 6 of the command read high
    // byte first, for example 02 A6 = 678.
    int32_t length;
};

// The order matters: PaperLists expects 0x1011's first 17 records in exactly this order.
const Paper kPapers[] = {
    {11, 15712, 14800, 21000, 14120, 20000, 300, 340, "1B 28 70 08 00 01 D9 00 00 01 4E 00 00",
     473},
    {9, 15710, 21000, 29700, 20320, 28700, 300, 340, "1B 28 70 08 00 02 A6 00 00 01 E0 00 00", 678},
    {8, 15708, 29700, 42000, 28956, 41000, 300, 340, "1B 28 70 08 00 03 C9 00 00 02 AC 00 00", 969},
    {13, 15717, 18200, 25700, 17520, 24700, 300, 340, "1B 28 70 08 00 02 48 00 00 01 9E 00 00",
     584},
    {12, 15715, 25700, 36400, 25020, 35400, 300, 340, "1B 28 70 08 00 03 45 00 00 02 50 00 00",
     837},
    {1, 15701, 21590, 27940, 20320, 26940, 300, 640, "1B 28 70 08 00 02 7D 00 00 01 E0 00 07", 637},
    {5, 15705, 21590, 35560, 20320, 34560, 300, 640, "1B 28 70 08 00 03 31 00 00 01 E0 00 07", 817},
    {3, 15719, 27940, 43180, 27260, 42180, 300, 340, "1B 28 70 08 00 03 E5 00 00 02 84 00 00", 997},
    {260, 15730, 24130, 10477, 22850, 9477, 300, 640, "1B 28 70 08 00 00 E0 00 00 02 1C 00 07",
     224},
    {261, 15731, 22000, 11000, 20720, 10000, 300, 640, "1B 28 70 08 00 00 ED 00 00 01 EA 00 07",
     237},
    {66, 15707, 42000, 59400, 0, 0, 0, 0, nullptr, 0},
    {257, 15714, 36400, 51500, 0, 0, 0, 0, nullptr, 0},
    {24, 15743, 43180, 55880, 0, 0, 0, 0, nullptr, 0},
    {262, 15732, 34290, 43180, 0, 0, 0, 0, nullptr, 0},
    {272, 15739, 22860, 33782, 0, 0, 0, 0, nullptr, 0},
    {273, 15740, 22270, 35560, 0, 0, 0, 0, nullptr, 0},
    {274, 15741, 32900, 48300, 0, 0, 0, 0, nullptr, 0},
};

// Starts from a print-mode query and widens it to 31 integer parameters, with the paper code at
// index 28. Dropping the count to 28, as PaperSizes does, removes parameter 28 itself.
Query PaperQuery(int32_t code) {
    Query q = PrintMode(1, 0, 1, 1, 2);
    q.Count(31).Int(28, code).Int(7, 4).Int(20, 1);
    return q;
}

// The page-format part of the composite record of key 0x1019 (after the
// 12-byte job start and the 25-byte print-mode command).
std::vector<uint8_t> PageFormatPart(const Query& q) {
    // The slice runs from byte 37 to byte 49, which is 13 bytes.
    const Answer a = Drv(0x1019, q);
    // A failed or short answer gives an empty vector, so the comparison fails instead of reading
    // past the end.
    if (a.rc != DBR_OK || a.bytes.size() < 50) return {};
    return std::vector<uint8_t>(a.bytes.begin() + 37, a.bytes.begin() + 50);
}

// Rounds a positive quotient up. For A4, 6 × 29700 − 6000 = 172200; 172200 / 254 is 677 with
// remainder 242, so the result is 678.
int32_t CeilDiv(int32_t a, int32_t b) { return a / b + (a % b != 0); }

// Every table size answers 0x1003, and none answers 0x1004, which only the user-defined size (code
// 256) answers.
TEST_F(ShippedDrv, PaperSizes) {
    for (const Paper& p : kPapers) {
        SCOPED_TRACE(p.code);
        const Query q = PaperQuery(p.code);
        EXPECT_EQ(shipped::Words({p.width, p.height}), Drv(0x1003, q).Words());
        EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1004, q).rc);
        if (p.command) {
            EXPECT_EQ(shipped::Words({p.areaW, p.areaH}), Drv(0x1001, q).Words());
            EXPECT_EQ(shipped::Words({p.top, p.left}), Drv(0x1002, q).Words());
            EXPECT_EQ(shipped::Words({p.length}), Drv(0x1033, q).Words());
            EXPECT_EQ(Hex(p.command), PageFormatPart(q));
        } else {
            for (uint16_t key : {0x1001, 0x1002, 0x1033}) EXPECT_EQ(DBR_NOT_FOUND, Drv(key, q).rc);
            EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1019, q).rc);
        }
    }
    EXPECT_EQ(shipped::Words({21000, 29700}), Drv(0x1003, PaperQuery(9)).Words());
    // Two 32-bit words make an 8-byte answer.
    EXPECT_EQ(8u, Drv(0x1003, PaperQuery(9)).size);
    EXPECT_EQ(shipped::Words({42000, 59400}), Drv(0x1003, PaperQuery(66)).Words());
    // Codes 2, 0 and 255 are not in the table. 9 + 0x10000 shows that all 32 bits of the code are
    // compared, not just its low bits, and -9 covers a negative code.
    for (int32_t missing : {2, 0, 255, 9 + 0x10000, -9})
        EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1003, PaperQuery(missing)).rc) << missing;
    for (uint16_t key : {0x1001, 0x1002, 0x1003, 0x1004, 0x1033}) {
        Query few = PaperQuery(9);
        // Count(28) keeps indexes 0 to 27, so the paper code is missing. Every paper-dependent key
        // must then report DBR_NO_PARAM rather than DBR_NOT_FOUND.
        few.Count(28);
        EXPECT_EQ(DBR_NO_PARAM, Drv(key, few).rc) << std::hex << key;
    }
}

// What the table stores agrees with the builders of the user-defined size:
// the printable length is the first number of the command and what the
// length builder gives; the command of a size with 340 margins is what the
// page-format builder makes of its width and height; the 640-margin sizes are
// 14 narrower and end in 07; the printable area is the size less the margins.
TEST_F(ShippedDrv, PaperTableAgreesWithTheBuilders) {
    // Only sizes with a printable area have a stored command to compare against the builders.
    for (const Paper& p : kPapers) {
        if (!p.command) continue;
        SCOPED_TRACE(p.code);
        const std::vector<uint8_t> stored = Hex(p.command);
        // The stored command's bytes 5 and 6 are the printable length, high byte first.
        EXPECT_EQ(p.length, stored[5] << 8 | stored[6]);
        EXPECT_EQ(CeilDiv(6 * p.height - 6000, 254), p.length);

        // Code 256 with this size's width and height goes through the computed builders. The
        // stored and built answers can then be compared.
        Query custom = PaperQuery(256);
        custom.Int(29, p.width).Int(30, p.height);
        EXPECT_EQ(shipped::Words({p.length}), Drv(0x1033, custom).Words());
        std::vector<uint8_t> computed = PageFormatPart(custom);
        ASSERT_EQ(13u, computed.size());
        // For 340 margins the built command must match the stored one byte for byte.
        if (p.left == 340) {
            EXPECT_EQ(stored, computed);
        } else {
            // For 640 margins the built width field is made 14 smaller and the last byte set to 07
            // before comparing. Code 1 stores 01 E0 (480), so the builder must produce 494 there.
            const int32_t w = (computed[9] << 8 | computed[10]) - 14;
            computed[9] = static_cast<uint8_t>(w >> 8);
            computed[10] = static_cast<uint8_t>(w);
            computed[12] = 0x07;
            EXPECT_EQ(stored, computed);
        }

        // The printable width is the paper width minus 680, 1270 or 1280 depending on the code.
        // Code 8 is the exception: it stores 28956 rather than 29700 − 680 = 29020. The height
        // always loses 1000.
        int32_t lessW = 680;
        if (p.code == 1 || p.code == 5) lessW = 1270;
        if (p.code == 260 || p.code == 261) lessW = 1280;
        const int32_t areaW = p.code == 8 ? 28956 : p.width - lessW;
        EXPECT_EQ(shipped::Words({areaW, p.height - 1000}),
                  Drv(0x1001, PaperQuery(p.code)).Words());
    }
}

// The user-defined size answers a four-word area on 0x1004, a length on 0x1033 and a page-format
// part. The table keys 0x1001 to 0x1003 answer DBR_NOT_FOUND for it.
TEST_F(ShippedDrv, UserDefinedPaperIsComputed) {
    Query q = PaperQuery(256);
    q.Int(29, 21000).Int(30, 29700);
    EXPECT_EQ(shipped::Words({340, 20320, 300, 28700}), Drv(0x1004, q).Words());
    EXPECT_EQ(shipped::Words({678}), Drv(0x1033, q).Words());
    EXPECT_EQ(Hex("1B 28 70 08 00 02 A6 00 00 01 E0 00 00"), PageFormatPart(q));
    for (uint16_t key : {0x1001, 0x1002, 0x1003}) EXPECT_EQ(DBR_NOT_FOUND, Drv(key, q).rc);
    q.Int(29, 29700).Int(30, 42000);
    // A width of 29700 builds the same 28956 and the same command bytes that code 8 stores.
    EXPECT_EQ(shipped::Words({340, 28956, 300, 41000}), Drv(0x1004, q).Words());
    EXPECT_EQ(Hex("1B 28 70 08 00 03 C9 00 00 02 AC 00 00"), PageFormatPart(q));
    Query few = PaperQuery(256);
    // Count(30) drops parameter 30 (the height), so both computed keys report DBR_NO_PARAM.
    few.Count(30);
    EXPECT_EQ(DBR_NO_PARAM, Drv(0x1004, few).rc);
    EXPECT_EQ(DBR_NO_PARAM, Drv(0x1033, few).rc);
}

// The paper lists: 0x1011 every size of the table in its order, each with its
// string id (0x500E) and whether 0x1010 offers it; 0x1010 the sizes with a
// printable area and the user-defined size.
TEST_F(ShippedDrv, PaperLists) {
    const Answer all = Drv(0x1011, PaperQuery(9));
    ASSERT_EQ(DBR_OK, all.rc);
    const std::vector<Record> r = Records(all);
    // 18 records: the 17 table sizes followed by the user-defined size 256.
    ASSERT_EQ(18u, r.size());
    const std::map<int32_t, int32_t> itemValues = {
        {11, 15762}, {9, 15760},   {8, 15758},   {13, 15767},  {12, 15765},  {1, 15751},
        {5, 15755},  {3, 15769},   {260, 15780}, {261, 15781}, {66, 15757},  {257, 15764},
        {24, 15793}, {262, 15782}, {272, 15789}, {273, 15790}, {274, 15791}, {256, 15744}};
    for (size_t i = 0; i < 18; i++) {
        // Index 17 is the user-defined size, which has no entry in kPapers.
        const int32_t code = i < 17 ? kPapers[i].code : 256;
        EXPECT_EQ(code, r[i].item);
        EXPECT_EQ(itemValues.at(code), r[i].info1);
        EXPECT_EQ(i < 17 ? kPapers[i].stringId : 15744, r[i].info2);
        // info3 is 1 exactly for the sizes without a printable area, which are the ones 0x1010
        // leaves out.
        EXPECT_EQ(i < 17 && !kPapers[i].command ? 1 : 0, r[i].info3) << code;
    }
    // 0x1010 keeps the table order of the sizes with a command and appends 256.
    EXPECT_EQ((std::vector<int32_t>{11, 9, 8, 13, 12, 1, 5, 3, 260, 261, 256}),
              Items(Drv(0x1010, PaperQuery(9))));
}

// ---------------------------------------------------------------------------
// The option cascade and the per-item keys

const int32_t kMedia[10] = {1, 271, 277, 261, 259, 273, 258, 2, 263, 383};
// Mode 3 offers only these five of the ten media.
const int32_t kMediaMode3[5] = {1, 271, 277, 263, 383};

// Number of quality levels for a mode and media. Mode 3 always has two, and media 1, 263 and 383
// have five elsewhere. For example, (1, 271) gives 4 and (1, 277) gives 2.
int32_t Qualities(int32_t mode, int32_t media) {
    if (mode == 3) return 2;
    if (media == 1 || media == 263 || media == 383) return 5;
    return media == 271 ? 4 : 2;
}

// The valid sub-modes: mode 2 has only 2, and the other modes have 0 and 1.
std::vector<int32_t> SubModes(int32_t mode) {
    return mode == 2 ? std::vector<int32_t>{2} : std::vector<int32_t>{0, 1};
}

std::vector<int32_t> MediaOf(int32_t mode) {
    return mode == 3 ? std::vector<int32_t>(kMediaMode3, kMediaMode3 + 5)
                     : std::vector<int32_t>(kMedia, kMedia + 10);
}

// Three modes, and only mode 1 is marked.
TEST_F(ShippedDrv, ModeList) {
    const Answer a = Drv(0x100C, PrintMode(2, 2, 1, 1, 1));
    ASSERT_EQ(DBR_OK, a.rc);
    const std::vector<Record> r = Records(a);
    ASSERT_EQ(3u, r.size());
    const int32_t expected[3][5] = {
        {1, 15002, 20001, 1, 1}, {2, 15001, 20002, 0, 0}, {3, 15003, 20003, 1, 0}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(expected[i][0], r[i].item);
        EXPECT_EQ(expected[i][1], r[i].info1);
        EXPECT_EQ(expected[i][2], r[i].info2);
        EXPECT_EQ(expected[i][3], r[i].info3);
        EXPECT_EQ(expected[i][4], r[i].mark);
    }
    // Key 0x1007: the colour depth per mode and sub-mode; 0x103A the mode's number.
    const struct {
        int32_t mode, sub, depth;
    } depths[] = {{1, 0, 24}, {1, 1, 8}, {2, 2, 8}, {2, 0, 8}, {3, 0, 24}, {3, 1, 8}};
    for (const auto& d : depths) {
        Query q = PrintMode(d.mode, d.sub, 1, 1, 1);
        EXPECT_EQ(shipped::Words({d.depth}), Drv(0x1007, q).Words()) << d.mode << " " << d.sub;
        EXPECT_EQ(shipped::Words({d.mode}), Drv(0x103A, q).Words());
    }
    // Sub-mode 2 is not valid for mode 1, and mode 4 has no entry.
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1007, PrintMode(1, 2, 1, 1, 1)).rc);
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x103A, PrintMode(4, 0, 1, 1, 1)).rc);
}

// Each list depends on the choices before it: media on mode and sub-mode, qualities on media, inks
// on quality. An invalid sub-mode empties the whole cascade.
TEST_F(ShippedDrv, OptionCascade) {
    for (int32_t mode = 1; mode <= 3; mode++) {
        for (int32_t sub = 0; sub <= 2; sub++) {
            const std::vector<int32_t> subs = SubModes(mode);
            const bool valid = std::find(subs.begin(), subs.end(), sub) != subs.end();
            SCOPED_TRACE(testing::Message() << "mode " << mode << " sub " << sub);
            const Answer media = Drv(0x100E, PrintMode(mode, sub, 1, 1, 1));
            if (!valid) {
                EXPECT_EQ(DBR_NOT_FOUND, media.rc);
                EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1016, PrintMode(mode, sub, 1, 1, 1)).rc);
                EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1014, PrintMode(mode, sub, 1, 1, 1)).rc);
                continue;
            }
            ASSERT_EQ(DBR_OK, media.rc);
            EXPECT_EQ(MediaOf(mode), Items(media));
            // Media 1 is the default in every valid mode.
            EXPECT_EQ(1, Marked(media));
            for (int32_t m : MediaOf(mode)) {
                const int32_t n = Qualities(mode, m);
                const Answer q = Drv(0x1016, PrintMode(mode, sub, m, 1, 1));
                ASSERT_EQ(DBR_OK, q.rc) << m;
                std::vector<int32_t> expected;
                for (int32_t k = 1; k <= n; k++) expected.push_back(k);
                EXPECT_EQ(expected, Items(q)) << m;
                // Quality 4 is the default where there are five qualities outside mode 3.
                // Everywhere else quality 1 is the default.
                EXPECT_EQ(n == 5 && mode != 3 ? 4 : 1, Marked(q)) << m;
                for (int32_t quality = 1; quality <= n; quality++) {
                    const Answer inks = Drv(0x1014, PrintMode(mode, sub, m, quality, 1));
                    ASSERT_EQ(DBR_OK, inks.rc);
                    const std::vector<int32_t> expectedInks =
                        mode == 3 ? std::vector<int32_t>{3, 1} : std::vector<int32_t>{3, 2, 1};
                    EXPECT_EQ(expectedInks, Items(inks));
                    EXPECT_EQ(3, Marked(inks));
                }
                // One quality past the last offered must not be found.
                EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1014, PrintMode(mode, sub, m, n + 1, 1)).rc);
            }
            // Media 278 is not in any mode's list, so it has no qualities.
            EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1016, PrintMode(mode, sub, 278, 1, 1)).rc);
        }
    }
    EXPECT_EQ((std::vector<int32_t>{1, 271, 277, 263, 383}),
              Items(Drv(0x100E, PrintMode(3, 1, 1, 1, 1))));
}

// Key 0x1016 under mode 1, sub-mode 0, media 1: the quality levels and ink
// offsets of the five qualities, and quality 4 as the default.
TEST_F(ShippedDrv, QualityList) {
    const Answer a = Drv(0x1016, PrintMode(1, 0, 1, 1, 1));
    ASSERT_EQ(DBR_OK, a.rc);
    const std::vector<Record> r = Records(a);
    ASSERT_EQ(5u, r.size());
    const int32_t levels[5] = {1, 0, 0, 2, 3}, offsets[5] = {-4, -4, -4, -3, -1};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(i + 1, r[i].item);
        EXPECT_EQ(levels[i], r[i].info1);
        EXPECT_EQ(offsets[i], r[i].info2);
        EXPECT_EQ(i == 3 ? 1 : 0, r[i].mark);
    }
    // 0x1017 lists all five qualities; its default comes from the cascade.
    const Answer all = Drv(0x1017, PrintMode(1, 0, 1, 1, 1));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), Items(all));
    EXPECT_EQ(4, Marked(all));
    // Sub-mode 0 is not valid for mode 2, so 0x1017 finds nothing there.
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1017, PrintMode(2, 0, 1, 1, 1)).rc);
}

// Node 19: the ink choices (4, 7) for every media; 7 is the default except
// for media 261, 259 and 383.
TEST_F(ShippedDrv, InkList) {
    for (int32_t m : kMedia) {
        const Answer a = Drv(0x1012, PrintMode(1, 0, m, 1, 1));
        ASSERT_EQ(DBR_OK, a.rc) << m;
        const std::vector<Record> r = Records(a);
        ASSERT_EQ(2u, r.size());
        EXPECT_EQ(4, r[0].item);
        EXPECT_EQ(15301, r[0].info1);
        EXPECT_EQ(7, r[1].item);
        EXPECT_EQ(15302, r[1].info1);
        const bool four = m == 261 || m == 259 || m == 383;
        // Here the mark is 2 rather than 1. Marked would treat either as the default.
        EXPECT_EQ(four ? 2 : 0, r[0].mark) << m;
        EXPECT_EQ(four ? 0 : 2, r[1].mark) << m;
    }
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1012, PrintMode(1, 0, 278, 1, 1)).rc);
}

// ---------------------------------------------------------------------------
// The print-mode tree, every branch

const int kHigh[][2] = {{1, 0},   {263, 0}, {383, 1}, {2, 2},   {273, 3},
                        {258, 3}, {259, 4}, {277, 5}, {261, 6}, {271, 7}};

// The media's value in the high nibble of byte 6 of the print-mode command. Media not listed give
// -1, which no nibble equals.
int HighHalf(int32_t media) {
    for (const auto& h : kHigh)
        if (h[0] == media) return h[1];
    return -1;
}

// Quality 1 or 2 gives 1, quality 3 or 4 gives 0, and quality 5 gives 2.
int LowHalf(int32_t quality) { return quality <= 2 ? 1 : quality <= 4 ? 0 : 2; }

// The directions each mode accepts. Mode 3 has no direction 2.
std::vector<int32_t> Directions(int32_t mode) {
    return mode == 3 ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{2, 1, 3};
}

// The print-mode command of one combination: the second part of the
// composite record of key 0x1019.
std::vector<uint8_t> PrintModeCommand(const Query& q) {
    // Adds paper 9 and the other parameters 0x1019 needs, so the whole record can be built.
    Query full = q;
    full.Count(31).Int(28, 9).Int(7, 4).Int(20, 1);
    const Answer a = Drv(0x1019, full);
    // The full record must be exactly 57 bytes: 12 + 25 + 13 + 6 + 1, as CompositeCommands spells
    // out. Anything else gives an empty command.
    if (a.rc != DBR_OK || a.bytes.size() != 57) return {};
    // Bytes 12 to 36 are the 25-byte print-mode command.
    return std::vector<uint8_t>(a.bytes.begin() + 12, a.bytes.begin() + 37);
}

// Walks every mode, sub-mode, media and quality, with directions 0 to 4. Directions a mode does
// not accept must answer DBR_NOT_FOUND on 0x1008.
TEST_F(ShippedDrv, PrintModeTreeEveryBranch) {
    // Every 0x1015 answer must be one of these seven word lists.
    const std::set<std::vector<int32_t>> statusSets = {{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0},
                                                       {3, 3, 0, 0}, {4, 4, 0, 0}, {5, 5, 0, 0},
                                                       {0, 2, 0, 0}};
    // The last three bytes of every command must be one of these.
    const std::set<std::vector<uint8_t>> dotControls = {Hex("01 00 01"), Hex("02 80 09"),
                                                        Hex("02 80 0A"), Hex("02 80 02")};
    int combinations = 0;
    for (int32_t mode = 1; mode <= 3; mode++) {
        for (int32_t sub : SubModes(mode)) {
            for (int32_t m : MediaOf(mode)) {
                const Answer levels = Drv(0x1016, PrintMode(mode, sub, m, 1, 1));
                ASSERT_EQ(DBR_OK, levels.rc);
                const std::vector<Record> perQuality = Records(levels);
                for (int32_t quality = 1; quality <= Qualities(mode, m); quality++) {
                    SCOPED_TRACE(testing::Message()
                                 << mode << " " << sub << " " << m << " " << quality);
                    // at() throws if 0x1016 returned fewer records than Qualities expects, so the
                    // test fails rather than reading out of range.
                    const Record& r = perQuality.at(static_cast<size_t>(quality - 1));
                    EXPECT_TRUE(r.info1 >= 0 && r.info1 <= 3) << r.info1;
                    EXPECT_TRUE(r.info2 == -4 || r.info2 == -3 || r.info2 == -1) << r.info2;
                    for (int32_t dir = 0; dir <= 4; dir++) {
                        const Query q = PrintMode(mode, sub, m, quality, dir);
                        const std::vector<int32_t> d = Directions(mode);
                        if (std::find(d.begin(), d.end(), dir) == d.end()) {
                            EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1008, q).rc) << dir;
                            continue;
                        }
                        combinations++;
                        EXPECT_EQ(1u, statusSets.count(Drv(0x1015, q).Words()));
                        EXPECT_EQ(shipped::Words({33, 161}), Drv(0x1038, q).Words());
                        const std::vector<int32_t> res = Drv(0x1008, q).Words();
                        EXPECT_TRUE(res == shipped::Words({360, 360}) ||
                                    res == shipped::Words({180, 180}));

                        const std::vector<uint8_t> c = PrintModeCommand(q);
                        ASSERT_EQ(25u, c.size());
                        EXPECT_EQ(Hex("1B 28 63 03 00"),
                                  std::vector<uint8_t>(c.begin(), c.begin() + 5));
                        const bool fine = (mode == 1 && sub == 1) || (mode == 2 && sub == 2);
                        // Byte 5 is 0x11 for mode 1 sub-mode 1 and mode 2 sub-mode 2, and 0x10 for
                        // every other combination.
                        EXPECT_EQ(fine ? 0x11 : 0x10, c[5]);
                        EXPECT_EQ(HighHalf(m), c[6] >> 4);
                        EXPECT_EQ(LowHalf(quality), c[6] & 0x0F);
                        EXPECT_EQ(0, c[7]);
                        EXPECT_EQ(Hex("1B 28 64 04 00"),
                                  std::vector<uint8_t>(c.begin() + 8, c.begin() + 13));
                        // Bytes 13–14 and 15–16 are two resolutions, high byte first. 0x1008
                        // answers the first one twice, so 720 appears only in the command. For
                        // example, 01 68 02 D0 reads as 360 and 720.
                        const int32_t v = c[13] << 8 | c[14], h = c[15] << 8 | c[16];
                        EXPECT_TRUE((v == 360 && (h == 360 || h == 720)) || (v == 180 && h == 180));
                        EXPECT_EQ(shipped::Words({v, v}), res);
                        EXPECT_EQ(Hex("1B 28 74 03 00"),
                                  std::vector<uint8_t>(c.begin() + 17, c.begin() + 22));
                        EXPECT_EQ(1u,
                                  dotControls.count(std::vector<uint8_t>(c.begin() + 22, c.end())));
                    }
                }
                EXPECT_EQ(DBR_NOT_FOUND,
                          Drv(0x1008, PrintMode(mode, sub, m, Qualities(mode, m) + 1, 1)).rc);
            }
        }
    }
    // Modes 1 and 2: 31 media and quality pairs, three directions, under three
    // sub-mode branches; mode 3: 10 pairs, two directions, two sub-modes.
    EXPECT_EQ(31 * 3 * 3 + 10 * 2 * 2, combinations);
    // Each of the three cases fails one stage: sub-mode 0 in mode 2, media 278, and mode 4.
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1008, PrintMode(2, 0, 1, 1, 1)).rc);
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1008, PrintMode(1, 0, 278, 1, 1)).rc);
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1008, PrintMode(4, 0, 1, 1, 1)).rc);
    // Count(6) leaves out parameters that the tree reads, so 0x1008 reports DBR_NO_PARAM instead
    // of a lookup result.
    EXPECT_EQ(DBR_NO_PARAM, Drv(0x1008, Query().Count(6).Int(4, 1)).rc);
}

// Pins the exact bytes for mode 1, sub-mode 0, media 1, under three directions and under quality
// 5.
TEST_F(ShippedDrv, PrintModeTellingRows) {
    EXPECT_EQ(shipped::Words({0, 1, 0, 0}), Drv(0x1015, PrintMode(1, 0, 1, 1, 2)).Words());
    EXPECT_EQ(shipped::Words({33, 161}), Drv(0x1038, PrintMode(1, 0, 1, 1, 2)).Words());
    EXPECT_EQ(shipped::Words({360, 360}), Drv(0x1008, PrintMode(1, 0, 1, 1, 2)).Words());
    EXPECT_EQ(Hex("1B 28 63 03 00 10 01 00 1B 28 64 04 00 01 68 02 D0 1B 28 74 03 00 01 00 01"),
              PrintModeCommand(PrintMode(1, 0, 1, 1, 2)));
    // Directions 1 and 3 share one command. Direction 2 differs in the second resolution (720) and
    // in the final three bytes.
    for (int32_t dir : {1, 3}) {
        EXPECT_EQ(shipped::Words({360, 360}), Drv(0x1008, PrintMode(1, 0, 1, 1, dir)).Words());
        EXPECT_EQ(Hex("1B 28 63 03 00 10 01 00 1B 28 64 04 00 01 68 01 68 1B 28 74 03 00 02 80 09"),
                  PrintModeCommand(PrintMode(1, 0, 1, 1, dir)));
    }
    // Quality 5 drops both resolutions to 180, and byte 6 becomes 02 because its low nibble is
    // LowHalf(5) = 2.
    EXPECT_EQ(shipped::Words({5, 5, 0, 0}), Drv(0x1015, PrintMode(1, 0, 1, 5, 2)).Words());
    for (int32_t dir : {1, 2, 3}) {
        EXPECT_EQ(shipped::Words({180, 180}), Drv(0x1008, PrintMode(1, 0, 1, 5, dir)).Words());
        EXPECT_EQ(Hex("1B 28 63 03 00 10 02 00 1B 28 64 04 00 00 B4 00 B4 1B 28 74 03 00 01 00 01"),
                  PrintModeCommand(PrintMode(1, 0, 1, 5, dir)));
    }
}

// ---------------------------------------------------------------------------
// Other selected keys

TEST_F(ShippedDrv, FeatureFlags) {
    // Count(20) covers indexes 0 to 19, enough for parameters 4, 9, 18 and 19.
    auto flags = [](int32_t mode, int32_t sub, int32_t p19, int32_t p18) {
        return Drv(0x1009, Query().Count(20).Int(4, mode).Int(9, sub).Int(19, p19).Int(18, p18))
            .Words();
    };
    const std::vector<int32_t> plain = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(plain, flags(2, 0, 0, 0));
    for (int32_t mode : {1, 3}) {
        EXPECT_EQ(plain, flags(mode, 1, 0, 0));
        EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 1, 1, 1, 0, 0, 0}), flags(mode, 0, 1, 3));
        EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 0, 0}), flags(mode, 0, 0, 3));
        EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1}), flags(mode, 0, 0, 7));
        // A parameter 19 of 2, or sub-mode 2, yields no words at all.
        EXPECT_EQ(std::vector<int32_t>{}, flags(mode, 0, 2, 0));
        EXPECT_EQ(std::vector<int32_t>{}, flags(mode, 2, 0, 0));
    }
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1009, Query().Count(20).Int(4, 4)).rc);

    auto sharing = [](int32_t mode, int32_t sub, int32_t p19) {
        return Drv(0x1041, Query().Count(20).Int(4, mode).Int(9, sub).Int(19, p19));
    };
    EXPECT_EQ(shipped::Words({16, 3, 17, 1, 18, 1}), sharing(1, 0, 1).Words());
    EXPECT_EQ(shipped::Words({16, 3, 17, 1, 18, 1}), sharing(3, 0, 1).Words());
    // Parameter 19 of 0, sub-mode 1 and mode 2 each leave 0x1041 with no answer.
    for (auto c : {std::vector<int32_t>{1, 0, 0}, {1, 1, 1}, {2, 0, 1}, {2, 2, 1}, {3, 0, 0}})
        EXPECT_EQ(DBR_NOT_FOUND, sharing(c[0], c[1], c[2]).rc);
}

TEST_F(ShippedDrv, PairedMedia) {
    // Count(29) covers parameters 0, 5 and 28. Direction 1 asks by media (parameter 5) and
    // direction 0 by paper (parameter 28).
    auto ask = [](uint16_t key, int32_t dir, int32_t media, int32_t paper) {
        return Drv(key, Query().Count(29).Int(0, dir).Int(5, media).Int(28, paper));
    };
    EXPECT_EQ(shipped::Words({1, 275}), ask(0x1021, 1, 279, 0).Words());
    EXPECT_EQ(shipped::Words({1, 279}), ask(0x1021, 0, 0, 275).Words());
    EXPECT_EQ(DBR_NOT_FOUND, ask(0x1021, 1, 263, 275).rc);
    // Paper 9 has no paired media, so the reverse lookup finds nothing.
    EXPECT_EQ(DBR_NOT_FOUND, ask(0x1021, 0, 279, 9).rc);
    EXPECT_EQ(shipped::Words({260, 261}), ask(0x1022, 1, 263, 0).Words());
    EXPECT_EQ(shipped::Words({275}), ask(0x1022, 1, 279, 0).Words());
    EXPECT_EQ(shipped::Words({263}), ask(0x1022, 0, 0, 260).Words());
    EXPECT_EQ(shipped::Words({263}), ask(0x1022, 0, 0, 261).Words());
    EXPECT_EQ(shipped::Words({279}), ask(0x1022, 0, 0, 275).Words());
    EXPECT_EQ(DBR_NOT_FOUND, ask(0x1022, 1, 1, 260).rc);
    // Direction 2 is neither lookup, even for a pair that exists.
    EXPECT_EQ(DBR_NOT_FOUND, ask(0x1022, 2, 263, 260).rc);
}

TEST_F(ShippedDrv, MediaKeys) {
    // The last byte of 0x1019's record for each media.
    const std::map<int32_t, int> mediaByte = {{1, 0x00},   {271, 0xB0}, {277, 0x60}, {261, 0x70},
                                              {259, 0x50}, {273, 0x30}, {258, 0x30}, {2, 0x20},
                                              {263, 0x80}, {383, 0x90}};
    for (int32_t m : kMedia) {
        SCOPED_TRACE(m);
        for (int32_t ink : {4, 7}) {
            const Query q = Query().Count(21).Int(5, m).Int(7, ink).Int(20, 1);
            // Media 259, 263 and 383 give 21013 on 0x1026, and the rest give 21012.
            const bool low = m == 259 || m == 263 || m == 383;
            EXPECT_EQ(shipped::Words({low ? 21013 : 21012}), Drv(0x1026, q).Words());
            // Ink 4, or media 261, 263 or 383, gives 21021 on 0x1027; otherwise the answer is
            // 21022.
            const bool keeps = m == 261 || m == 263 || m == 383;
            EXPECT_EQ(shipped::Words({ink == 4 || keeps ? 21021 : 21022}), Drv(0x1027, q).Words());
            EXPECT_EQ(shipped::Words({21001, 21002}), Drv(0x102D, q).Words());
            EXPECT_EQ(shipped::Words({m == 258 || m == 273 ? 1 : 0}), Drv(0x1028, q).Words());
            EXPECT_EQ(shipped::Words({0}), Drv(0x102A, q).Words());
            // The media byte ends the composite record of key 0x1019.
            Query full = PaperQuery(9);
            full.Int(5, m).Int(7, ink);
            const Answer c = Drv(0x1019, full);
            ASSERT_EQ(DBR_OK, c.rc);
            EXPECT_EQ(mediaByte.at(m), c.bytes.back());
            // The byte before the media byte depends only on parameter 7: 4 gives 0x11, and 7
            // gives 0x14.
            EXPECT_EQ(ink == 4 ? 0x11 : 0x14, c.bytes[c.bytes.size() - 2]);
        }
        // Parameter 7 of 5 is outside the choices of 4 and 7, so 0x1026 finds nothing.
        EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1026, Query().Count(8).Int(5, m).Int(7, 5)).rc);
    }
    // Media 278, which no list offers, still answers 0x102A and 0x1028 but not 0x102D or 0x1026.
    EXPECT_EQ(shipped::Words({1}), Drv(0x102A, Query().Count(6).Int(5, 278)).Words());
    EXPECT_EQ(shipped::Words({0}), Drv(0x1028, Query().Count(6).Int(5, 278)).Words());
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x102D, Query().Count(6).Int(5, 278)).rc);
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1026, Query().Count(8).Int(5, 278).Int(7, 4)).rc);
}

TEST_F(ShippedDrv, InkKeys) {
    // Parameter 7 of 4 gives one pair, and any other value tried (7 or 0) gives the other pair.
    EXPECT_EQ(shipped::Words({21045, 21046}), Drv(0x102E, Query().Count(8).Int(7, 4)).Words());
    EXPECT_EQ(shipped::Words({21041, 21042}), Drv(0x102E, Query().Count(8).Int(7, 7)).Words());
    EXPECT_EQ(shipped::Words({21041, 21042}), Drv(0x102E, Query().Count(8).Int(7, 0)).Words());
    for (int32_t ink : {4, 7}) {
        EXPECT_EQ(shipped::Words({21051, 21052}),
                  Drv(0x102F, Query().Count(21).Int(7, ink).Int(20, 1)).Words());
        EXPECT_EQ(shipped::Words({21053, 21054}),
                  Drv(0x102F, Query().Count(21).Int(7, ink).Int(20, 2)).Words());
        // Parameter 20 of 3 matches neither branch. Count(20) drops parameter 20 itself, so the
        // key reports DBR_NO_PARAM instead.
        EXPECT_EQ(DBR_NOT_FOUND, Drv(0x102F, Query().Count(21).Int(7, ink).Int(20, 3)).rc);
        EXPECT_EQ(DBR_NO_PARAM, Drv(0x102F, Query().Count(20).Int(7, ink)).rc);
    }
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x102F, Query().Count(21).Int(7, 5).Int(20, 1)).rc);
}

// Parameters 25 and 26 give the paper and parameter 5 the media. Media 278 sets the third word to
// 0 and keeps the full 29700. Count(26) drops parameter 26.
TEST_F(ShippedDrv, PaperAreaIsComputed) {
    Query q;
    q.Count(27).Int(25, 21000).Int(26, 29700).Int(5, 278);
    EXPECT_EQ(shipped::Words({340, 20320, 0, 29700}), Drv(0x1032, q).Words());
    q.Int(5, 277);
    EXPECT_EQ(shipped::Words({340, 20320, 300, 28700}), Drv(0x1032, q).Words());
    q.Count(26);
    EXPECT_EQ(DBR_NO_PARAM, Drv(0x1032, q).rc);
}

// ---------------------------------------------------------------------------
// Composite command sequences

TEST_F(ShippedDrv, CompositeCommands) {
    const Query any = PaperQuery(9);
    // These keys answer fixed bytes. 0x1018 and 0x101B do so even for an empty query.
    EXPECT_EQ(Hex("1B 5B 4B 02 00 00 0F"), Drv(0x1018, Query()).bytes);
    EXPECT_EQ(Hex("1B 40"), Drv(0x101B, Query()).bytes);
    EXPECT_EQ(Hex("1B 28 61 01 00 00 1B 28 62 01 00 00"), Drv(0x101C, any).bytes);
    EXPECT_EQ(Hex("1B 28 65 02 00 00 01 0C"), Drv(0x101D, any).bytes);
    // 0x101A answers nothing for this query.
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x101A, any).rc);

    const Answer job = Drv(0x1019, any);
    ASSERT_EQ(DBR_OK, job.rc);
    // The 57 bytes in order: a 12-byte start, the 25-byte print-mode command, the 13-byte page
    // format, 6 more bytes, and the media byte 00 for media 1.
    EXPECT_EQ(Hex("1B 28 61 01 00 01 1B 28 62 01 00 01"
                  "1B 28 63 03 00 10 01 00 1B 28 64 04 00 01 68 02 D0 1B 28 74 03 00 01 00 01"
                  "1B 28 70 08 00 02 A6 00 00 01 E0 00 00"
                  "1B 28 6C 02 00 11"
                  "00"),
              job.bytes);
    Query few = any;
    // Without parameter 28 the whole record reports DBR_NO_PARAM.
    few.Count(28);
    EXPECT_EQ(DBR_NO_PARAM, Drv(0x1019, few).rc);
    // A size with no printable area has no page format, so the whole record is not found.
    EXPECT_EQ(DBR_NOT_FOUND, Drv(0x1019, PaperQuery(66)).rc);
}

// ---------------------------------------------------------------------------
// Parameter sets

std::vector<uint8_t> PartC(int k) {
    // Part C: four 16-bit little-endian words, 13, then 7 for k below 5 or 4 otherwise, then 3,
    // then 5 × (k % 5). Two 32-bit little-endian words, 21590 and 27940, follow. For k = 6 the
    // four words are 13, 4, 3, 5.
    const int v[4] = {13, k < 5 ? 7 : 4, 3, 5 * (k % 5)};
    std::vector<uint8_t> r;
    for (int x : v) {
        r.push_back(static_cast<uint8_t>(x));
        r.push_back(static_cast<uint8_t>(x >> 8));
    }
    for (uint32_t x : {21590u, 27940u})
        for (int s = 0; s < 32; s += 8) r.push_back(static_cast<uint8_t>(x >> s));
    // 8 + 8 = 16 bytes written, then padded with 20 zero bytes to 36.
    r.resize(36, 0);
    return r;
}

// Part A of a parameter set mirrors the print mode of its combination:
// 42; the media group (+16 for 263 and 258), times 128 in mode 3; 5 + the
// sub-mode; 256; the last and middle dot-control bytes of the print-mode
// command; 1; 1 for direction 1; quality - 1; the resolution (0x1008) around
// the two resolution numbers of the command; 5; then 20 zero bytes.
std::vector<uint8_t> ExpectedPartA(int32_t mode, int32_t sub, int32_t media, int32_t quality,
                                   int32_t dir) {
    // Built from the tool's own print-mode command and 0x1008 answer, so it checks that the
    // parameter set agrees with the tree rather than pinning bytes. A missing command or
    // resolution gives an empty vector, which cannot match.
    const Query q = PrintMode(mode, sub, media, quality, dir);
    const std::vector<uint8_t> c = PrintModeCommand(q);
    const std::vector<int32_t> res = Drv(0x1008, q).Words();
    if (c.size() != 25 || res.size() != 2) return {};
    // For example, media 263 gives 0 + 16 = 16. Media 383 in mode 3 gives 1 << 7 = 128, the 80 00
    // seen in the telling records.
    const int32_t group = HighHalf(media) + (media == 263 || media == 258 ? 16 : 0);
    const int32_t v[14] = {42,
                           group << (mode == 3 ? 7 : 0),
                           5 + sub,
                           256,
                           c[24],
                           c[23],
                           1,
                           dir == 1,
                           quality - 1,
                           res[0],
                           c[13] << 8 | c[14],
                           c[15] << 8 | c[16],
                           res[1],
                           5};
    // Fourteen 16-bit little-endian words make 28 bytes, padded with zeros to 48.
    std::vector<uint8_t> r;
    for (int32_t x : v) {
        r.push_back(static_cast<uint8_t>(x));
        r.push_back(static_cast<uint8_t>(x >> 8));
    }
    r.resize(48, 0);
    return r;
}

// Calls the access function directly with a 200-byte buffer filled with 0xEE. Bytes past what the
// answer writes then stay visible, and need becomes the answer's size.
Answer ParameterSet(const Query& q) {
    Answer a;
    const DataBaseQuery record = q.Record();
    a.bytes.assign(200, 0xEE);
    DWORD need = 0;
    a.rc = shipped::Access(FAMILY_DRV, 0x101E, &record, 200, a.bytes.data(), &need);
    a.size = need;
    return a;
}

// Every combination of the selector rule has a parameter set whose parts
// follow the rule, every part A record differs from every other, and the
// combinations that the print-mode tree has beyond the rule (direction 3)
// have none.
TEST_F(ShippedDrv, ParameterSets) {
    std::set<std::vector<uint8_t>> partA;
    int rows = 0;
    // Bytes 124 to 171 must be zero, and the last 28 bytes (172 to 199) must still be 0xEE.
    const std::vector<uint8_t> zeros(48, 0), untouched(28, 0xEE);
    for (int32_t mode = 1; mode <= 3; mode++) {
        for (int32_t sub : mode == 2 ? std::vector<int32_t>{2} : std::vector<int32_t>{0, 1}) {
            for (int32_t m : MediaOf(mode)) {
                for (int32_t quality = 1; quality <= Qualities(mode, m); quality++) {
                    for (int32_t dir : {2, 1, 3}) {
                        SCOPED_TRACE(testing::Message() << mode << " " << sub << " " << m << " "
                                                        << quality << " " << dir);
                        // Count(10) keeps parameters 0 to 9, which covers every parameter of the
                        // print mode.
                        const Answer a =
                            ParameterSet(PrintMode(mode, sub, m, quality, dir).Count(10));
                        // Direction 3 has no set in any mode. Mode 3 accepts only directions 1 and
                        // 3, so only its direction 1 has one.
                        if (dir == 3 || (mode == 3 && dir == 2)) {
                            EXPECT_EQ(DBR_NOT_FOUND, a.rc);
                            continue;
                        }
                        ASSERT_EQ(DBR_OK, a.rc);
                        rows++;
                        EXPECT_EQ(192u, a.size);
                        partA.insert(std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 48));
                        EXPECT_EQ(ExpectedPartA(mode, sub, m, quality, dir),
                                  std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 48));
                        EXPECT_EQ(std::vector<uint8_t>(40, 0),
                                  std::vector<uint8_t>(a.bytes.begin() + 48, a.bytes.begin() + 88));
                        // Media 261, 259 and 383 use part C records 5 to 9 (quality + 4) and the
                        // rest use 0 to 4 (quality − 1). So media 261 at quality 1 uses PartC(5).
                        const bool late = m == 261 || m == 259 || m == 383;
                        EXPECT_EQ(
                            PartC(late ? quality + 4 : quality - 1),
                            std::vector<uint8_t>(a.bytes.begin() + 88, a.bytes.begin() + 124));
                        EXPECT_EQ(zeros, std::vector<uint8_t>(a.bytes.begin() + 124,
                                                              a.bytes.begin() + 172));
                        EXPECT_EQ(untouched,
                                  std::vector<uint8_t>(a.bytes.begin() + 172, a.bytes.end()));
                    }
                }
            }
        }
    }
    // Modes 1 and 2: 31 media-quality pairs × 2 directions × 3 sub-mode branches = 186. Mode 3: 10
    // pairs × 1 direction × 2 sub-modes = 20. That makes 206.
    EXPECT_EQ(206, rows);
    // As many distinct part A records as rows, so no two combinations share one.
    EXPECT_EQ(206u, partA.size());
}

TEST_F(ShippedDrv, ParameterSetTellingRecords) {
    const struct {
        int32_t p4, p9, p5, p8, p6;
        const char* partA;
        int partC;
    } cases[] = {
        {1, 0, 1, 1, 2,
         "2A 00 00 00 05 00 00 01 01 00 00 00 01 00 00 00 00 00 68 01 68 01 D0 02 68 01 05 00", 0},
        {1, 0, 1, 1, 1,
         "2A 00 00 00 05 00 00 01 09 00 80 00 01 00 01 00 00 00 68 01 68 01 68 01 68 01 05 00", 0},
        {1, 0, 261, 1, 2,
         "2A 00 06 00 05 00 00 01 01 00 00 00 01 00 00 00 00 00 68 01 68 01 D0 02 68 01 05 00", 5},
        {3, 1, 383, 2, 1,
         "2A 00 80 00 06 00 00 01 02 00 80 00 01 00 01 00 01 00 68 01 68 01 68 01 68 01 05 00", 6},
    };
    for (const auto& c : cases) {
        const Answer a = ParameterSet(PrintMode(c.p4, c.p9, c.p5, c.p8, c.p6).Count(10));
        ASSERT_EQ(DBR_OK, a.rc);
        std::vector<uint8_t> expected = Hex(c.partA);
        expected.resize(48, 0);
        EXPECT_EQ(expected, std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 48)) << c.p5;
        EXPECT_EQ(PartC(c.partC),
                  std::vector<uint8_t>(a.bytes.begin() + 88, a.bytes.begin() + 124));
    }
    const std::vector<uint8_t> first = PartC(0);
    // 0D 00 is 13 and 07 00 is 7; 56 54 00 00 is 21590 and 24 6D 00 00 is 27940, each
    // little-endian.
    EXPECT_EQ(Hex("0D 00 07 00 03 00 00 00 56 54 00 00 24 6D 00 00"),
              std::vector<uint8_t>(first.begin(), first.begin() + 16));
    EXPECT_EQ(DBR_NOT_FOUND, ParameterSet(PrintMode(1, 0, 1, 1, 3).Count(10)).rc);
    // 2 + 65536 is not found, so all 32 bits of the direction are compared, not just the low 16.
    EXPECT_EQ(DBR_NOT_FOUND, ParameterSet(PrintMode(1, 0, 1, 1, 2 + 65536).Count(10)).rc);
}

} // namespace
} // namespace zel
