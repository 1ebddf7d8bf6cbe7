// The pages of docs/ say what the code does:
//   - the examples of docs/description-language.md and
//     docs/driver-structures.md compile as the pages say: a `zdl` block
//     without a `console` block after it compiles without any diagnostic;
//     with one ("$ zeldbc check example.zdl"), it gives exactly the messages
//     shown there;
//   - the tables of docs/driver-structures.md (the families' ranges, the
//     Drv's special keys, every option-list row, the computed kinds) and the
//     constants it quotes
//     are the library's own;
//   - its worked example compiles, and the library answers each query of
//     its table as the table shows.
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "api/query.h"
#include "computed/computed.h"
#include "drv/drv.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/dsl.h"
#include "tools/dsl/key_reads.h"

namespace zel {
namespace {

struct Example {
    int line = 0;           // where the block starts in the page
    std::string text;       // the description
    bool hasOutput = false; // a console block follows
    std::string output;     // what zeldbc check prints for it
};

std::vector<Example> Examples(const std::string& page) {
    std::vector<Example> out;
    std::istringstream in(page);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```zdl") continue;
        Example e;
        e.line = static_cast<int>(i + 1);
        size_t k = i + 1;
        for (; k < lines.size() && lines[k] != "```"; ++k) e.text += lines[k] + "\n";
        size_t c = k + 1;
        while (c < lines.size() && lines[c].empty()) ++c;
        if (c + 1 < lines.size() && lines[c] == "```console" &&
            lines[c + 1] == "$ zeldbc check example.zdl") {
            e.hasOutput = true;
            for (size_t o = c + 2; o < lines.size() && lines[o] != "```"; ++o)
                e.output += lines[o] + "\n";
        }
        out.push_back(e);
        i = k;
    }
    return out;
}

std::string Page(const std::string& name) {
    std::ifstream f(std::string(ZELDB_SOURCE_DIR) + "/docs/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(DslDocs, ExamplesCompileAsShown) {
    std::vector<Example> examples = Examples(Page("description-language.md"));
    ASSERT_GE(examples.size(), 4u);
    const std::vector<Example> driver = Examples(Page("driver-structures.md"));
    ASSERT_GE(driver.size(), 1u);
    examples.insert(examples.end(), driver.begin(), driver.end());
    for (const Example& e : examples) {
        CompiledImage img;
        std::vector<Diagnostic> diags;
        CompileDescription(e.text, "example.zdl", &img, &diags);
        const std::string shown = FormatDiagnostics(diags);
        if (e.hasOutput) {
            EXPECT_FALSE(diags.empty()) << "example at line " << e.line;
            EXPECT_EQ(e.output, shown) << "example at line " << e.line;
        } else {
            EXPECT_EQ("", shown) << "example at line " << e.line;
        }
    }
}

// ---- docs/driver-structures.md ----

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" `"), b = s.find_last_not_of(" `");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

/* The cells of the rows of the first table after the line `from` (a
** heading, or a table's header line), header and rule left out. */
std::vector<std::vector<std::string>> TableAfter(const std::string& page, const std::string& from) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = Lines(page);
    size_t i = 0;
    while (i < lines.size() && lines[i].rfind(from, 0) != 0) ++i;
    while (i < lines.size() && (lines[i].empty() || lines[i][0] != '|')) ++i;
    for (i += 2; i < lines.size() && !lines[i].empty() && lines[i][0] == '|'; ++i) {
        std::vector<std::string> cells;
        std::string line = lines[i].substr(1);
        for (size_t at; (at = line.find('|')) != std::string::npos; line = line.substr(at + 1))
            cells.push_back(Trim(line.substr(0, at)));
        rows.push_back(cells);
    }
    return rows;
}

uint32_t Number(const std::string& s) { return static_cast<uint32_t>(std::stoul(s, nullptr, 0)); }

/* "0x100C-0x1014, 0x1016" -> every key it names. */
std::set<uint32_t> KeysOf(const std::string& cell) {
    std::set<uint32_t> keys;
    const std::regex item("(0x[0-9A-F]{4})(-(0x[0-9A-F]{4}))?");
    for (std::sregex_iterator it(cell.begin(), cell.end(), item), end; it != end; ++it) {
        const uint32_t first = Number((*it)[1]);
        const uint32_t last = (*it)[3].matched ? Number((*it)[3]) : first;
        for (uint32_t k = first; k <= last; ++k) keys.insert(k);
    }
    return keys;
}

// The page's tables are the library's: the families' ranges, the route of
// every Drv key, every option-list row; and the sizes, parameters and limits
// its text quotes.
TEST(DslDocs, DriverStructuresMatchTheLibrary) {
    const std::string page = Page("driver-structures.md");

    const auto families = TableAfter(page, "## Families and their keys");
    ASSERT_EQ(6u, families.size());
    for (size_t f = 0; f < 6; ++f)
        EXPECT_EQ(Fmt("0x%04X-0x%04X", kFamilyRanges[f].first, kFamilyRanges[f].last),
                  families[f][2])
            << families[f][0];

    // every Drv key under the route the page gives it, the rest ordinary
    const auto special = TableAfter(page, "## Which Drv keys are special");
    ASSERT_EQ(4u, special.size());
    const DrvRoute routes[3] = {DRV_ROUTE_OPTION_LIST, DRV_ROUTE_COMPOSITE,
                                DRV_ROUTE_PARAMETER_SET};
    std::map<uint32_t, DrvRoute> listed;
    for (size_t r = 0; r < 3; ++r)
        for (uint32_t k : KeysOf(special[r][0]))
            EXPECT_TRUE(listed.emplace(k, routes[r]).second) << Fmt("0x%04X listed twice", k);
    for (uint32_t k = kFamilyRanges[FAMILY_DRV].first; k <= kFamilyRanges[FAMILY_DRV].last; ++k) {
        const DrvRoute want = listed.count(k) ? listed[k] : DRV_ROUTE_ORDINARY;
        EXPECT_EQ(want, DrvRouteOf(static_cast<uint16_t>(k))) << Fmt("0x%04X", k);
    }

    // one row per option-list key, each word as the library fills it
    uint32_t count = 0;
    OptionListRows(&count);
    const auto lists = TableAfter(page, "| Key | Lists | Items from");
    ASSERT_EQ(count, lists.size());
    for (const auto& c : lists) {
        ASSERT_EQ(8u, c.size()); /* key, what it lists, then the library's columns */
        const OptionListRow* row = FindOptionListRow(static_cast<uint16_t>(Number(c[0])));
        ASSERT_NE(nullptr, row) << c[0];
        const std::string key = c[0];
        EXPECT_EQ(row->listCategory == 0 ? std::string("its own leaf")
                                         : Fmt("category %u", row->listCategory),
                  c[2])
            << key;
        auto word = [&](uint32_t w) -> std::string {
            if (w == 0 && row->category != 0) return Fmt("value in category %u", row->category);
            if (w == 2 && row->referenceKey != 0)
                return Fmt("member of 0x%04X", OPTION_LIST_REFERENCE_KEY);
            return row->itemKeys[w] ? Fmt("0x%04X", row->itemKeys[w]) : std::string("-");
        };
        for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(word(w), c[3 + w]) << key << " word " << w;
        if (row->category != 0) {
            EXPECT_EQ(0, row->itemKeys[0]) << key; // one source per word
        }
        EXPECT_EQ(row->variedParam == OPTION_LIST_NO_PARAM ? std::string("-")
                                                           : Fmt("i%u = item", row->variedParam),
                  c[6])
            << key;
        EXPECT_EQ(row->defaultKey == 0 ? std::string("-")
                                       : Fmt("0x%04X (%s)", row->defaultKey,
                                             row->defaultOptional ? "optional" : "required"),
                  c[7])
            << key;
    }

    // one row per computed kind: its name, size and the parameters it reads
    const auto computed = TableAfter(page, "## Computed values");
    ASSERT_EQ(kComputedKindCount, computed.size());
    for (size_t i = 0; i < computed.size(); ++i) {
        const ComputedKindInfo& k = kComputedKinds[i];
        std::set<uint32_t> params;
        for (uint32_t p : k.params)
            if (p != COMPUTED_NO_PARAM) params.insert(p);
        const std::string reads = ParamList(params, "i");
        EXPECT_EQ((std::vector<std::string>{std::to_string(k.kind), k.name, std::to_string(k.size),
                                            reads.empty() ? "none" : reads,
                                            std::to_string(ComputedIntParamsNeeded(k)), k.builds}),
                  computed[i]);
    }

    // the figures the text quotes
    std::string selectors;
    for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS; ++f)
        selectors += Fmt(f == 0                                ? "%u"
                         : f + 1 < PARAMETER_SET_SELECTOR_KEYS ? ", %u"
                                                               : " and %u",
                         kParameterSetSelectorParams[f]);
    const std::vector<std::string> phrases = {
        Fmt("an array of %u-byte records", OPTION_RECORD_SIZE),
        Fmt("at most %u bytes, one number", OPTION_ITEM_VALUE_SIZE),
        Fmt("at most %u bytes", OPTION_DEFAULT_ENTRY_SIZE),
        Fmt("part is evaluated for key 0x%04X", DRV_KEY_COMMAND_PART),
        Fmt("the integer parameters %s, in that order", selectors.c_str()),
        Fmt("paramset a <%u bytes>", PARAMETER_SET_PART_A_SIZE),
        Fmt("paramset b <%u bytes>", PARAMETER_SET_PART_B_SIZE),
        Fmt("paramset c <%u bytes>", PARAMETER_SET_PART_C_SIZE),
        Fmt("paramset d <%u bytes>", PARAMETER_SET_PART_D_SIZE),
        Fmt("A at byte 0, B at %u, C at %u, D at %u", PARAMETER_SET_PART_A_SIZE,
            PARAMETER_SET_PART_A_SIZE + PARAMETER_SET_PART_B_SIZE,
            PARAMETER_SET_PART_A_SIZE + PARAMETER_SET_PART_B_SIZE + PARAMETER_SET_PART_C_SIZE),
        Fmt("%u bytes are asked for and reported, %u are written", PARAMETER_SET_RECORD_SIZE,
            PARAMETER_SET_PART_A_SIZE + PARAMETER_SET_PART_B_SIZE + PARAMETER_SET_PART_C_SIZE +
                PARAMETER_SET_PART_D_SIZE),
        Fmt("at most %u nested evaluations", static_cast<unsigned>(SHIPPED_MAX_DEPTH)),
        Fmt("holds at most %u levels", static_cast<unsigned>(SHIPPED_MAX_DEPTH) - 1),
    };
    /* the text with its line breaks as spaces */
    std::string flat;
    for (char ch : page) flat += ch == '\n' ? ' ' : ch;
    for (const std::string& p : phrases)
        EXPECT_NE(std::string::npos, flat.find(p)) << "the page does not say: " << p;
}

/* n switches nested in a root, the innermost case target a leaf of the
** root's key, each case target wrapped in `blocks` blocks. */
std::string NestedRoot(uint32_t switches, uint32_t blocks) {
    std::string open, close;
    for (uint32_t i = 0; i < switches; ++i) {
        open += "switch i1 { case 1: ";
        close += " }";
    }
    for (uint32_t i = 0; i < blocks; ++i) {
        open += "{ ";
        close = " }" + close;
    }
    return "root for 0x1001 = " + open + "0x1001: 1" + close + "\n";
}

// The nesting limit counts as the page says: a root's own tree holds at
// most SHIPPED_MAX_DEPTH - 1 levels (node 0 is one more), every switch and
// block one, the leaf one, a case none.
TEST(DslDocs, NestingCountsAsThePageSays) {
    const uint32_t most = SHIPPED_MAX_DEPTH - 1; /* levels of a root's own tree */
    struct Case {
        uint32_t switches, blocks;
    } cases[] = {{most - 1, 0}, {most - 2, 1}, {0, most - 1}};
    for (const Case& c : cases) {
        for (uint32_t extra = 0; extra < 2; ++extra) {
            CompiledImage img;
            std::vector<Diagnostic> diags;
            const std::string text = NestedRoot(c.switches + extra, c.blocks);
            const bool ok = CompileDescription(text, "nest.zdl", &img, &diags);
            EXPECT_EQ(extra == 0, ok) << text << FormatDiagnostics(diags);
        }
    }
}

// A guard outside a guarded list is walked as a plain block: its value is
// never tested.
TEST(DslDocs, GuardOutsideAGuardedListIsNeverTested) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(
        CompileDescription("root for 0x1008 = guard 9 { 0x1008: 1 }\n", "g.zdl", &img, &diags))
        << FormatDiagnostics(diags);
    const DataBaseImage im = img.Image();
    int32_t params[29] = {};
    params[28] = 5;
    DataBaseQuery q{};
    q.cIntParams = 29;
    q.pIntParams = params;
    int32_t value = 0;
    DWORD need = 0;
    EXPECT_EQ(DBR_OK, AccessDataBase(&im, FAMILY_DRV, 0x1008, &q, sizeof value, &value, &need));
    EXPECT_EQ(1, value);
}

int32_t ResultNamed(const std::string& name) {
    static const std::map<std::string, int32_t> results = {
        {"DBR_OK", DBR_OK},
        {"DBR_NOT_FOUND", DBR_NOT_FOUND},
        {"DBR_MORE_DATA", DBR_MORE_DATA},
        {"DBR_NO_KEY", DBR_NO_KEY},
        {"DBR_FAILED", DBR_FAILED},
        {"DBR_NO_STRING_PARAM", DBR_NO_STRING_PARAM},
        {"DBR_NO_PARAM", DBR_NO_PARAM},
        {"DBR_NO_PRINTER", DBR_NO_PRINTER}};
    const auto it = results.find(name);
    return it == results.end() ? 999 : it->second;
}

/* An answer as the page writes it: "<1B 40 ...", bytes (a trailing "..."
** shows only the start), else numbers, each a 32-bit little-endian word. */
std::vector<uint8_t> AnswerBytes(const std::string& cell, bool* prefix) {
    std::string s = cell;
    *prefix = s.size() >= 3 && s.compare(s.size() - 3, 3, "...") == 0;
    if (*prefix) s = Trim(s.substr(0, s.size() - 3));
    std::vector<uint8_t> bytes;
    if (!s.empty() && s[0] == '<') {
        std::istringstream in(
            s.substr(1, s.find('>') == std::string::npos ? std::string::npos : s.find('>') - 1));
        for (std::string b; in >> b;)
            bytes.push_back(static_cast<uint8_t>(std::stoul(b, nullptr, 16)));
        return bytes;
    }
    const std::regex number("-?\\d+");
    for (std::sregex_iterator it(s.begin(), s.end(), number), end; it != end; ++it) {
        const uint32_t w = static_cast<uint32_t>(std::stol(it->str()));
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    return bytes;
}

// The worked example compiles without a diagnostic and answers as its table
// shows: each row's key asked through the library under the row's
// parameters, the buffer zeroed first.
TEST(DslDocs, WorkedExampleAnswersAsShown) {
    const std::string page = Page("driver-structures.md");
    const size_t at = page.find("## A worked example");
    ASSERT_NE(std::string::npos, at);
    const std::vector<Example> examples = Examples(page.substr(at));
    ASSERT_FALSE(examples.empty());
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(CompileDescription(examples[0].text, "driver.zdl", &img, &diags));
    EXPECT_EQ("", FormatDiagnostics(diags));
    const DataBaseImage im = img.Image();

    const auto rows = TableAfter(page, "## A worked example");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& row : rows) {
        ASSERT_EQ(4u, row.size());
        const std::string what = row[0] + " " + row[1];
        const uint32_t key = Number(row[0].substr(0, row[0].find(' ')));
        int family = -1;
        for (int f = 0; f < 6; ++f)
            if (key >= kFamilyRanges[f].first && key <= kFamilyRanges[f].last) family = f;
        ASSERT_GE(family, 0) << what;
        std::vector<int32_t> ints;
        const std::regex param("i(\\d+)=(-?\\d+)");
        for (std::sregex_iterator it(row[1].begin(), row[1].end(), param), end; it != end; ++it) {
            const size_t index = std::stoul((*it)[1]);
            if (ints.size() <= index) ints.resize(index + 1);
            ints[index] = std::stoi((*it)[2]);
        }
        DataBaseQuery q{};
        q.cIntParams = static_cast<DWORD>(ints.size());
        q.pIntParams = ints.empty() ? nullptr : ints.data();
        DWORD size = 0;
        const int32_t sizing =
            AccessDataBase(&im, static_cast<Family>(family), key, &q, 0, nullptr, &size);
        std::vector<uint8_t> buf(4096, 0);
        DWORD need = 0;
        const int32_t rc = AccessDataBase(&im, static_cast<Family>(family), key, &q,
                                          static_cast<DWORD>(buf.size()), buf.data(), &need);
        EXPECT_EQ(ResultNamed(row[2]), rc) << what;
        if (rc != DBR_OK || row[3].empty()) continue;
        ASSERT_EQ(DBR_MORE_DATA, sizing) << what;
        bool prefix = false;
        const std::vector<uint8_t> want = AnswerBytes(row[3], &prefix);
        ASSERT_LE(size, buf.size()) << what;
        std::vector<uint8_t> got(buf.begin(), buf.begin() + size);
        if (prefix) got.resize(std::min(got.size(), want.size()));
        EXPECT_EQ(want, got) << what;
    }
}

// The page lists the kinds of warning as warning_kinds.def does, in order.
TEST(DslDocs, WarningKindsAreListedAsTheCodeNamesThem) {
    const std::string page = Page("description-language.md");
    const size_t from = page.find("\n## Warnings\n");
    ASSERT_NE(std::string::npos, from);
    const std::string section = page.substr(from, page.find("\n## ", from + 1) - from);
    std::vector<std::string> listed, kinds;
    const std::regex item("\n- `([a-z-]+)`:");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), item);
         it != std::sregex_iterator(); ++it)
        listed.push_back((*it)[1]);
    for (int k = 0; k < WARNING_KIND_COUNT; ++k) kinds.push_back(WarningKindName(k));
    EXPECT_EQ(kinds, listed);
}

} // namespace
} // namespace zel
