// The shipped database, Root, LM, Mnt, PA and SM families: asked through the
// exported functions as the driver package's components ask.
#include <algorithm>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/platform_double.h"
#include "tests/support/shipped_query.h"

namespace zel {
namespace {

using shipped::Answer;
using shipped::Ask;
using shipped::Query;

using ShippedGeneral = DoubleCase;

// Asks the shipped database through shipped::Ask and shipped::Access, the way the driver package's
// components ask, and checks each answer's return code, words, text and byte size against tables
// kept here. A ConstantCase row gives a family and key and either the expected 32-bit words or,
// when text is set, the expected text. kDirectory lists every key the directory holds, and
// ValueNames rebuilds the 62 printer-data value names. Queries come from the Query helper: Int and
// Str fill integer and string slots by index, and Count is used where a test needs that many
// integer parameters present. A missing parameter answers DBR_NO_PARAM or DBR_NO_STRING_PARAM, an
// unmatched selector DBR_NOT_FOUND, and an absent key DBR_NO_KEY.
struct ConstantCase {
    Family family;
    uint16_t key;
    std::vector<int32_t> words; // numbers, when text is null
    const char* text;
};

// A row with text expects a UTF-16 answer; a row with null text expects exactly the listed words
// in order, so 0x2003 must answer four words and 16 bytes.
const ConstantCase kConstants[] = {
    {FAMILY_ROOT, 0x0002, {}, "1.32"},
    {FAMILY_ROOT, 0x0003, {}, "QXMDB32.DLL"},
    {FAMILY_ROOT, 0x0004, {1}, nullptr},
    {FAMILY_ROOT, 0x0005, {100}, nullptr},
    {FAMILY_ROOT, 0x0006, {101}, nullptr},
    {FAMILY_ROOT, 0x0007, {100}, nullptr},
    {FAMILY_ROOT, 0x0009, {0}, nullptr},
    {FAMILY_ROOT, 0x000C, {1}, nullptr},
    {FAMILY_ROOT, 0x000D, {0}, nullptr},
    {FAMILY_ROOT, 0x000E, {5}, nullptr},
    {FAMILY_ROOT, 0x000F, {0}, nullptr},
    {FAMILY_ROOT, 0x0010, {}, "QXMHLP1.HLP"},
    {FAMILY_ROOT, 0x0011, {17603}, nullptr},
    {FAMILY_ROOT, 0x0013, {}, "QXMUI32.DLL"},
    {FAMILY_ROOT, 0x0014, {}, "QXMLM32.DLL"},
    {FAMILY_ROOT, 0x0018, {}, "QXMMN32.DLL"},
    {FAMILY_ROOT, 0x0019, {}, "QXM Bidirectional Port Driver"},
    {FAMILY_ROOT, 0x001D, {}, "QXMCFG1.INI"},
    {FAMILY_ROOT, 0x0021, {1}, nullptr},
    {FAMILY_ROOT, 0x0022, {0}, nullptr},
    {FAMILY_LM, 0x2002, {0}, nullptr},
    {FAMILY_LM, 0x2003, {5019, 5457, 25010, 2}, nullptr},
    {FAMILY_LM, 0x2004, {133}, nullptr},
    {FAMILY_LM, 0x2007, {255, 16711680, 65535, -1, -1}, nullptr},
    {FAMILY_LM, 0x200A, {1}, nullptr},
    {FAMILY_LM, 0x200B, {5011}, nullptr},
    {FAMILY_LM, 0x2010, {0, 4, 1}, nullptr},
    {FAMILY_LM, 0x2011, {0}, nullptr},
    {FAMILY_LM, 0x2014, {0}, nullptr},
    {FAMILY_LM, 0x2016, {0}, nullptr},
    {FAMILY_LM, 0x2017, {0}, nullptr},
    {FAMILY_LM, 0x2018, {101}, nullptr},
    {FAMILY_LM, 0x2019, {200}, nullptr},
    {FAMILY_LM, 0x201A, {}, "QXMST32.DLL"},
    {FAMILY_LM, 0x201B, {100}, nullptr},
    {FAMILY_LM, 0x201C, {1}, nullptr},
    {FAMILY_LM, 0x201D, {0}, nullptr},
    {FAMILY_LM, 0x201E, {5026, 5458, 0, 0}, nullptr},
    {FAMILY_LM, 0x2021, {1}, nullptr},
    {FAMILY_LM, 0x2022, {8}, nullptr},
    {FAMILY_LM, 0x2026, {1}, nullptr},
    {FAMILY_LM, 0x202B, {}, "QXMSM32.DLL"},
    {FAMILY_LM, 0x202C, {1}, nullptr},
    {FAMILY_LM, 0x202E, {0}, nullptr},
    {FAMILY_MNT,
     0x3001,
     {0,    16801, 2201, 2202,  2201, 16821, 501,  1,     1,    100,   2,    16805,
      2213, 2214,  2213, 16825, 505,  1,     1,    500,   3,    16806, 2216, 2217,
      2216, 16826, 506,  1,     1,    600,   4,    16807, 2219, 2220,  2219, 16827,
      507,  1,     1,    700,   6,    16809, 2225, 2226,  2227, 16829, 509,  1,
      2,    900,   7,    16810, 2228, 2229,  2230, 16830, 510,  1,     2,    1000},
     nullptr},
    {FAMILY_MNT, 0x3002, {10}, nullptr},
    {FAMILY_MNT,
     0x3003,
     {1, 100,   0,     2,   100,   0,    13, 3,     6,    3,   16901, 2,    999, 0,   0,
      1, 500,   0,     3,   16921, 18,   5,  0,     9999, 2,   500,   0,    13,  3,   6,
      3, 16901, 2,     999, 0,     0,    1,  600,   0,    3,   16922, 18,   5,   0,   9999,
      2, 600,   0,     13,  3,     6,    3,  16901, 2,    999, 0,     0,    1,   700, 0,
      4, 1,     0,     5,   701,   0,    3,  16931, 18,   5,   702,   9999, 1,   701, 0,
      3, 16932, 274,   5,   0,     9999, 1,  702,   0,    2,   700,   0,    13,  3,   6,
      7, 16871, 16935, 999, 0,     0,    1,  900,   0,    3,   16941, 18,   5,   0,   9999,
      2, 900,   0,     999, 0,     0,    1,  1000,  0,    8,   0,     0,    999, 0,   0,
      1, 9999,  0,     999, 0,     0,    0,  0,     0},
     nullptr},
    {FAMILY_MNT, 0x3004, {3}, nullptr},
    {FAMILY_MNT, 0x3005, {21101}, nullptr},
    {FAMILY_MNT, 0x3006, {0}, nullptr},
    {FAMILY_MNT, 0x3007, {0, 1, 10, 30, 60}, nullptr},
    {FAMILY_MNT, 0x3008, {0}, nullptr},
    {FAMILY_PA, 0x4001, {1, 17002, 2041, 2, 17003, 2042, 3, 17004, 2043, 4, 17005, 2044}, nullptr},
    {FAMILY_PA, 0x4008, {10102}, nullptr},
    {FAMILY_SM, 0x600D, {0}, nullptr},
    {FAMILY_SM, 0x6011, {7082}, nullptr},
};

// Constant keys answer the same whatever the query holds, with no parameters
// at all; numbers come as 32-bit words, texts as UTF-16 with their NUL.
TEST_F(ShippedGeneral, ConstantKeys) {
    Query rich;
    // The rich query fills integer slots 0 and 4, string slots 0 and 1 and a count of 40, so a
    // constant key that read any parameter would answer differently from the empty query.
    rich.Count(40).Int(0, 9).Int(4, 1).Str(0, "SSR").Str(1, "BK");
    for (const ConstantCase& c : kConstants) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.key);
        // Each key is asked twice, empty and rich, and both answers must match the same row.
        for (const Query& q : {Query(), rich}) {
            const Answer a = Ask(c.family, c.key, q);
            ASSERT_EQ(DBR_OK, a.rc);
            if (c.text) {
                EXPECT_EQ(c.text, a.Text());
                // The size counts UTF-16 units including the NUL: "1.32" has 4 characters, so 2 *
                // 5 = 10 bytes.
                EXPECT_EQ(2 * (std::strlen(c.text) + 1), a.size);
            } else {
                EXPECT_EQ(c.words, a.Words());
                // Four bytes per word, so the 60-word menu of 0x3001 must be 240 bytes.
                EXPECT_EQ(4 * c.words.size(), a.size);
            }
        }
    }
}

// The file names of the package are eleven characters, 8.3 style.
TEST_F(ShippedGeneral, FileNamesAreElevenCharacters) {
    for (const ConstantCase& c : kConstants) {
        // Key 0x0002 holds the version "1.32" and 0x0019 the long port driver name; neither is a
        // file name, so only the other texts are checked.
        if (!c.text || c.key == 0x0002 || c.key == 0x0019) continue;
        const std::string name = c.text;
        EXPECT_EQ(11u, name.size()) << name;
        // Eleven characters with the dot at index 7: a seven-character base, the dot and a
        // three-character extension, as in QXMDB32.DLL.
        EXPECT_EQ('.', name[7]) << name;
    }
}

// 122 keys in ascending order, grouped by family through their high nibble.
const uint16_t kDirectory[] = {
    0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000C, 0x000D, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0018, 0x0019, 0x001D, 0x0021, 0x0022, 0x1001, 0x1002,
    0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008, 0x1009, 0x100A, 0x100B, 0x100C, 0x100E, 0x1010,
    0x1011, 0x1012, 0x1014, 0x1015, 0x1016, 0x1017, 0x101F, 0x1020, 0x1021, 0x1022, 0x1023, 0x1024,
    0x1025, 0x1026, 0x1027, 0x1028, 0x102A, 0x102B, 0x102C, 0x102D, 0x102E, 0x102F, 0x1032, 0x1033,
    0x1035, 0x1037, 0x1038, 0x1039, 0x103A, 0x103B, 0x103D, 0x103E, 0x103F, 0x1041, 0x1043, 0x1047,
    0x1048, 0x2001, 0x2002, 0x2003, 0x2004, 0x2007, 0x2009, 0x200A, 0x200B, 0x200F, 0x2010, 0x2011,
    0x2012, 0x2013, 0x2014, 0x2016, 0x2017, 0x2018, 0x2019, 0x201A, 0x201B, 0x201C, 0x201D, 0x201E,
    0x2021, 0x2022, 0x2026, 0x202B, 0x202C, 0x202D, 0x202E, 0x3001, 0x3002, 0x3003, 0x3004, 0x3005,
    0x3006, 0x3007, 0x3008, 0x300B, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x4007, 0x4008,
    0x600D, 0x6011};

// Every key of every family's range: DBR_NO_KEY exactly for the keys that the
// directory does not hold (the Drv special keys never reach the directory).
TEST_F(ShippedGeneral, DirectoryHoldsExactlyTheShippedKeys) {
    const std::set<uint16_t> keys(std::begin(kDirectory), std::end(kDirectory));
    // A repeated key in the table would leave the set smaller than 122.
    EXPECT_EQ(122u, keys.size());
    // A zeroed query: only whether the key exists matters here, not what it answers.
    const DataBaseQuery q = {};
    // Families are indexed 0 to 5 into kFamilyRanges, and each range includes its last key. k is
    // 32 bits wide so that k++ past a last key of 0xFFFF still ends the loop.
    for (int f = 0; f < 6; f++) {
        for (uint32_t k = kFamilyRanges[f].first; k <= kFamilyRanges[f].last; k++) {
            // 0x1015 lies inside the skipped span but is still checked, since kDirectory lists it.
            if (f == FAMILY_DRV && k >= 0x100C && k <= 0x101E && k != 0x1015) continue;
            DWORD need = 0;
            // Capacity 0 and a null buffer: only the return code is compared, and need is never
            // read.
            const int32_t rc = shipped::Access(static_cast<Family>(f), k, &q, 0, nullptr, &need);
            if (keys.count(static_cast<uint16_t>(k)))
                EXPECT_NE(DBR_NO_KEY, rc) << std::hex << k;
            else
                EXPECT_EQ(DBR_NO_KEY, rc) << std::hex << k;
        }
    }
}

// The 22 status codes, in the order of value numbers 201 to 222 of key 0x0008; the same order
// opens the label pool checked in the image test.
const char* const kStatusCodes[22] = {"SSR", "SFA", "RDC", "RST", "TLN", "FEP", "BST", "ECH",
                                      "PID", "TRB", "CHD", "CIL", "SPS", "OPT", "LVR", "MID",
                                      "HCU", "DJS", "DBS", "DWS", "DOC", "DSC"};

// One expected answer of key 0x0008: the integer parameter 0 and the text it should return.
struct ValueName {
    int32_t number;
    std::string name;
};

// Builds the 62 pairs in table order, not numeric order: 1 to 10, 101 and 102, 201 to 222, 301 to
// 308, 310, 311, 313 to 320, 151, 152, 402, 403, 321 to 324, 309 and 325.
std::vector<ValueName> ValueNames() {
    std::vector<ValueName> v;
    const char* const custom[] = {"PhotoDetect",  "ECPMode",     "PausePage",  "PauseScan",
                                  "PHAAfter",     "ManualPHA",   "CleanAfter", "EconomyClean",
                                  "InkOutDetect", "PreventTrans"};
    // i starts at 0, so numbers run 1 to 10; i = 8 gives 9, "TovUI_CustomInkOutDetect".
    for (int i = 0; i < 10; i++) v.push_back({i + 1, std::string("TovUI_Custom") + custom[i]});
    v.push_back({101, "TovSLM_CHDID"});
    v.push_back({102, "TovSLM_CartridgeDetectID"});
    // SSR is number 201 and DSC is 222.
    for (int i = 0; i < 22; i++) v.push_back({201 + i, std::string("TovSLM_") + kStatusCodes[i]});
    const char* const slm[] = {"DeviceID", "Status", "UserName", "PaperSource",
                               "JobId",    "Page",   "Notify",   "ECP"};
    for (int i = 0; i < 8; i++) v.push_back({301 + i, std::string("TovSLM_") + slm[i]});
    v.push_back({310, "TovSLM_TimeLastUpdated"});
    v.push_back({311, "TovSLM_CartridgeJobInfo"});
    const char* const lm[] = {"Version",        "LMStatusType",   "LMStatusNoofParam",
                              "LMStatusParam1", "LMStatusParam2", "LMStatusParam3",
                              "LMStatusParam4", "LMStatusParam5"};
    // Numbers 313 to 320, leaving 312 without a name.
    for (int i = 0; i < 8; i++) v.push_back({313 + i, std::string("TovSLM_") + lm[i]});
    v.push_back({151, "TovUI_AutoPowerOn"});
    v.push_back({152, "TovUI_AutoPowerOff"});
    v.push_back({402, "TovUI_ManageablePrinter"});
    v.push_back({403, "TovUI_ShipmentPlace"});
    const char* const late[] = {"Bidirection", "AllowCancel", "WriteError", "DifferentPrinter"};
    for (int i = 0; i < 4; i++) v.push_back({321 + i, std::string("TovSLM_") + late[i]});
    v.push_back({309, "TovSLM_BSCCStatus"});
    v.push_back({325, "TovSLM_StatusInfo"});
    return v;
}

// Key 0x0008: the 62 printer-data value names by number; the numbers between
// and around them have none.
TEST_F(ShippedGeneral, PrinterDataValueNames) {
    const std::vector<ValueName> names = ValueNames();
    // ASSERT here, because the gap check below relies on the full set of numbers.
    ASSERT_EQ(62u, names.size());
    std::set<int32_t> numbers;
    for (const ValueName& n : names) {
        numbers.insert(n.number);
        // The value number goes in integer parameter 0.
        const Answer a = Ask(FAMILY_ROOT, 0x0008, Query().Int(0, n.number));
        ASSERT_EQ(DBR_OK, a.rc) << n.number;
        EXPECT_EQ(n.name, a.Text()) << n.number;
        EXPECT_EQ(2 * (n.name.size() + 1), a.size);
    }
    // The sweep from -1 to 410 covers numbers below the lowest name (1) and above the highest
    // (403).
    for (int32_t k = -1; k <= 410; k++) {
        if (numbers.count(k)) continue;
        EXPECT_EQ(DBR_NOT_FOUND, Ask(FAMILY_ROOT, 0x0008, Query().Int(0, k)).rc) << k;
    }
    // 312 is the only gap between 301 and 325.
    EXPECT_EQ(DBR_NOT_FOUND, Ask(FAMILY_ROOT, 0x0008, Query().Int(0, 312)).rc);
    // 0x10009 has the same low 16 bits as 9 but is not found, so the full 32-bit number is
    // compared.
    EXPECT_EQ(DBR_NOT_FOUND, Ask(FAMILY_ROOT, 0x0008, Query().Int(0, 0x10000 + 9)).rc);
    // With no integer parameter the key refuses with DBR_NO_PARAM rather than DBR_NOT_FOUND.
    EXPECT_EQ(DBR_NO_PARAM, Ask(FAMILY_ROOT, 0x0008, Query()).rc);

    const Answer ink = Ask(FAMILY_ROOT, 0x0008, Query().Int(0, 9));
    EXPECT_EQ("TovUI_CustomInkOutDetect", ink.Text());
    // 24 characters plus the NUL, times 2, gives 50 bytes.
    EXPECT_EQ(50u, ink.size);
}

// Key 0x0012: the value name of a status code, the same texts as numbers 201
// to 222 of key 0x0008; labels compare exactly.
TEST_F(ShippedGeneral, StatusCodeNames) {
    for (int i = 0; i < 22; i++) {
        // The status code is passed as string parameter 0.
        const Answer a = Ask(FAMILY_ROOT, 0x0012, Query().Str(0, kStatusCodes[i]));
        ASSERT_EQ(DBR_OK, a.rc) << kStatusCodes[i];
        EXPECT_EQ(std::string("TovSLM_") + kStatusCodes[i], a.Text());
        // "TovSLM_SSR" is 10 characters; every code has three letters, so each answer is 2 * 11 =
        // 22 bytes.
        EXPECT_EQ(22u, a.size);
        EXPECT_EQ(a.Text(), Ask(FAMILY_ROOT, 0x0008, Query().Int(0, 201 + i)).Text());
    }
    // Lower case, an extra letter, a prefix, the empty text and an unknown code all miss, so only
    // an exact match answers.
    for (const char* other : {"ssr", "SSRX", "SS", "", "XYZ"})
        EXPECT_EQ(DBR_NOT_FOUND, Ask(FAMILY_ROOT, 0x0012, Query().Str(0, other)).rc) << other;
    Query nullEntry;
    // A string slot that holds NULL counts as present but matches nothing; only a query with no
    // strings gives DBR_NO_STRING_PARAM.
    nullEntry.strings.push_back(nullptr);
    EXPECT_EQ(DBR_NOT_FOUND, Ask(FAMILY_ROOT, 0x0012, nullEntry).rc);
    EXPECT_EQ(DBR_NO_STRING_PARAM, Ask(FAMILY_ROOT, 0x0012, Query()).rc);
}

// One string switch case: the key, the string slot it reads, the text placed there (nullptr puts
// NULL in the slot) and the single word expected.
struct StringCase {
    uint16_t key;
    uint32_t param;
    const char* value; // nullptr: a NULL entry
    int32_t expected;
};

// The string switches of the LM family, the NULL entry and the empty text
// included, and what they answer without string parameters.
TEST_F(ShippedGeneral, LanguageMonitorStringSwitches) {
    // 0x2009 reads string 0 and answers 1 only for four model names, so a trailing space or lower
    // case gives 0. 0x200F reads string 1 and maps labels to codes, with unknown, empty and
    // lower-case labels all giving 21. 0x202D reads string 4 and answers 1 for five action names.
    const StringCase cases[] = {
        {0x2009, 0, "QXM-1800", 1},
        {0x2009, 0, "QXM-180J", 1},
        {0x2009, 0, "QXM-2050", 1},
        {0x2009, 0, "QXM-205J", 1},
        {0x2009, 0, "QXM-205", 0},
        {0x2009, 0, "qxm-2050", 0},
        {0x2009, 0, "", 0},
        {0x2009, 0, nullptr, 0},
        {0x2009, 0, "QXM-2050 ", 0},
        {0x200F, 1, "BK", 2},
        {0x200F, 1, "CL", 1},
        {0x200F, 1, "VC", 1},
        {0x200F, 1, "LD", 3},
        {0x200F, 1, "VL", 3},
        {0x200F, 1, "NO", 23},
        {0x200F, 1, "PB", 24},
        {0x200F, 1, "SC", 20},
        {0x200F, 1, "UK", 22},
        {0x200F, 1, "XX", 21},
        {0x200F, 1, "", 21},
        {0x200F, 1, "bk", 21},
        {0x202D, 4, "ChangeHead", 1},
        {0x202D, 4, "ChangeTank", 1},
        {0x202D, 4, "Cleaning", 1},
        {0x202D, 4, "RollerCleaning", 1},
        {0x202D, 4, "TestPrint", 1},
        {0x202D, 4, "NozzleCheck", 0},
        {0x202D, 4, "", 0},
        {0x202D, 4, "Clean", 0},
    };
    for (const StringCase& c : cases) {
        Query q;
        // Str sets up the slot at the case's index; the assignment then puts the case's own value
        // there, including nullptr, which is never passed to Str.
        q.Count(3).Str(c.param, "other");
        q.strings[c.param] = c.value;
        const Answer a = Ask(FAMILY_LM, c.key, q);
        // Null values print as "(null)", because streaming a null char pointer is undefined.
        ASSERT_EQ(DBR_OK, a.rc) << std::hex << c.key << " " << (c.value ? c.value : "(null)");
        // Words builds the expected single-word answer from the one number.
        EXPECT_EQ(shipped::Words({c.expected}), a.Words())
            << std::hex << c.key << " " << (c.value ? c.value : "(null)");
    }
    // All three switches need at least one string parameter before they can choose.
    for (uint16_t key : {0x2009, 0x200F, 0x202D})
        EXPECT_EQ(DBR_NO_STRING_PARAM, Ask(FAMILY_LM, key, Query()).rc) << std::hex << key;
}

// The mask switches look only at the masked bits of integer parameter 2.
TEST_F(ShippedGeneral, LanguageMonitorMaskSwitches) {
    // Each case changes only bits outside the pattern under test: 0x11, 0x1211 and 0x7FFFFF11 all
    // give 1 for 0x2012, and 0xD000, 0xD123 and 0x1DFFF all give 1 for 0x2013.
    const struct {
        uint16_t key;
        int32_t value;
        int32_t expected;
    } cases[] = {
        {0x2012, 0x11, 1},   {0x2012, 0x1211, 1}, {0x2012, 0x7FFFFF11, 1}, {0x2012, 0x12, 0},
        {0x2012, 0x1100, 0}, {0x2013, 0xD000, 1}, {0x2013, 0xD123, 1},     {0x2013, 0x1DFFF, 1},
        {0x2013, 0xC123, 0}, {0x2013, 0xE000, 0}, {0x2013, 0x0D00, 0},     {0x2013, -1, 0},
    };
    for (const auto& c : cases) {
        // Count(3) so that integer slot 2 exists.
        const Answer a = Ask(FAMILY_LM, c.key, Query().Count(3).Int(2, c.value));
        ASSERT_EQ(DBR_OK, a.rc);
        EXPECT_EQ(shipped::Words({c.expected}), a.Words()) << std::hex << c.key << " " << c.value;
    }
    // With only two integer parameters, slot 2 is missing and the key answers DBR_NO_PARAM.
    EXPECT_EQ(DBR_NO_PARAM, Ask(FAMILY_LM, 0x2012, Query().Count(2)).rc);
}

// Key 0x2001, every branch: which cartridge states show a list under each
// cartridge code and head type, and the shape of the lists.
TEST_F(ShippedGeneral, CartridgeStatusBranches) {
    // Cartridge states sit in bits 16 and up: K1 is 0x10000, K9 is 0x90000.
    const int32_t K1 = 0x10000, K2 = 0x20000, K9 = 0x90000, KA = 0xA0000;
    // One label's expectations: which states show a list for the newer heads and which for every
    // other head. bkOnly16 limits the newer set to head 16.
    struct Branch {
        const char* label;
        const char* s4;
        std::set<int32_t> newHeads;   // under head types 16 and 17 (16 only for "BK")
        std::set<int32_t> otherHeads; // under every other head type
        bool bkOnly16;
    };
    // The "SC" row with NULL in string 4 expects the same as with "", and the unknown "XX" and
    // empty labels share the "SC" sets.
    const Branch branches[] = {
        {"BK", "", {K1, K2, K9, KA}, {K2, K9, KA}, true},
        {"CL", "", {K2, K9, KA}, {K2, K9, KA}, false},
        {"LD", "", {K1, K9, KA}, {K9, KA}, false},
        {"SC", "", {K1, K2, K9, KA}, {K2, K9, KA}, false},
        {"SC", nullptr, {K1, K2, K9, KA}, {K2, K9, KA}, false},
        {"VC", "", {K2, KA}, {K2, KA}, false},
        {"VL", "", {K1, K9}, {K9}, false},
        {"XX", "", {K1, K2, K9, KA}, {K2, K9, KA}, false},
        {"", "", {K1, K2, K9, KA}, {K2, K9, KA}, false},
    };
    for (const Branch& b : branches) {
        // Heads 18 and 0 always take otherHeads.
        for (int32_t head : {16, 17, 18, 0}) {
            // States 0, 0x30000 and 0x10001 are in no set, so a state must match exactly; 0x10001
            // differs from K1 only in bit 0 yet shows nothing.
            for (int32_t state : {K1, K2, K9, KA, 0, 0x30000, 0x10001}) {
                Query q;
                // Head goes in integer 0, state in integer 1, label in string 1; Str(4, "") sets
                // up slot 4 so that the row's s4, possibly NULL, can be put there.
                q.Count(2).Int(0, head).Int(1, state).Str(1, b.label).Str(4, "");
                q.strings[4] = b.s4;
                // For "BK" on head 17 fresh is false, so the expected set is {K2, K9, KA} and K1
                // must answer {0}.
                const bool fresh = head == 16 || (head == 17 && !b.bkOnly16);
                const std::set<int32_t>& shown = fresh ? b.newHeads : b.otherHeads;
                const Answer a = Ask(FAMILY_LM, 0x2001, q);
                ASSERT_EQ(DBR_OK, a.rc);
                const std::vector<int32_t> w = a.Words();
                SCOPED_TRACE(testing::Message()
                             << b.label << " head " << head << " state 0x" << std::hex << state);
                if (shown.count(state)) {
                    // A shown list is five words: 1, a message number from 5000 to 5999, two
                    // further words and 10101.
                    ASSERT_EQ(5u, w.size());
                    EXPECT_EQ(1, w[0]);
                    EXPECT_EQ(10101, w[4]);
                    EXPECT_GE(w[1], 5000);
                    EXPECT_LT(w[1], 6000);
                } else {
                    // A hidden list is the single word 0.
                    EXPECT_EQ(shipped::Words({0}), w);
                }
            }
        }
    }
}

TEST_F(ShippedGeneral, CartridgeStatusTellingRows) {
    // Builds the query the branch test uses, with s4 passed directly to string slot 4.
    auto ask = [](const char* label, int32_t head, int32_t state, const char* s4) {
        Query q;
        q.Count(2).Int(0, head).Int(1, state).Str(1, label).Str(4, s4);
        return Ask(FAMILY_LM, 0x2001, q).Words();
    };
    EXPECT_EQ(shipped::Words({1, 5010, 5312, 5313, 10101}), ask("BK", 16, 0x10000, ""));
    EXPECT_EQ(shipped::Words({1, 5009, 5314, 5344, 10101}), ask("BK", 16, 0x20000, ""));
    // "SC" and "BK" under the same head and state give different rows, so the row depends on the
    // label as well as the state.
    EXPECT_EQ(shipped::Words({1, 5008, 5315, 5314, 10101}), ask("SC", 16, 0x20000, ""));
    for (int32_t state : {0x10000, 0x20000, 0x90000, 0xA0000})
        EXPECT_EQ(shipped::Words({1, 5010, 5317, 5320, 10101}), ask("PB", 17, state, ""));
    // Head 18 with "BK" falls in otherHeads, where K1 shows nothing.
    EXPECT_EQ(shipped::Words({0}), ask("BK", 18, 0x10000, ""));
    for (const char* s4 : {"Cleaning", "RollerCleaning", "TestPrint"})
        EXPECT_EQ(shipped::Words({1, 5029, 5315, 0, 10101}), ask("SC", 18, 0x55, s4));
    for (const char* s4 : {"ChangeHead", "cleaning", "X"})
        EXPECT_EQ(shipped::Words({0}), ask("SC", 16, 0x10000, s4));

    // "NO" reads no integer parameter; "SC" needs string parameter 4.
    Query none;
    none.Str(1, "NO");
    const Answer no = Ask(FAMILY_LM, 0x2001, none);
    ASSERT_EQ(DBR_OK, no.rc);
    // The "NO" label answers its row even with no integer parameters at all.
    EXPECT_EQ(shipped::Words({1, 5011, 0, 0, 10101}), no.Words());
    Query sc;
    sc.Count(2).Int(0, 16).Int(1, 0x10000).Str(1, "SC");
    // Integers are present but string 4 is not, and "SC" refuses with DBR_NO_STRING_PARAM.
    EXPECT_EQ(DBR_NO_STRING_PARAM, Ask(FAMILY_LM, 0x2001, sc).rc);
    Query bk;
    bk.Str(1, "BK");
    // "BK" needs the head and state integers, so it refuses with DBR_NO_PARAM.
    EXPECT_EQ(DBR_NO_PARAM, Ask(FAMILY_LM, 0x2001, bk).rc);
    // With integers but no strings, the missing label is what gets reported.
    EXPECT_EQ(DBR_NO_STRING_PARAM, Ask(FAMILY_LM, 0x2001, Query().Count(2)).rc);
}

// Key 0x300B: the maintenance command texts, as raw bytes with no NUL.
TEST_F(ShippedGeneral, MaintenanceCommands) {
    // Bytes are compared exactly, so any trailing NUL in the answer would fail the case.
    const struct {
        int32_t number;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {1002, {'A', 'u', 't', 'o', 'P', 'o', 'w', 'e', 'r', 'O', 'f', 'f', '='}},
        {1001, {'A', 'u', 't', 'o', 'P', 'o', 'w', 'e', 'r', 'O', 'n', '='}},
        {700, {'@', 'C', 'h', 'a', 'n', 'g', 'e', 'H', 'e', 'a', 'd', '=', '1'}},
        {100, {'@', 'C', 'l', 'e', 'a', 'n', 'i', 'n', 'g', '=', '1'}},
        {11,
         {'C', 'o', 'n', 't', 'r', 'o', 'l', 'M', 'o', 'd', 'e', '=', 'C', 'o', 'm', 'm', 'o',
          'n'}},
        {600, {'@', 'T', 'e', 's', 't', 'P', 'r', 'i', 'n', 't',
               '=', 'D', 'e', 'm', 'o', 'P', 'r', 'i', 'n', 't'}},
        {2, {0x0A, 'Q', 'X', 'L', 'E', 'N', 'D', 0x0A}},
        {1,
         {0x1B, 0x5B, 0x4B, 0x02, 0x00, 0x00, 0x1F, 'Q', 'X', 'L', 'S', 'T', 'A', 'R', 'T', 0x0A}},
        {500, {'@', 'T', 'e', 's', 't', 'P', 'r', 'i', 'n', 't', '=',
               'N', 'o', 'z', 'z', 'l', 'e', 'C', 'h', 'e', 'c', 'k'}},
        {900, {'@', 'P', 'o', 'w', 'e', 'r', 'O', 'f', 'f'}},
    };
    for (const auto& c : cases) {
        // The command number goes in integer parameter 0.
        const Answer a = Ask(FAMILY_MNT, 0x300B, Query().Int(0, c.number));
        ASSERT_EQ(DBR_OK, a.rc) << c.number;
        EXPECT_EQ(c.bytes, a.bytes) << c.number;
    }
    // 1000 is a command number in the menu but has no command text.
    for (int32_t other : {3, 0, 1000, 701, 9999})
        EXPECT_EQ(DBR_NOT_FOUND, Ask(FAMILY_MNT, 0x300B, Query().Int(0, other)).rc) << other;
    // Every command number of the maintenance menu but the last is a command.
    const std::vector<int32_t> menu = Ask(FAMILY_MNT, 0x3001).Words();
    ASSERT_EQ(60u, menu.size());
    for (size_t g = 0; g < 6; g++) {
        // The menu is six groups of ten words with the command number at index 9 of each: 100,
        // 500, 600, 700, 900 and 1000.
        const int32_t command = menu[10 * g + 9];
        // Only the last group's 1000 is expected to miss.
        EXPECT_EQ(command == 1000 ? DBR_NOT_FOUND : DBR_OK,
                  Ask(FAMILY_MNT, 0x300B, Query().Int(0, command)).rc)
            << command;
    }
}

// The paper-source tree of keys 0x4002 to 0x4007.
TEST_F(ShippedGeneral, PaperSources) {
    // Source goes in integer 0, media in integer 1 and path in integer 2.
    auto ask = [](uint16_t key, int32_t p0, int32_t p1, int32_t p2) {
        return Ask(FAMILY_PA, key, Query().Count(3).Int(0, p0).Int(1, p1).Int(2, p2));
    };
    // Source 1 gives the pairs (277, 2065) and (271, 2061): media numbers at even positions and
    // string ids after them.
    EXPECT_EQ(shipped::Words({277, 2065, 271, 2061}), ask(0x4002, 1, 277, 3).Words());
    EXPECT_EQ(
        shipped::Words({1, 2051, 261, 2057, 2, 2052, 273, 2062, 258, 2054, 259, 2055, 383, 2068}),
        ask(0x4003, 1, 277, 3).Words());
    EXPECT_EQ(shipped::Words({3, 21073, 17046}), ask(0x4004, 1, 277, 3).Words());
    EXPECT_EQ(shipped::Words({1, 21071, 17044}), ask(0x4005, 1, 277, 3).Words());
    EXPECT_EQ(shipped::Words({1, 1}), ask(0x4006, 1, 277, 3).Words());
    // A six-word settings answer, the longer of the two shapes accepted further down.
    EXPECT_EQ(shipped::Words({18, 1, 16, 3, 9, 0}), ask(0x4007, 1, 277, 3).Words());
    EXPECT_EQ(DBR_NOT_FOUND, ask(0x4005, 1, 261, 1).rc);
    // Media 261 of source 1 has no 0x4005 list for either path.
    EXPECT_EQ(DBR_NOT_FOUND, ask(0x4005, 1, 261, 2).rc);

    // Each source with the full set of media it should offer.
    const struct {
        int32_t source;
        std::vector<int32_t> media;
    } sources[] = {{1, {277, 271, 1, 261, 2, 273, 258, 259, 383}},
                   {2, {1, 271, 277, 2}},
                   {3, {1, 271, 277, 2}},
                   {4, {1, 263}}};
    for (const auto& s : sources) {
        // 0x4002 and 0x4003 together offer exactly the media that the source
        // lists, as (media, string id) pairs.
        std::vector<int32_t> offered;
        for (uint16_t key : {0x4002, 0x4003}) {
            // Media and path are given as 0, so the offer is expected to come from the source
            // alone.
            const std::vector<int32_t> w = ask(key, s.source, 0, 0).Words();
            ASSERT_EQ(0u, w.size() % 2);
            // Answers are pairs, so the size must be even and only the even positions hold media.
            for (size_t i = 0; i < w.size(); i += 2) offered.push_back(w[i]);
        }
        // Compared as sets, so the split between the two keys and the order within them do not
        // matter.
        EXPECT_EQ(std::set<int32_t>(s.media.begin(), s.media.end()),
                  std::set<int32_t>(offered.begin(), offered.end()))
            << s.source;
        for (int32_t m : s.media) {
            // Every path that 0x4004 and 0x4005 list has its settings.
            std::vector<int32_t> paths;
            for (uint16_t key : {0x4004, 0x4005}) {
                const Answer a = ask(key, s.source, m, 0);
                // 0x4005 may be absent for a media, as 261 shows; 0x4004 must always answer.
                if (key == 0x4005 && a.rc == DBR_NOT_FOUND) continue;
                ASSERT_EQ(DBR_OK, a.rc) << s.source << " " << m;
                const std::vector<int32_t> w = a.Words();
                ASSERT_EQ(0u, w.size() % 3);
                // Answers are triples whose first word is the path number.
                for (size_t i = 0; i < w.size(); i += 3) paths.push_back(w[i]);
            }
            // Every offered media must reach at least one path.
            ASSERT_FALSE(paths.empty());
            // Paths 0 to 4 are tried, and 0x4006 and 0x4007 must answer for exactly the listed
            // ones and DBR_NOT_FOUND for the rest.
            for (int32_t p = 0; p <= 4; p++) {
                const bool listed = std::find(paths.begin(), paths.end(), p) != paths.end();
                const Answer six = ask(0x4006, s.source, m, p);
                const Answer seven = ask(0x4007, s.source, m, p);
                EXPECT_EQ(listed ? DBR_OK : DBR_NOT_FOUND, six.rc)
                    << s.source << " " << m << " " << p;
                EXPECT_EQ(listed ? DBR_OK : DBR_NOT_FOUND, seven.rc);
                if (listed) {
                    EXPECT_EQ(2u, six.Words().size());
                    // 0x4007 answers two words or six, like the six-word answer for source 1,
                    // media 277 and path 3.
                    EXPECT_TRUE(seven.Words().size() == 2 || seven.Words().size() == 6);
                }
            }
        }
        // An unknown media number has no paths.
        EXPECT_EQ(DBR_NOT_FOUND, ask(0x4004, s.source, 999, 1).rc);
    }
    // Only sources 1 to 4 exist, so source 5 misses at the top of the tree.
    EXPECT_EQ(DBR_NOT_FOUND, ask(0x4002, 5, 1, 1).rc);
    // With no integers the source cannot be read, which gives DBR_NO_PARAM.
    EXPECT_EQ(DBR_NO_PARAM, Ask(FAMILY_PA, 0x4002, Query()).rc);
}

} // namespace
} // namespace zel
