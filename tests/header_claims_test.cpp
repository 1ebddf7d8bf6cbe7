// What include/zeldb/zeldb.h tells a caller, held to what the library does:
// its table of the option lists against the route rows, and its sizing
// rules, size words and default marks against the shipped database.
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/query.h"
#include "content/content.h"
#include "drv/drv.h"
#include "tests/support/read_file.h"
#include "tools/dsl/ast.h"

namespace zel {
namespace {

std::string Hex(uint16_t key) { return key ? Fmt("0x%04X", key) : "-"; }

// The header's row of a list as the route row says it must read: param,
// dwInfo1, dwInfo2, dwInfo3, default entry.
std::vector<std::string> ExpectedColumns(const OptionListRow& row) {
    const uint32_t param = row.variedParam != OPTION_LIST_NO_PARAM ? row.variedParam : row.category;
    return {param != 0 ? "i" + std::to_string(param) : "-",
            row.category != 0 ? "value" : Hex(row.itemKeys[0]), Hex(row.itemKeys[1]),
            row.itemKeys[2] != 0 ? Hex(row.itemKeys[2])
            : row.referenceKey   ? "member"
                                 : "-",
            Hex(row.defaultKey)};
}

TEST(HeaderClaims, TheOptionListTableIsTheRouteRows) {
    const std::string header = ReadFile(std::string(ZELDB_SOURCE_DIR) + "/include/zeldb/zeldb.h");
    std::istringstream in(header);
    std::set<uint16_t> listed;
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, std::regex("^\\*\\*   0x1[0-9A-F]{3}  "))) continue;
        std::istringstream words(line.substr(2));
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        const uint16_t key = static_cast<uint16_t>(std::stoul(w[0], nullptr, 16));
        const OptionListRow* row = FindOptionListRow(key);
        ASSERT_NE(nullptr, row) << line;
        ASSERT_GE(w.size(), 6u) << line;
        EXPECT_EQ(ExpectedColumns(*row), std::vector<std::string>(w.end() - 5, w.end())) << line;
        listed.insert(key);
    }
    std::set<uint16_t> routed;
    for (uint16_t key = 0x1001; key <= 0x1FFF; key++)
        if (DrvRouteOf(key) == DRV_ROUTE_OPTION_LIST) routed.insert(key);
    EXPECT_EQ(routed, listed);
    for (uint16_t key = 0x1001; key <= 0x1FFF; key++) {
        EXPECT_EQ(key >= 0x1018 && key <= 0x101D, DrvRouteOf(key) == DRV_ROUTE_COMPOSITE) << key;
        EXPECT_EQ(key == 0x101E, DrvRouteOf(key) == DRV_ROUTE_PARAMETER_SET) << key;
    }
    EXPECT_NE(std::string::npos, header.find("sequences (0x1018 to 0x101D)"));
}

struct Call {
    int32_t rc;
    DWORD size;
};

// A Drv call with count integer parameters (i28 = paper, the print-mode
// settings as the header's second example sets them) and a buffer of room
// bytes filled with 0xEE, or none.
Call Ask(uint16_t key, uint32_t count, DWORD room, std::vector<uint8_t>* out = nullptr,
         int32_t paper = 9) {
    std::vector<int32_t> ints(64, 0);
    ints[4] = 1, ints[9] = 0, ints[5] = 1, ints[8] = 1, ints[6] = 2, ints[7] = 4, ints[28] = paper;
    const DataBaseQuery q = {nullptr, 0, 0, nullptr, count, ints.data(), nullptr};
    std::vector<uint8_t> buf(room + 1, 0xEE);
    Call c{0, 0xABCDu};
    c.rc = AccessDataBase(&kShippedImage, FAMILY_DRV, key, &q, room, room ? buf.data() : nullptr,
                          &c.size);
    if (out) *out = buf;
    return c;
}

// The sizing rule per kind of key, as section 4 states it.
TEST(HeaderClaims, SizingNeedsWhatTheWalkReads) {
    const struct {
        uint16_t key;
        uint32_t count;
        int32_t paper;
        int32_t rc;
        DWORD size;
    } cases[] = {
        {0x1003, 28, 9, DBR_NO_PARAM, 0xABCD}, // the walk reads i28
        {0x1003, 29, 9, DBR_MORE_DATA, 8},     // the leaf's size
        {0x1014, 9, 9, DBR_NO_PARAM, 0xABCD},  // a list of the offer walks first
        {0x1016, 9, 9, DBR_NO_PARAM, 0xABCD},  // reads i9 as well as i8
        {0x1010, 28, 9, DBR_MORE_DATA, 220},   // its walk reads no i28 ...
        {0x100D, 0, 9, DBR_MORE_DATA, 60},     // a category needs nothing
        {0x101E, 0, 9, DBR_MORE_DATA, 192},    // nor does the parameter set
        {0x1004, 29, 256, DBR_MORE_DATA, 16},  // a computed leaf's size, no parameter
        {0x1019, 28, 9, DBR_NO_PARAM, 0xABCD}, // every part's walk first
    };
    for (const auto& c : cases) {
        const Call got = Ask(c.key, c.count, 0, nullptr, c.paper);
        EXPECT_EQ(c.rc, got.rc) << std::hex << c.key << " " << std::dec << c.count;
        EXPECT_EQ(c.size, got.size) << std::hex << c.key << " " << std::dec << c.count;
    }
    // the parameter a list varies, and a computed leaf's, are asked by the
    // filling call
    EXPECT_EQ(DBR_NO_PARAM, Ask(0x1010, 28, 220).rc); // ... but it varies i28
    EXPECT_EQ(DBR_NO_PARAM, Ask(0x1004, 29, 16, nullptr, 256).rc);
}

// Section 5's size words and marks.
TEST(HeaderClaims, SizeWordsAndDefaultMarks) {
    std::vector<uint8_t> buf;
    const Call set = Ask(0x101E, 10, 200, &buf);
    EXPECT_EQ(DBR_OK, set.rc);
    EXPECT_EQ(192u, set.size);
    EXPECT_EQ(std::vector<uint8_t>(29, 0xEE), std::vector<uint8_t>(buf.begin() + 172, buf.end()));

    const Call inks = Ask(0x1012, 31, 40, &buf);
    EXPECT_EQ(DBR_OK, inks.rc);
    EXPECT_EQ(0xABCDu, inks.size); // an option list leaves the size word alone
    std::set<uint32_t> marks;
    for (size_t r = 0; r < 2; r++) marks.insert(ReadLE32(buf.data() + 20 * r + 16));
    EXPECT_EQ((std::set<uint32_t>{0, 2}), marks); // the ink default is marked 2
    EXPECT_EQ(DBR_OK, Ask(0x100D, 31, 60, &buf).rc);
    EXPECT_EQ(1u, ReadLE32(buf.data() + 16)); // the others 1
}

} // namespace
} // namespace zel
