// zeldb diff and zeldb table as a user runs them: the keys a diff compares
// (the same trees are skipped without a query, --key chooses), the inputs it
// refuses, and the table's streamed rows and its refusal of a long table.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run_tool.h"

namespace {

using zel::Outcome;

const std::string kFix = ZELDB_FIXTURES;

Outcome Zeldb(const std::string& args) { return zel::RunTool(ZELDB_EXE, args); }

// A description in a temporary file, removed with the object.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/zeldb_diff_table_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        if (written) path = name;
    }
    ~TempFile() {
        if (!path.empty()) unlink(path.c_str());
    }
};

// Two keys of several combinations each.  B writes the same trees in another
// order (other node numbers, other pool positions) and changes one value
// of 0x1005.
const char* const kManyA = "const 0x0002 text \"1.32\"\n"
                           "root for 0x1003 = switch i28 { case 1: 0x1003: 10  case 2: 0x1003: 20  "
                           "case 3: 0x1003: 30 }\n"
                           "root for 0x1005 = switch i4 { case 1: 0x1005: 1  case 2: 0x1005: 2 "
                           " default: 0x1005: 9 }\n"
                           "keyname mode_value = 0x1005\n";
const char* const kManyB = "root for 0x1005 = switch i4 { case 1: 0x1005: 1  case 2: 0x1005: 3 "
                           " default: 0x1005: 9 }\n"
                           "root for 0x1003 = switch i28 { case 1: 0x1003: 10  case 2: 0x1003: 20  "
                           "case 3: 0x1003: 30 }\n"
                           "const 0x0002 text \"1.32\"\n"
                           "keyname mode_value = 0x1005\n";

// A key whose trees are the same in both is never asked: over the
// combination limit it is not reported as "not compared", where a key that
// differs is; a description diffed with itself reports nothing at all.
TEST(CliDiffKeys, TheSameTreesAreSkippedWithoutAQuery) {
    const TempFile a(kManyA), b(kManyB);
    ASSERT_FALSE(a.path.empty() || b.path.empty());
    Outcome r = Zeldb("diff " + a.path + " " + b.path + " --max-combinations 1");
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("key mode_value (0x1005): more than 1 combinations; not compared (raise "
              "--max-combinations)\n",
              r.out);
    r = Zeldb("diff " + a.path + " " + b.path);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_EQ(0u, r.out.find("key mode_value (0x1005): 1 of 3 combinations differ\n")) << r.out;

    r = Zeldb("diff " + a.path + " " + a.path + " --max-combinations 1");
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("", r.out + r.err);
    // the shipped description against itself, whatever its keys' sizes
    const std::string shipped = std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl";
    r = Zeldb("diff " + shipped + " " + shipped + " --max-combinations 1");
    EXPECT_EQ(0, r.status) << r.out << r.err;
    EXPECT_EQ("", r.out + r.err);
}

TEST(CliDiffKeys, KeyChoosesTheKeysComparedAndStdinIsReadOnce) {
    const TempFile a(kManyA), b(kManyB);
    ASSERT_FALSE(a.path.empty() || b.path.empty());
    const std::string ab = "diff " + a.path + " " + b.path;
    // by name or number, repeated; only the keys named are compared
    for (const char* keys : {" --key mode_value", " --key 0x1005 --key 0x1003", " --key 0x1005"}) {
        const Outcome r = Zeldb(ab + keys);
        EXPECT_EQ(1, r.status) << keys << r.err;
        EXPECT_EQ(0u, r.out.find("key mode_value (0x1005): 1 of 3 combinations differ\n"))
            << keys << r.out;
    }
    Outcome r = Zeldb(ab + " --key 0x1003 --key 2");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);

    const struct {
        std::string args, message;
    } errors[] = {
        {ab + " --key 0x1004",
         "zeldb: --key 0x1004: neither " + a.path + " nor " + b.path + " answers key 0x1004\n"},
        {ab + " --key no_such_key", "zeldb: key: 'no_such_key' is neither a number nor a key"},
        {"diff - - < " + a.path,
         "zeldb: diff: A and B are both '-', and standard input can be read only once\n"},
    };
    for (const auto& e : errors) {
        r = Zeldb(e.args);
        EXPECT_EQ(2, r.status) << e.args;
        EXPECT_EQ("", r.out) << e.args;
        EXPECT_EQ(0u, r.err.find(e.message)) << e.args << "\n" << r.err;
    }
    // one side from standard input is still fine
    r = Zeldb("diff - " + b.path + " --key 0x1005 < " + a.path);
    EXPECT_EQ(1, r.status) << r.err;
}

// The text's columns are as wide as the cells of the rows shown: "other"
// (i4's widest value) answers nothing here, so without --all the column
// keeps the header's width; with --all it widens.
TEST(CliTableStream, ColumnsAsWideAsTheRowsShown) {
    const TempFile f("root for 0x1008 = switch i4 { case 1: 0x1008: 1  case 2: 0x1008: 2 }\n"
                     "root for 0x1009 = switch i4 { case 1: 0x1008: 1 }\n");
    ASSERT_FALSE(f.path.empty());
    Outcome r = Zeldb("--image " + f.path + " table 0x1008");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("i4  answer\n"
              "1   1\n"
              "2   2\n"
              "1 of 3 combinations have no answer (--all shows them)\n",
              r.out);
    r = Zeldb("--image " + f.path + " table 0x1008 --all");
    EXPECT_EQ("i4     answer\n"
              "1      1\n"
              "2      2\n"
              "other  DBR_NOT_FOUND\n",
              r.out);
    // streamed JSON is laid out as the whole document is, with rows or none
    for (const char* args :
         {" table 0x1008 --json", " table 0x1008 --all --json", " table 0x1009 --vary 4 --json"}) {
        r = Zeldb("--image " + f.path + args);
        EXPECT_EQ(0, r.status) << args << r.err;
        EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(2) + "\n", r.out) << args;
    }
    EXPECT_EQ(0u, nlohmann::json::parse(r.out).at("rows").size());
}

// Over the limit: the exact count, and each axis with its number of values.
TEST(CliTableStream, TooManyRowsSaysWhatMultiplies) {
    const Outcome r = Zeldb("--image " + kFix + "/table.zdl table 0x1008 --max-rows 5");
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("zeldb: table: 9 combinations exceed --max-rows 5: i4 (mode, 3 values) \u00D7 i9 (3 "
              "values); vary fewer parameters or raise --max-rows\n",
              r.err);
}

} // namespace
