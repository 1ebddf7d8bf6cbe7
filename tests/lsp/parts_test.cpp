// The server's parts on their own: a place in the client's units (UTF-16
// or UTF-8) and back, over characters of one to four bytes, every line end
// and a byte-order mark; and the words a half-typed text still has.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/lsp/text_lines.h"
#include "tools/lsp/words.h"
#include "tools/lsp/workspace.h"

namespace zel::lsp {
namespace {

TEST(LspTextLines, ColumnsInTheClientsUnits) {
    // "a" 1 byte, "é" 2, "漢" 3, "𝄞" 4 (two UTF-16 units)
    const std::string text = "x\r\n\xC3\xA9\xE6\xBC\xA2\xF0\x9D\x84\x9E"
                             "b\rc\n\xEF\xBB\xBFz";
    const TextLines lines(text);
    ASSERT_EQ(4u, lines.LineCount());
    EXPECT_EQ("c", lines.Line(2));
    struct Case {
        size_t line, column; // the compiler's: 1-based characters
        size_t utf16, utf8;
    } cases[] = {
        {1, 1, 0, 0},  {1, 2, 1, 2},   {1, 3, 2, 5}, {1, 4, 4, 9},
        {1, 5, 5, 10}, {1, 99, 5, 10}, {0, 2, 1, 1}, {2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.utf16, lines.UnitsOfColumn(c.line, c.column, ENCODING_UTF16)) << c.column;
        EXPECT_EQ(c.utf8, lines.UnitsOfColumn(c.line, c.column, ENCODING_UTF8)) << c.column;
        // and back: the byte of the place, and its place again
        const size_t byte = lines.ByteOf(c.line, c.utf16, ENCODING_UTF16);
        EXPECT_EQ(byte, lines.ByteOf(c.line, c.utf8, ENCODING_UTF8));
        size_t line = 0, units = 0;
        lines.PositionOf(byte, ENCODING_UTF16, &line, &units);
        EXPECT_EQ(c.line, line);
        EXPECT_EQ(c.utf16, units);
    }
    // a unit inside a character is that character's start
    EXPECT_EQ(lines.ByteOf(1, 2, ENCODING_UTF16), lines.ByteOf(1, 3, ENCODING_UTF16));
    // the byte-order mark is a unit of the client's line but no column of ours
    const std::string bomText = "\xEF\xBB\xBF"
                                "ab";
    const TextLines bom(bomText);
    EXPECT_EQ(1u, bom.UnitsOfColumn(0, 1, ENCODING_UTF16));
    EXPECT_EQ(5u, bom.UnitsOfColumn(0, 3, ENCODING_UTF8));
    EXPECT_EQ("ab", bom.Line(0));
}

TEST(LspWords, HalfTypedTextsKeepTheirWords) {
    const std::string text = "root r for 0x1003 = @a4 \"@no\" <1B @x> # @not\nswi\"open";
    const std::vector<Word> w = ScanWords(text);
    ASSERT_EQ(8u, w.size());
    EXPECT_EQ(WORD_NUMBER, w[3].type);
    EXPECT_EQ(WORD_REF, w[4].type);
    EXPECT_EQ("a4", w[4].text);
    EXPECT_EQ(WORD_STRING, w[5].type); // no reference inside a text
    EXPECT_EQ("@no", w[5].text);
    EXPECT_EQ("swi", w[6].text);       // past the byte string and the comment
    EXPECT_EQ(WORD_STRING, w[7].type); // a text left open ends at its line
    EXPECT_EQ(&w[4], WordAt(w, text.find("@a4") + 3));
    EXPECT_EQ(nullptr, WordAt(w, text.find("@not")));
}

// An included file the editor does not hold is read from disk; when it
// changes there (or goes), the compile is stale, and the next check reads
// it again.
TEST(LspWorkspace, AFileChangedOnDiskMakesTheCompileStale) {
    char dir[] = "/tmp/zeldb_lsp_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string part = std::string(dir) + "/part.zdl";
    std::ofstream(part) << "const 0x0002 1\n";
    Workspace ws;
    ws.Open(std::string(dir) + "/main.zdl", "include \"part.zdl\"\n");
    ws.Check();
    ASSERT_EQ(1u, ws.Analyses().size());
    EXPECT_TRUE(ws.Analyses()[0]->diags.empty());
    EXPECT_FALSE(ws.DiskChanged());
    std::ofstream(part) << "const 0x0002 1 2\n"; // a mistake, and a longer file
    EXPECT_TRUE(ws.DiskChanged());
    ws.Check();
    EXPECT_FALSE(ws.DiskChanged());
    ASSERT_FALSE(ws.Analyses()[0]->diags.empty());
    EXPECT_EQ("part.zdl", ws.Analyses()[0]->diags[0].file);
    unlink(part.c_str());
    EXPECT_TRUE(ws.DiskChanged());
    rmdir(dir);
}

// Every regular expression of a grammar (match, begin, end), with its path.
void Patterns(const nlohmann::json& j, const std::string& path,
              std::vector<std::pair<std::string, std::string>>* out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            const bool pattern = it.key() == "match" || it.key() == "begin" || it.key() == "end";
            if (pattern && it->is_string())
                out->push_back({path + "." + it.key(), it->get<std::string>()});
            else
                Patterns(*it, path + "." + it.key(), out);
        }
    } else if (j.is_array()) {
        for (size_t i = 0; i < j.size(); ++i) Patterns(j[i], path + "." + std::to_string(i), out);
    }
}

// The editors' grammar is JSON whose patterns compile, and each rule the
// top level includes is one the repository holds.
TEST(LspEditors, GrammarIsValid) {
    std::ifstream in(std::string(ZELDB_SOURCE_DIR) +
                     "/editors/vscode/syntaxes/zdl.tmLanguage.json");
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json g = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_FALSE(g.is_discarded());
    EXPECT_EQ("source.zdl", g["scopeName"]);
    std::vector<std::pair<std::string, std::string>> patterns;
    Patterns(g, "", &patterns);
    EXPECT_GE(patterns.size(), 10u);
    for (const auto& p : patterns) {
        bool compiles = true;
        try {
            std::regex re(p.second);
        } catch (const std::regex_error&) {
            compiles = false;
        }
        EXPECT_TRUE(compiles) << p.first << ": " << p.second;
    }
    for (const auto& inc : g["patterns"])
        EXPECT_TRUE(g["repository"].contains(inc["include"].get<std::string>().substr(1)))
            << inc.dump();
}

} // namespace
} // namespace zel::lsp
