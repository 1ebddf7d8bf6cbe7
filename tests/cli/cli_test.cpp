// The zeldb tool as a user runs it: stdout, stderr and the exit status of
// real runs, on the fixture descriptions of tests/fixtures/cli and on the
// shipped database.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run_tool.h"

namespace {

// The fixtures folder comes from the build as the ZELDB_FIXTURES definition; every fixture path
// below is built on it, so the tests do not depend on the folder they are started from.
const std::string kFix = ZELDB_FIXTURES;
// Ends in a space so that a subcommand can be appended directly; with this prefix a run answers
// from the shapes fixture, while runs without --image answer from the shipped database.
const std::string kShapes = "--image " + kFix + "/shapes.zdl ";

using zel::Outcome;
using zel::ReadFile;

// Runs `TOOL ARGS` through the shell (ARGS is shell text), with shell text
// in front (an environment assignment, a cd, a umask).
Outcome Run(const std::string& tool, const std::string& args, const std::string& env) {
    // The env text is placed in front of the command line, so callers pass "cd DIR &&" or
    // "NAME=value" there, and ARGS may hold redirections, pipes and $(...) substitutions that the
    // shell expands.
    return zel::RunTool(tool, args, env);
}

// Runs the zeldb tool; with an empty env it runs in the test's own environment and folder.
Outcome Zeldb(const std::string& args, const std::string& env = "") {
    return Run(ZELDB_EXE, args, env);
}
// Runs the compiler tool zeldbc the same way, so the two tools can be compared on identical shell
// text.
Outcome Zeldbc(const std::string& args, const std::string& env = "") {
    return Run(ZELDBC_EXE, args, env);
}

::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
    // Returning an AssertionResult lets EXPECT_TRUE print the missing part together with the whole
    // searched text when it fails, which a bare find inside EXPECT_TRUE would not show.
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing \"" << part << "\" in:\n" << text;
}

// The Drv handlers answer the fixture's composite; until they are built they
// answer DBR_NOT_FOUND for every special key.
bool DrvHandlersBuilt() { return Zeldb(kShapes + "query drv 0x1019 -i 4=2").status == 0; }

// One query of the shapes fixture and the output fragments it must print; each fragment is matched
// as a substring, not as the whole output.
struct ShapeCase {
    const char* args;
    // Fragments keep their trailing newlines where the end of a line matters, so "size: 8\n" does
    // not match a line reading "size: 80".
    std::vector<const char*> lines;
};

// Each leaf kind must answer with status 0 and nothing on stderr.
TEST(CliQuery, DecodesEachLeafShape) {
    // For 0x1003 with i28=9 the answer is two numbers, 8 bytes, each shown in decimal and as 8 hex
    // digits: 21000 is 0x00005208. The 0x1020 case lists each command at its byte offset: the
    // first, with its one data byte, ends before offset 6, the next runs to 13, the data run to
    // 20, and the last fills bytes 20 and 21 of 22. The 0x1005 cases vary string parameter 1 over
    // "BK", the empty text, a NULL entry and "CL".
    const ShapeCase cases[] = {
        {"query drv 0x1003 -i 28=9",
         {"result: DBR_OK (0)\n", "size: 8\n", "value: numbers, 8 bytes\n",
          "[0]       21000  0x00005208\n", "[1]       29700  0x00007404\n"}},
        {"query root 2", {"size: 10\n", "value: text, 10 bytes\n", "  \"1.32\"\n"}},
        {"query drv 0x1020",
         {"value: bytes, 22 bytes\n", "   0  ESC ( a, 1 data byte: 01\n",
          "   6  ESC [ K, 2 data bytes: 00 0F\n", "  13  data \"QXLEND\\n\"\n", "  20  ESC @\n"}},
        // string parameter 1: a text, the empty text, a NULL entry, another text
        {"query drv 0x1005 -i 4=1 -s 1=BK", {"[0]          -1  0xFFFFFFFF\n"}},
        {"query drv 0x1005 -i 4=1 -s 1=", {"[0]           0  0x00000000\n"}},
        {"query drv 0x1005 -i 4=1 --null-string 1", {"[0]           0  0x00000000\n"}},
        {"query drv 0x1005 -i 4=1 -s 1=CL", {"[0]           7  0x00000007\n"}},
        {"query drv 0x1005 -i 4=0x3", {"[0]      100000  0x000186A0\n"}},
    };
    // EXPECT rather than ASSERT is used, so every case runs even after one fails; the args are
    // streamed into each message to tell the cases apart.
    for (const ShapeCase& c : cases) {
        const Outcome r = Zeldb(kShapes + c.args);
        // stderr is appended so that a nonzero status comes with the tool's own message.
        EXPECT_EQ(0, r.status) << c.args << "\n" << r.err;
        EXPECT_EQ("", r.err) << c.args;
        for (const char* line : c.lines) EXPECT_TRUE(Contains(r.out, line)) << c.args;
    }
}

// The composite, option-list and parameter-set shapes need the Drv handlers; the probe on 0x1019
// decides whether to skip rather than fail.
TEST(CliQuery, DecodesTheDrvSpecialShapes) {
    // GTEST_SKIP returns from the test body, so none of the cases below run when the probe fails.
    if (!DrvHandlersBuilt()) GTEST_SKIP() << "the Drv special handlers are not built yet";
    // The 0x101E case sets five parameters; its 192-byte answer is reported in parts A to D by
    // byte ranges 0-47, 48-87, 88-123 and 124-171, each with the record it took, and part C's
    // record is also dumped as hex rows of 16 bytes.
    const ShapeCase cases[] = {
        {"query drv 0x1019 -i 4=1", {"value: bytes, 6 bytes\n", "ESC ( b, 1 data byte: 01\n"}},
        {"query drv 0x1014 -i 4=1",
         {"value: option list, 60 bytes\n", "#    item       info1", "0       1 ",
          "1       2           0           0           0           1\n"}},
        {"query drv 0x101E -i 4=1 -i 9=0 -i 5=1 -i 8=1 -i 6=1",
         {"value: parameter set, 192 bytes\n", "part A (bytes 0-47): record 1\n",
          "part B (bytes 48-87): record 0\n", "part C (bytes 88-123): record 0\n",
          "    0D 00 07 00 03 00 00 00 56 54 00 00 24 6D 00 00\n",
          "part D (bytes 124-171): record 0\n"}},
    };
    // Unlike the leaf shapes, stderr is not required to be empty here; only the status and the
    // fragments are checked.
    for (const ShapeCase& c : cases) {
        const Outcome r = Zeldb(kShapes + c.args);
        EXPECT_EQ(0, r.status) << c.args << "\n" << r.err;
        for (const char* line : c.lines) EXPECT_TRUE(Contains(r.out, line)) << c.args;
    }
    // the option-list handler leaves the size word alone on success
    EXPECT_TRUE(
        Contains(Zeldb(kShapes + "query drv 0x1014 --buffer 60").out, "size: not written\n"));
}

// Without --image the tool answers from the shipped database, so the first part checks that 0x1003
// gives there the same two numbers as the fixture does.
TEST(CliQuery, TheShippedDatabaseThroughTheExportedFunction) {
    Outcome r = Zeldb("query drv 0x1003 -i 28=9");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "[0]       21000"));
    EXPECT_TRUE(Contains(r.out, "[1]       29700"));

    // the full shipped database: its parameter set and a composite
    if (Zeldb("keys").out.find("0x101E  drv") == std::string::npos || !DrvHandlersBuilt())
        GTEST_SKIP() << "the shipped database has no parameter-set tables yet";
    // Reached only when the shipped keys list shows 0x101E and the handler probe passed; these
    // parameter values must select record 205 for part A and record 6 for part C.
    r = Zeldb("query drv 0x101E -i 4=3 -i 9=1 -i 5=383 -i 8=2 -i 6=1");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "part A (bytes 0-47): record 205\n"));
    EXPECT_TRUE(Contains(r.out, "part C (bytes 88-123): record 6\n"));
    // Only the printed value is checked: two bytes that decode to one command, ESC @, at offset 0.
    r = Zeldb("query drv 0x101B");
    EXPECT_TRUE(Contains(r.out, "value: bytes, 2 bytes\n     0  ESC @\n"));
}

// The --json form must carry the same result name, size, shape and value as the text form of the
// same query.
TEST(CliQuery, JsonAndRawCarryTheSameAnswer) {
    Outcome r = Zeldb(kShapes + "query drv 0x1003 -i 28=9 --json");
    ASSERT_EQ(0, r.status) << r.err;
    // parse throws on output that is not JSON, so a malformed answer fails the test with an
    // exception rather than a mismatch.
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ("DBR_OK", j["result"]);
    EXPECT_EQ(8, j["size"]);
    EXPECT_EQ("numbers", j["shape"]);
    // The numbers come back as a JSON array of integers in the order of the text form's [0] and
    // [1].
    EXPECT_EQ((std::vector<int>{21000, 29700}), j["value"].get<std::vector<int>>());

    // For a byte answer the JSON value is the whole answer as 44 uppercase hex digits for its 22
    // bytes, and commands lists each decoded command with its data bytes in hex; commands[3] is
    // the fourth and last one.
    r = Zeldb(kShapes + "query drv 0x1020 --json");
    const nlohmann::json b = nlohmann::json::parse(r.out);
    EXPECT_EQ("1B28610100011B5B4B0200000F51584C454E440A1B40", b["value"]);
    EXPECT_EQ("ESC ( a", b["commands"][0]["command"]);
    EXPECT_EQ("01", b["commands"][0]["data"]);
    EXPECT_EQ("ESC @", b["commands"][3]["command"]);

    // Without -s 1 the string parameter is absent, and the JSON carries the numeric code -2 for
    // that result.
    r = Zeldb(kShapes + "query drv 0x1005 -i 4=1 --json");
    EXPECT_EQ(-2, nlohmann::json::parse(r.out)["code"]) << "string parameter 1 is missing";
    // A missing integer parameter gives DBR_NO_PARAM with a null size, since no size was written;
    // any result other than an answer asked for ends with status 1.
    r = Zeldb(kShapes + "query drv 0x1003 --json");
    EXPECT_EQ("DBR_NO_PARAM", nlohmann::json::parse(r.out)["result"]);
    EXPECT_TRUE(nlohmann::json::parse(r.out)["size"].is_null());
    EXPECT_EQ(1, r.status);

    r = Zeldb(kShapes + "query root 2 --raw");
    EXPECT_EQ(0, r.status);
    // --raw writes only the answer's bytes. The expected 10 bytes are the four characters of 1.32,
    // each followed by a zero byte, then two zero bytes: 4 × 2 + 2 = 10. The literal is split
    // after each \0 because "\03" or "\02" written together would read as one octal escape, and
    // the explicit length keeps the embedded zeros that a plain char* constructor would stop at.
    EXPECT_EQ(std::string("1\0.\0"
                          "3\0"
                          "2\0\0\0",
                          10),
              r.out);
}

// --buffer N offers a buffer of exactly N bytes; 0x1003 needs 8, so 7 gives DBR_MORE_DATA with the
// needed size 8, and no value line is printed because nothing was filled.
TEST(CliQuery, BufferOfExactlyNBytes) {
    Outcome r = Zeldb(kShapes + "query drv 0x1003 -i 28=9 --buffer 7");
    // DBR_MORE_DATA still exits 0, unlike DBR_NO_PARAM, because a short buffer was what the
    // command asked for.
    EXPECT_EQ(0, r.status) << "DBR_MORE_DATA is the answer asked for";
    EXPECT_TRUE(Contains(r.out, "result: DBR_MORE_DATA (2)\nsize: 8\n"));
    EXPECT_EQ(std::string::npos, r.out.find("value:"));
    // With two --buffer options the later one, 8, is used, so the 8-byte answer fits and the
    // result is DBR_OK.
    r = Zeldb(kShapes + "query drv 0x1003 -i 28=9 --buffer 7 --buffer 8"); // the last one counts
    EXPECT_TRUE(Contains(r.out, "result: DBR_OK (0)\nsize: 8\n"));
    // A zero-byte buffer is accepted and reports the full size of the root text answer, 10.
    r = Zeldb(kShapes + "query root 2 --buffer 0");
    EXPECT_TRUE(Contains(r.out, "result: DBR_MORE_DATA (2)\nsize: 10\n"));
}

// Printers are looked up in the store named by ZELDB_PRINTER_STORE, which is passed in the
// environment text of each run below.
TEST(CliQuery, PrinterByItsUtf8NameFromTheStore) {
    const std::string env = "ZELDB_PRINTER_STORE=" + kFix + "/printers.txt";
    const std::string img = "--image " + kFix + "/printer.zdl ";
    // The name is passed as UTF-8 in single quotes so the shell keeps the space; key 0x1040 then
    // answers 5 from that printer's data.
    Outcome r = Zeldb(img + "query drv 0x1040 --printer 'Bürodrucker 5'", env);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "[0]           5"));
    // The same name without the umlaut is a different byte string and opens no printer:
    // DBR_NO_PRINTER, status 1, and one stderr line quoting the name as typed.
    r = Zeldb(img + "query drv 0x1040 --printer 'Burodrucker 5'", env);
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(Contains(r.out, "result: DBR_NO_PRINTER (-4)"));
    EXPECT_TRUE(Contains(r.err, "zeldb: drv 0x1040: DBR_NO_PRINTER: the printer-data switch has "
                                "no printer: no printer named 'Burodrucker 5' could be opened"));
    // an empty name is still a name
    r = Zeldb(img + "explain drv 0x1040 --printer ''", env);
    // With --printer '' the empty text is looked up as a name, not taken as no printer, and the
    // reason quotes it as ''.
    EXPECT_TRUE(Contains(r.out, "printer: no printer of that name"));
    EXPECT_TRUE(Contains(r.out, "-> DBR_NO_PRINTER: the printer-data switch has no printer: no "
                                "printer named '' could be opened\n"));
}

// explain prints one line per decision from the directory entry down to the leaf, then the answer
// with its size and value.
TEST(CliExplain, ShowsEveryDecisionOnThePath) {
    Outcome r = Zeldb(kShapes + "explain drv 0x1005 -i 4=1 -s 1=CL");
    EXPECT_EQ(0, r.status) << r.err;
    // With i4=1 and s1="CL" the switch on i4 takes case 1, the string switch passes over "BK" and
    // "" and falls to its default, whose leaf answers 7 in 4 bytes.
    for (const char* line :
         {"directory: key 0x1005 -> shapes.zdl:7\n",
          "shapes.zdl:7: switch on i4, 4 cases; i4 = 1\n",
          "  case 1 -> shapes.zdl:8: string switch on s1, 3 cases; passed over case \"BK\", case "
          "\"\"\n",
          "    default -> shapes.zdl:8: leaf of key 0x1005: int8 7  -> the leaf for key 0x1005\n",
          "answer: DBR_OK, 4 bytes: 7\n"})
        EXPECT_TRUE(Contains(r.out, line));

    // In a guarded list each guard is shown with its outcome; for i28=9 guard 11 is skipped and
    // guard 9 passes.
    r = Zeldb(kShapes + "explain drv 0x1003 -i 28=9");
    EXPECT_TRUE(Contains(r.out, "guard 11: skipped, i28 = 9\n"));
    EXPECT_TRUE(Contains(r.out, "guard 9, 1 child: passed, i28 = 9\n"));

    // With i28=7 no guard passes, so the answer is DBR_NOT_FOUND and the status 1.
    r = Zeldb(kShapes + "explain drv 0x1003 -i 28=7");
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(Contains(r.out, "guarded list on i28, 2 children  -> no guard passed\n"));
    EXPECT_TRUE(Contains(r.out, "answer: DBR_NOT_FOUND"));

    // With no -i at all, the reason names parameter 28 and the number of integer parameters the
    // query has, 0.
    r = Zeldb(kShapes + "explain drv 0x1003");
    EXPECT_TRUE(
        Contains(r.out, "-> DBR_NO_PARAM: integer parameter 28 is missing (the query has 0)"));

    // a composite: each part evaluated for key 0x5008
    r = Zeldb(kShapes + "explain drv 0x1019 -i 4=2");
    // The composite 0x1019 is traced part by part, each part evaluated for key 0x5008; its one
    // part, cmd, switches on i4 and case 2 leads to a two-byte leaf.
    EXPECT_TRUE(Contains(r.out, "CompositeTable row 0: 1 part, each evaluated for key 0x5008\n"));
    EXPECT_TRUE(
        Contains(r.out, "part 0: cmd (shapes.zdl:15)\n  cmd (shapes.zdl:15): switch on i4"));
    EXPECT_TRUE(Contains(r.out, "    case 2 -> shapes.zdl:15: "));
    EXPECT_TRUE(
        Contains(r.out, ": leaf of key 0x5008: bytes <1B 40>  -> the leaf for key 0x5008\n"));
}

// keys prints one line per key: the key, its family, the entry point or "(no entry)", and a
// summary of what answers it, such as a composite or a parameter set.
TEST(CliTree, KeysTreeAndTable) {
    Outcome r = Zeldb(kShapes + "keys");
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(
        Contains(r.out, "0x0002  root     root shapes.zdl:2: leaf of key 0x0002: text \"1.32\"\n"));
    EXPECT_TRUE(Contains(r.out, "0x1019  drv      (no entry) composite of 1 part\n"));
    EXPECT_TRUE(Contains(r.out, "0x101E  drv      (no entry) parameter set, 2 selector rows\n"));

    // tree prints the switches under a key as nested blocks, two spaces per level, with each leaf
    // as key: type value.
    r = Zeldb(kShapes + "tree 0x1005");
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(Contains(r.out, "switch i4 {"));
    EXPECT_TRUE(Contains(r.out, "  case 1: switch s1 {"));
    EXPECT_TRUE(Contains(r.out, "    case \"BK\": 0x1005: int8 -1"));
    EXPECT_TRUE(Contains(r.out, "  default: 0x1005: int8 9"));

    // values sorted, and "other" for a value that no case names
    r = Zeldb(kShapes + "table 0x1005 --vary 4,s1");
    // --vary lists every combination of i4 and s1 in sorted order, "other" standing for any value
    // no case names; i4 has cases 1, 2, 3 and s1 has "" and "BK", so 4 × 3 = 12 rows. The whole
    // output is compared, so the column layout is checked too.
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("i4     s1     answer\n"
              "1      \"\"     0\n"
              "1      \"BK\"   -1\n"
              "1      other  7\n"
              "2      \"\"     100000\n"
              "2      \"BK\"   100000\n"
              "2      other  100000\n"
              "3      \"\"     100000\n"
              "3      \"BK\"   100000\n"
              "3      other  100000\n"
              "other  \"\"     9\n"
              "other  \"BK\"   9\n"
              "other  other  9\n",
              r.out);

    // the parameter set's values come from its selector table
    r = Zeldb(kShapes + "table 0x101E --vary 6 -i 4=1 -i 5=1 -i 8=1 -i 9=0 --json");
    // For a parameter set, the values of the varied i6 come from its selector table, which has 2
    // rows, so the JSON holds exactly two rows, with i6 = 1 and 2.
    EXPECT_EQ(0, r.status) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out).at("rows");
    ASSERT_EQ(2u, j.size());
    // The first row's params is exactly one entry with index, type and value, and no "other" flag,
    // since the value comes from the table.
    EXPECT_EQ(nlohmann::json::parse(R"([{"index": 6, "type": "int", "value": 1}])"),
              j[0].at("params"));
    EXPECT_EQ(2, j[1].at("params")[0].at("value"));
}

// diff compares two descriptions by the answers of every parameter combination, not by their text;
// any difference gives status 1.
TEST(CliDiff, ComparesAnswersNotText) {
    Outcome r = Zeldb("diff " + kFix + "/diff_a.zdl " + kFix + "/diff_b.zdl");
    // Key 0x1005 differs in one of three combinations, reported with the leaf locations on each
    // side, the two answers and the combination i4=0; keys present on one side only follow as
    // removed or added.
    EXPECT_EQ(1, r.status) << r.err;
    // 0x1003's guards are reordered but answer the same: not reported
    EXPECT_EQ("key 0x1005: 1 of 3 combinations differ\n"
              "  diff_a.zdl:9 -> diff_b.zdl:7: 0  ->  3\n"
              "    i4=0\n"
              "removed key 0x2001\n"
              "added key 0x2002\n",
              r.out);
    // A description diffed with itself prints nothing and exits 0.
    r = Zeldb("diff " + kFix + "/diff_a.zdl " + kFix + "/diff_a.zdl");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
}

TEST(CliCompiler, CheckCompileDecompileStats) {
    Outcome r = Zeldb("check " + kFix + "/shapes.zdl");
    EXPECT_EQ(0, r.status) << r.err;
    // A description without warnings or errors prints nothing on either stream; joining the two
    // checks both at once.
    EXPECT_EQ("", r.out + r.err) << "a sound description: nothing to say";

    // A syntax error goes to stderr, prefixed with the file name, with status 1 and nothing on
    // stdout.
    r = Zeldb("check " + kFix + "/../dsl/syntax_error.zdl");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(Contains(r.err, "syntax_error.zdl:"));

    // --symbol names the generated image object; only its unqualified part, kImage, is looked for.
    r = Zeldb("compile " + kFix + "/shapes.zdl --symbol fixture::kImage");
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(Contains(r.out, "kImage"));

    // the decompiled text compiles to an image with the same answers
    char path[] = "/tmp/zeldb_cli_decompiled_XXXXXX";
    // mkstemp replaces the X characters and creates the file; the descriptor is closed at once
    // because only the path is needed, and the shell redirection below overwrites the file.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    r = Zeldb(kShapes + "decompile > " + path);
    EXPECT_EQ(0, r.status) << r.err;
    r = Zeldb(std::string("diff ") + kFix + "/shapes.zdl " + path);
    EXPECT_EQ(0, r.status) << r.out << r.err;
    unlink(path);

    // stats only has to print something here.
    r = Zeldb(kShapes + "stats");
    EXPECT_EQ(0, r.status);
    EXPECT_NE("", r.out);
}

// compile --header: the description's names as the C header, naming the
// description as it was given, to stdout or -o; not with --symbol.
TEST(CliCompiler, HeaderNamesTheKeysAndParameters) {
    // The env text changes into the fixtures folder, so the description is given by the relative
    // name keys.zdl, which the header's opening comment repeats.
    const std::string inFixtures = "cd " + kFix + " &&";
    const Outcome r = Zeldbc("compile --header keys.zdl", inFixtures);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(Contains(r.out, "** generated from keys.zdl by the description compiler"));
    // The include-guard define marks where the body starts; the expected text is searched for only
    // from there on.
    const size_t body = r.out.find("#define ZELDB_KEYS_H\n");
    ASSERT_NE(std::string::npos, body) << r.out;
    // the names, each key with what it answers and reads (keys_header_test
    // holds the whole text)
    EXPECT_TRUE(Contains(r.out.substr(body),
                         "/* Drv 0x1020: pages per minute (ppm).  Answers int8, 4 bytes; reads no\n"
                         "** parameter. */\n"
                         "#define ZELDB_KEY_SPEED 0x1020\n"
                         "/* LM 0x2001: duplex.  Answers int8, 4 bytes; reads no parameter. */\n"
                         "#define ZELDB_KEY_DUPLEX 0x2001\n"
                         "\n/* Integer parameters: indexes into pIntParams. */\n"
                         "#define ZELDB_PARAM_TRAY 3                          /* input tray */\n"
                         "\n/* String parameters: indexes into ppStringParams. */\n"
                         "#define ZELDB_STRING_PARAM_LABEL 2                  /* label */\n"
                         "\n#endif /* ZELDB_KEYS_H */\n"))
        << r.out;

    // The header is also written with -o into a fresh temporary folder; that file must equal the
    // stdout version byte for byte, and the run prints nothing.
    char dir[] = "/tmp/zeldb_cli_header_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string out = std::string(dir) + "/keys.h";
    // This run uses zeldb while the stdout version came from zeldbc, so it also checks that the
    // two tools write the same header.
    const Outcome w = Zeldb("compile --header keys.zdl -o " + out, inFixtures);
    EXPECT_EQ(0, w.status) << w.err;
    EXPECT_EQ("", w.out + w.err);
    EXPECT_EQ(r.out, ReadFile(out));
    // The file goes first because rmdir removes only an empty folder.
    unlink(out.c_str());
    rmdir(dir);

    // --header together with --symbol is a usage error: status 2, nothing on stdout, a single
    // fixed message.
    const Outcome both = Zeldbc("compile --header --symbol a::b keys.zdl", inFixtures);
    EXPECT_EQ(2, both.status);
    EXPECT_EQ("", both.out);
    EXPECT_EQ("zeldbc: --header and --symbol exclude each other\n", both.err);
}

// decompile keeps the names of the description in use, as of a FILE: the
// fixture is written as the decompiler writes, so it comes back as it is.
TEST(CliCompiler, DecompileKeepsTheDescriptionsNames) {
    const std::string named = kFix + "/../dsl/named.zdl";
    for (const std::string& args : {"--image " + named + " decompile", "decompile " + named}) {
        const Outcome r = Zeldb(args);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(ReadFile(named), r.out) << args;
    }
}

// Bad input: a one-line message on stderr, nothing on stdout, exit status 2.
TEST(CliErrors, BadInputIsAClearMessageNeverACrash) {
    // A path that does not exist, used as the --image prefix of one keys case.
    const std::string missing = "--image " + kFix + "/no_such_file.zdl ";
    // Each case: the arguments, an optional --image prefix, and a fragment that the single stderr
    // line must contain. The cases cover a key above 65535, a byte 0xFF in the printer name, which
    // is not valid UTF-8, negative counts, a folder given where a file is read, and a missing or
    // unknown subcommand.
    const struct {
        std::string args;
        std::string image;
        const char* message;
    } cases[] = {
        {"query foo 1", "", "zeldb: unknown family 'foo' (root, drv, lm, mnt, pa or sm)\n"},
        {"query drv 0x2001", "",
         "zeldb: key 0x2001 is outside the drv family's range 0x1001-0x1FFF; it is a key of "
         "the lm family\n"},
        {"query drv 0x10000", "", "zeldb: key: 0x10000 is out of range (0 to 65535)\n"},
        {"query drv 12x", "", "zeldb: key: '12x' is not a number\n"},
        {"query drv 0x1003 -i 28", "", "zeldb: -i '28': expected INDEX=VALUE\n"},
        {"query drv 0x1003 -i 28=nine", "", "zeldb: -i 28=nine: 'nine' is not a number\n"},
        {"query drv 0x1003 -i 28=0x100000000", "", "is out of range"},
        {"query drv 0x1003 -i 70000=1", "",
         "zeldb: -i index: 70000 is out of range (0 to 65535)\n"},
        {"query drv 0x1003 -i 28=9 --int-count 3", "",
         "--int-count 3 is below the highest -i index"},
        {"query drv 0x1003 --printer \"$(printf '\\377')\"", "",
         "zeldb: printer name is not valid UTF-8\n"},
        {"query drv 0x1003 --buffer -1", "", "zeldb: --buffer"},
        {"query drv 0x1003 --int-count -1", "", "zeldb: --int-count"},
        {"query drv 0x1003 --json --raw", "", "zeldb: --json and --raw exclude each other\n"},
        {"keys", missing, "no_such_file.zdl: cannot read the file: No such file or directory\n"},
        {"keys", "--image " + kFix + " ", "cli: cannot read the file: Is a directory\n"},
        {"check " + kFix, "", "cli: cannot read the file: Is a directory\n"},
        {"tree 0x7777", "", "zeldb: key 0x7777 has no tree in the shipped database\n"},
        {"table 0x1005 --vary 7", kShapes, "zeldb: the trees of key 0x1005 test no value of i7\n"},
        {"table 0x1005 --vary 4,4", kShapes, "zeldb: --vary names i4 twice\n"},
        {"compile /nonexistent/x.zdl", "",
         "zeldb: /nonexistent/x.zdl: cannot read the file: No such file or directory\n"},
        {"tree nothing_named_so", kShapes,
         "zeldb: 'nothing_named_so' names neither a key nor a node of"},
        {"tree 0x1005 --format png", kShapes, "--format"},
        {"frobnicate", "", "zeldb: unknown subcommand 'frobnicate' (see zeldb --help)\n"},
        {"", kShapes, "zeldb: no subcommand given (see zeldb --help)\n"},
    };
    // Every case must exit 2 with stdout empty and exactly one newline on stderr, so each message
    // is one line and is not followed by others.
    for (const auto& c : cases) {
        const Outcome r = Zeldb(c.image + c.args);
        EXPECT_EQ(2, r.status) << c.args << "\n" << r.err;
        EXPECT_EQ("", r.out) << c.args;
        EXPECT_TRUE(Contains(r.err, c.message)) << c.args;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.args << "\n" << r.err;
    }

    // a description with errors: its diagnostics, then one line of ours
    const Outcome r = Zeldb("--image " + kFix + "/../dsl/syntax_error.zdl keys");
    // A database that does not compile: the compiler's diagnostics come first, naming the file,
    // then the tool's own line, with status 2.
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_TRUE(Contains(r.err, "syntax_error.zdl:"));
    EXPECT_TRUE(Contains(
        r.err, "zeldb: " + kFix + "/../dsl/syntax_error.zdl: the description does not compile\n"));

    // a result other than DBR_OK: the answer on stdout, one line on stderr, 1
    const Outcome n = Zeldb("query drv 0x1FFF");
    // A key missing from the directory is an answer, not bad input: status 1, the answer on
    // stdout, and one stderr line naming family, key, result and reason.
    EXPECT_EQ(1, n.status);
    EXPECT_TRUE(Contains(n.out, "result: DBR_NO_KEY (3)\nsize: not written\n"));
    EXPECT_EQ("zeldb: drv 0x1FFF: DBR_NO_KEY: key 0x1FFF is not in the directory\n", n.err);
}

TEST(CliHelp, NoArgumentsGivesTheUsageAndVersionTheVersions) {
    // With no arguments at all, the usage goes to stderr from its first character and the status
    // is 2.
    const Outcome u = Zeldb("");
    EXPECT_EQ(2, u.status);
    EXPECT_EQ("", u.out);
    EXPECT_EQ(0u, u.err.find("usage: zeldb ")) << u.err;
    // Each subcommand must start an indented usage line: a newline, two spaces, the name and a
    // space.
    for (const char* sub : {"query", "explain", "keys", "tree", "table", "diff", "check", "compile",
                            "decompile", "stats"})
        EXPECT_TRUE(Contains(u.err, std::string("\n  ") + sub + " ")) << sub;

    // --version writes to stdout only. Its first line must be "zeldb " followed by nothing but
    // digits and dots up to the newline: find_first_not_of from index 6 must land on the first
    // newline.
    const Outcome v = Zeldb("--version");
    EXPECT_EQ(0, v.status);
    EXPECT_EQ("", v.err);
    // the tool's version, then the shipped database's (Root key 0x0002)
    EXPECT_TRUE(v.out.size() > 6 && v.out.compare(0, 6, "zeldb ") == 0 &&
                v.out.find_first_not_of("0123456789.", 6) == v.out.find('\n'))
        << v.out;
    // The second line carries the shipped database's version text, the answer to root key 0x0002.
    EXPECT_TRUE(Contains(v.out, "\ndatabase 1.32\n"));
}

// Every zeldb subcommand, and the bare tool through the empty entry, answers --help with status 0,
// a usage on stdout and nothing on stderr.
TEST(CliHelp, EveryCommandOfBothToolsHasHelpOnStdout) {
    for (const char* sub : {"", "query", "explain", "keys", "tree", "table", "diff", "check",
                            "compile", "decompile", "stats"}) {
        const Outcome r = Zeldb(std::string(sub) + " --help");
        EXPECT_EQ(0, r.status) << sub;
        EXPECT_TRUE(Contains(r.out, "Usage: zeldb")) << sub;
        EXPECT_EQ("", r.err) << sub;
    }
    // zeldbc is asked with the short -h, and its list includes emit, which zeldb does not offer.
    for (const char* sub : {"", "check", "compile", "emit", "decompile", "stats"}) {
        const Outcome r = Zeldbc(std::string(sub) + " -h");
        EXPECT_EQ(0, r.status) << sub;
        EXPECT_TRUE(Contains(r.out, "Usage: zeldbc")) << sub;
        EXPECT_EQ("", r.err) << sub;
    }
    // zeldbc without arguments prints its usage on stderr with status 2, as zeldb does.
    const Outcome u = Zeldbc("");
    EXPECT_EQ(2, u.status);
    EXPECT_EQ(0u, u.err.find("usage: zeldbc ")) << u.err;
    // Both tools share a version number: the substring from index 6 through the first newline is
    // the version and its newline, e.g. for "zeldb 1.2.3\n" the newline is at 11, so substr(6, 6)
    // gives "1.2.3\n". zeldbc must print exactly "zeldbc " plus that, with no database line.
    EXPECT_EQ("zeldbc " + Zeldb("--version").out.substr(6, Zeldb("--version").out.find('\n') - 5),
              Zeldbc("--version").out);
}

// A usage error: one line in the tool's own words on stderr, nothing on
// stdout, status 2.
TEST(CliErrors, UsageErrorsInTheToolsOwnWords) {
    // The full path of shapes.zdl, for cases that need a real file.
    const std::string f = kFix + "/shapes.zdl";
    // Each stderr must match its message exactly, including the hint naming the subcommand's own
    // --help; emit's missing -o value is reported under compile, and zeldbc does not know zeldb's
    // query.
    const struct {
        bool compiler; // zeldbc, else zeldb
        std::string args;
        std::string message;
    } cases[] = {
        {false, "query", "zeldb: query: missing KEY (see zeldb query --help)\n"},
        {false, "query drv 0x1003 -i",
         "zeldb: query: --int needs a value (see zeldb query --help)\n"},
        {false, "keys --json=1", "zeldb: keys: --json takes no value (see zeldb keys --help)\n"},
        {false, "keys extra", "zeldb: keys: unexpected argument 'extra' (see zeldb keys --help)\n"},
        {false, "keys --frob", "zeldb: keys: unknown option '--frob' (see zeldb keys --help)\n"},
        {false, "--frob", "zeldb: unknown option '--frob' (see zeldb --help)\n"},
        {false, "--image", "zeldb: --image needs a value (see zeldb --help)\n"},
        {false, "tree 0x1003 --depth deep", "zeldb: --depth: 'deep' is not a number\n"},
        {true, "check", "zeldbc: check: missing FILE (see zeldbc check --help)\n"},
        {true, "check a b", "zeldbc: check: unexpected argument 'b' (see zeldbc check --help)\n"},
        {true, "emit -o", "zeldbc: compile: --output needs a value (see zeldbc compile --help)\n"},
        {true, "frobnicate x.zdl", "zeldbc: unknown command 'frobnicate' (see zeldbc --help)\n"},
        {true, "query drv 1", "zeldbc: unknown command 'query' (see zeldbc --help)\n"},
        {true, "check --image " + f + " " + f,
         "zeldbc: check: unknown option '--image' (see zeldbc check --help)\n"},
        {true, "compile " + f + " --symbol 'a b'",
         "zeldbc: --symbol: 'a b' is not a C++ name such as zel::kShippedImage\n"},
    };
    // The tool is picked per case, so messages of both tools are checked by one loop.
    for (const auto& c : cases) {
        const Outcome r = c.compiler ? Zeldbc(c.args) : Zeldb(c.args);
        EXPECT_EQ(2, r.status) << c.args;
        EXPECT_EQ("", r.out) << c.args;
        EXPECT_EQ(c.message, r.err) << c.args;
    }
}

// The description commands are the same commands in both tools: the same
// output, messages and status for the same words.
TEST(CliCommands, BothToolsAnswerTheSameWordsAlike) {
    // dsl is the sibling folder of descriptions used by the compiler's tests.
    const std::string f = kFix + "/shapes.zdl", dsl = kFix + "/../dsl/";
    // The lines cover successes and failures: -Werror, a syntax error, a folder, standard input
    // through "-", the header, JSON stats and a missing file, so error output is compared as well
    // as results.
    for (const std::string& args :
         {"check " + f, "check -Werror " + dsl + "sample.zdl", "check " + dsl + "sample.zdl",
          "check " + dsl + "syntax_error.zdl", "check " + kFix, "check - < " + f,
          "compile " + f + " --symbol fixture::kImage", "emit " + f, "decompile " + f,
          "compile --header " + kFix + "/keys.zdl", "stats " + f, "stats --json " + f,
          "decompile " + dsl + "no_such_file.zdl"}) {
        // Both tools run the same shell text; status and stdout must be identical.
        const Outcome a = Zeldb(args), b = Zeldbc(args);
        EXPECT_EQ(a.status, b.status) << args;
        EXPECT_EQ(a.out, b.out) << args;
        // stderr is compared after each "zeldbc:" in zeldbc's output becomes "zeldb:", so only the
        // tool's name may differ.
        std::string err = b.err;
        // The search starts over after each replacement; it ends because each pass removes one
        // "zeldbc:" and "zeldb:" holds none. 7 is the length of "zeldbc:".
        for (size_t at; (at = err.find("zeldbc:")) != std::string::npos;)
            err.replace(at, 7, "zeldb:");
        EXPECT_EQ(a.err, err) << args;
    }
    // compile writes the C++ tables, as emit does
    EXPECT_TRUE(Contains(Zeldbc("compile " + f).out, "const DataBaseImage kShippedImage"));
    // compile without options writes the same bytes as emit.
    EXPECT_EQ(Zeldbc("compile " + f).out, Zeldbc("emit " + f).out);
}

// A write to stdout that fails is reported, in both tools.
TEST(CliFiles, AFailedWriteToStdoutIsAnError) {
    // /dev/full can be opened but fails every write with ENOSPC, so the error shows up only when
    // output is written or flushed; the tool must still report it and exit 2.
    const Outcome a = Zeldb("keys > /dev/full");
    EXPECT_EQ(2, a.status);
    EXPECT_EQ("zeldb: cannot write to standard output: No space left on device\n", a.err);
    const Outcome b = Zeldbc("decompile " + kFix + "/shapes.zdl > /dev/full");
    EXPECT_EQ(2, b.status);
    EXPECT_EQ("zeldbc: cannot write to standard output: No space left on device\n", b.err);
}

// -o: a regular file is replaced whole, keeping its mode; a link is kept and
// its target replaced; a pipe or a device is written in place; a failure
// names the path and the reason and leaves no temporary file.
TEST(CliFiles, OutputFilesAreWrittenWholeOrNotAtAll) {
    // Each case runs in a fresh folder: setup shell text, then compile with -o, then the expected
    // status and exact stderr, then a check command run in that folder.
    const struct {
        const char* what;
        std::string setup; // shell text run in a fresh folder first
        std::string out;   // the -o argument
        int status;
        std::string err;   // stderr, exactly
        std::string check; // shell text that must succeed in the folder afterwards
    } cases[] = {
        {"an old file keeps its mode", "echo old > t.cpp && chmod 640 t.cpp", "t.cpp", 0, "",
         "[ $(stat -c %a t.cpp) = 640 ] && grep -q kShippedImage t.cpp"},
        {"a new file: 0666 less the umask", "umask 027", "t.cpp", 0, "",
         "[ $(stat -c %a t.cpp) = 640 ]"},
        {"a link stays, its target is replaced",
         "echo old > real.cpp && chmod 600 real.cpp && ln -s real.cpp t.cpp", "t.cpp", 0, "",
         "[ -L t.cpp ] && [ $(readlink t.cpp) = real.cpp ] && [ $(stat -c %a real.cpp) = 600 ] && "
         "grep -q kShippedImage real.cpp"},
        {"a dangling link gets its target", "ln -s made.cpp t.cpp", "t.cpp", 0, "",
         "[ -L t.cpp ] && grep -q kShippedImage made.cpp"},
        {"a named pipe, to its reader", "mkfifo pipe && (timeout 20 cat pipe > got.txt &)", "pipe",
         0, "",
         "for i in 1 2 3 4 5 6 7 8 9 10; do grep -q '^}' got.txt && break; sleep 0.2; done; "
         "[ -p pipe ] && grep -q kShippedImage got.txt"},
        {"a missing folder", "", "no/such/x.cpp", 2,
         "zeldb: no/such/x.cpp: cannot write the file: No such file or directory\n", "true"},
        {"a full device", "", "/dev/full", 2,
         "zeldb: /dev/full: cannot write the file: No space left on device\n", "true"},
        {"a folder", "mkdir d", "d", 2, "zeldb: d: cannot write the file: Is a directory\n",
         "[ -d d ]"},
        {"a write that fails midway", "echo old > t.cpp && trap '' XFSZ && ulimit -f 2", "t.cpp", 2,
         "zeldb: t.cpp: cannot write the file: File too large\n", "[ \"$(cat t.cpp)\" = old ]"},
        {"past the file-size limit, SIGXFSZ not ignored", "echo old > t.cpp && ulimit -f 2",
         "t.cpp", 2, "zeldb: t.cpp: cannot write the file: File too large\n",
         "[ \"$(cat t.cpp)\" = old ]"},
    };
    // Each case gets its own mkdtemp folder, removed at the end of the iteration.
    for (const auto& c : cases) {
        char dir[] = "/tmp/zeldb_cli_out_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        // The setup is chained with && so a failing setup keeps the tool from running, and the cd
        // comes first so that relative -o paths land in the folder. In the umask case, 0666 with
        // umask 027 leaves 0640, the mode the check expects.
        const std::string in =
            "cd " + std::string(dir) + " && " + (c.setup.empty() ? "" : c.setup + " && ");
        // In the two ulimit cases the shell limits the file size; one ignores SIGXFSZ so the write
        // fails with EFBIG, the other leaves the signal at its default, and both must give the
        // same message. In the pipe case a background cat, under a 20-second timeout, reads the
        // FIFO.
        const Outcome r = Zeldb("compile " + kFix + "/shapes.zdl -o " + c.out, in);
        EXPECT_EQ(c.status, r.status) << c.what << "\n" << r.err;
        EXPECT_EQ(c.err, r.err) << c.what;
        EXPECT_EQ("", r.out) << c.what;
        // The check runs in a new shell in the folder; after a failed write it requires the old
        // content "old", so a partial write never replaces the file. The pipe check waits up to 10
        // × 0.2 s for the closing brace line.
        EXPECT_EQ(0, std::system(("cd " + std::string(dir) + " && " + c.check).c_str())) << c.what;
        // no temporary file left behind
        EXPECT_EQ(0,
                  std::system(("cd " + std::string(dir) + " && ! ls -A | grep -q '^[.]'").c_str()))
            << c.what;
        // Removes whatever the case left in the folder, links and pipes included.
        std::system(("rm -rf " + std::string(dir)).c_str());
    }
    // /dev/stdout (a pipe here) and "-" write the same tables to stdout (the
    // opening comment names each command line)
    const Outcome a = Zeldb("compile " + kFix + "/shapes.zdl -o /dev/stdout");
    // -o /dev/stdout writes into the pipe the test reads stdout from.
    EXPECT_EQ(0, a.status) << a.err;
    EXPECT_TRUE(Contains(a.out, "const DataBaseImage kShippedImage"));
    EXPECT_TRUE(Contains(a.out, "shapes.zdl -o /dev/stdout\n*/\n"));
    const std::string b = Zeldb("compile " + kFix + "/shapes.zdl -o -").out;
    EXPECT_EQ(a.out.substr(a.out.find("*/\n")), b.substr(b.find("*/\n")));
}

// table.zdl: one tree holds leaves of 0x1008 and 0x5008; i7 is tested only
// on the way to 0x1009, and case 3 of i4 leads to no leaf of 0x1008.  It
// names key 0x1008 print_resolution and parameter i4 mode.
const std::string kTable = "--image " + kFix + "/table.zdl ";

// Without --vary, table varies each parameter the key's trees test on the way to its leaves, here
// mode and i9, and prints only rows with an answer.
TEST(CliTable, WithoutVaryEveryTestedParameterAndOnlyRowsWithAnswers) {
    Outcome r = Zeldb(kTable + "table 0x1008");
    EXPECT_EQ(0, r.status) << r.err;
    // mode takes 1, 2 and other and i9 takes 0, 1 and other: 3 × 3 = 9 combinations, 5 with an
    // answer, so 4 are hidden. i7 is tested only on the way to 0x1009 and is named in the footer
    // instead of as a column.
    EXPECT_EQ("mode  i9     answer\n"
              "1     0      360 360\n"
              "1     1      720 720\n"
              "2     0      180 180\n"
              "2     1      180 180\n"
              "2     other  180 180\n"
              "4 of 9 combinations have no answer (--all shows them); its trees also test i7\n",
              r.out);

    // --all prints the hidden combinations with their result, and keeps the footer naming i7.
    r = Zeldb(kTable + "table 0x1008 --all");
    EXPECT_TRUE(Contains(r.out, "other  other  DBR_NOT_FOUND\n"));
    EXPECT_TRUE(Contains(r.out, "\nits trees also test i7\n"));

    // a parameter given with -i is not "left out"
    r = Zeldb(kTable + "table 0x1008 -i 7=1 --json");
    // Giving i7 with -i removes it from the footer: alsoTested is empty, while the 5 rows and 4
    // hidden stay.
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(5u, j.at("rows").size());
    EXPECT_EQ(4, j.at("hidden"));
    EXPECT_TRUE(j.at("alsoTested").empty());
    // "any other value": a number no case names, marked as such
    const nlohmann::json other = j["rows"][4].at("params")[1];
    // The fifth row is mode 2 with i9 "other": params[1] is i9, holding a real integer that no
    // case names and a flag marking it so.
    EXPECT_EQ(9, other.at("index"));
    EXPECT_TRUE(other.at("value").is_number_integer());
    EXPECT_EQ(true, other.at("other"));
    // That row answers 180, 180, as every mode-2 row does.
    EXPECT_EQ((std::vector<int>{180, 180}), j["rows"][4].at("value").get<std::vector<int>>());
}

// tree of a key keeps only the branches that lead to its own leaves; the header names the key, its
// name and the tree's root with its location.
TEST(CliTree, OnlyTheBranchesToTheKeysLeaves) {
    Outcome r = Zeldb(kTable + "tree 0x1008");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out,
                         "# tree of key 0x1008 (print_resolution): print (table.zdl:3); only "
                         "the branches to its leaves of 0x1008\n"));
    // Each switch line carries its source location as a trailing comment in a fixed column.
    EXPECT_TRUE(
        Contains(r.out, "print = switch mode {                             # table.zdl:3\n"));
    EXPECT_TRUE(Contains(r.out, "    switch i9 {"));
    EXPECT_TRUE(Contains(r.out, "  case 2: print_resolution: uint8 180, 180"));
    // The i7 switch and case 3 lead only to 0x1009, so they are left out.
    EXPECT_EQ(std::string::npos, r.out.find("switch i7")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("case 3")) << r.out;

    // --all shows the whole tree, with the i7 switch and case 3's 0x1009 leaf.
    r = Zeldb(kTable + "tree 0x1008 --all");
    EXPECT_TRUE(Contains(r.out, "switch i7 {"));
    EXPECT_TRUE(Contains(r.out, "  case 3: 0x1009: int8 2"));

    // a node by its name; --depth cuts below the given level
    r = Zeldb(kTable + "tree print --depth 1");
    // A tree can be named by its node, print; --depth 1 replaces what lies deeper than one level
    // with "{ ... }", while a leaf at that level is still shown in full.
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "  case 1: { ... }"));
    EXPECT_TRUE(Contains(r.out, "  case 3: 0x1009: int8 2"));

    // In JSON, the tree gives its name and its children; print has two on the way to 0x1008's
    // leaves.
    r = Zeldb(kTable + "tree 0x1008 --json");
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ("print", j["trees"][0]["tree"]["name"]);
    EXPECT_EQ(2u, j["trees"][0]["tree"]["children"].size());
}

// --format dot writes a Graphviz digraph: edges carry the case value as label, and leaves are
// boxes with their value and location.
TEST(CliTree, DotOutputIsAGraphvizGraph) {
    Outcome r = Zeldb(kTable + "tree 0x1008 --format dot");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "digraph "));
    EXPECT_TRUE(Contains(r.out, "n7 -> n12 [label=\"0\"];"));
    EXPECT_TRUE(
        Contains(r.out, "[label=\"print_resolution: int16 360, 360\\ntable.zdl:6\", shape=box"));
    // The rendering part needs the dot program; without it the test is skipped after the text
    // checks above have run.
    if (std::system("command -v dot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Graphviz dot is not installed";
    // Four graphs: a key's branches, a named node with --all, a node of the shipped database and a
    // composite key.
    for (const std::string& args :
         {kTable + "tree 0x1008 --format dot", kTable + "tree print --all --format dot",
          std::string("tree paper --format dot"), std::string("tree 0x1019 --format dot")}) {
        // The output is piped to dot -Tsvg in the same shell; dot must accept the graph and finish
        // the SVG.
        r = Zeldb(args + " | dot -Tsvg");
        EXPECT_EQ(0, r.status) << args << "\n" << r.err;
        EXPECT_TRUE(Contains(r.out, "</svg>")) << args;
    }
}

// For option lists and composites, explain ends with a why: line giving the cause; each case exits
// 1.
TEST(CliExplain, OptionListsAndCompositesSayWhy) {
    // In the 0x100D case, -i 3=0 makes the query carry 4 integer parameters, indexes 0 to 3, so
    // parameter 4 is one past them and the reason says the query has 4.
    const struct {
        std::string args;
        const char* why;
    } cases[] = {
        {kShapes + "explain drv 0x1019 -i 4=5",
         "why: part 0 (cmd (shapes.zdl:15)) answered DBR_NOT_FOUND: no leaf of key 0x5008 under "
         "this query (no case matched at cmd (shapes.zdl:15))\n"},
        {"explain drv 0x100D -i 3=0",
         "why: integer parameter 4 (mode) is missing (the query has 4)\n"},
        {"explain drv 0x1017 -i 4=2 -i 9=0 -i 10=0",
         "why: the default entry (key 0x5005) has no leaf\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = Zeldb(c.args);
        EXPECT_EQ(1, r.status) << c.args;
        EXPECT_TRUE(Contains(r.out, c.why)) << c.args;
    }
}

// Each subcommand that prints a result must print valid JSON with --json, whether its status is 0
// or 1.
TEST(CliJson, EverySubcommandThatPrintsAResult) {
    for (const std::string& args :
         {kShapes + "keys --json", kShapes + "explain drv 0x1003 -i 28=9 --json",
          kShapes + "stats --json", kShapes + "tree 0x1005 --json",
          "diff " + kFix + "/diff_a.zdl " + kFix + "/diff_b.zdl --json"}) {
        const Outcome r = Zeldb(args);
        EXPECT_TRUE(r.status == 0 || r.status == 1) << args << "\n" << r.err;
        // accept only tells whether the text parses, without throwing, so the failure message can
        // show the output.
        EXPECT_TRUE(nlohmann::json::accept(r.out)) << args << "\n" << r.out;
    }
    // In the diff JSON each changed key lists groups of combinations that share a leaf on each
    // side, with both values, the leaf locations and the combinations shown.
    const nlohmann::json d = nlohmann::json::parse(
        Zeldb("diff " + kFix + "/diff_a.zdl " + kFix + "/diff_b.zdl --json").out);
    EXPECT_EQ("0x1005", d["keys"][0].at("key"));
    const nlohmann::json g = d["keys"][0].at("groups")[0];
    EXPECT_EQ(nlohmann::json::array({0}), g.at("a").at("value"));
    EXPECT_EQ(nlohmann::json::array({3}), g.at("b").at("value"));
    EXPECT_EQ(9, g.at("a").at("leaf").at("location").at("line"));
    // The shown combination i4 = 0 carries other: true, because no case of the switch names 0.
    EXPECT_EQ(nlohmann::json::parse(R"({"params": [{"index": 4, "type": "int", "value": 0,
                                                     "other": true}]})"),
              g.at("shown")[0]);
    // 0x2002 is in diff_b only, so it is listed as added.
    EXPECT_EQ("0x2002", d["added"][0].at("key"));
    // explain --json carries the result name and the reason as text.
    const nlohmann::json e =
        nlohmann::json::parse(Zeldb(kShapes + "explain drv 0x1003 -i 28=7 --json").out);
    EXPECT_EQ("DBR_NOT_FOUND", e["result"]);
    EXPECT_TRUE(Contains(e["why"].get<std::string>(), "no guard passed"));
}

// "-" reads the description from standard input; its diagnostics then name <stdin>, at the very
// start of stderr.
TEST(CliFiles, StandardInputAndWarningsAsErrors) {
    Outcome r = Zeldb("check - < " + kFix + "/../dsl/syntax_error.zdl");
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_EQ(0u, r.err.find("<stdin>:")) << r.err;
    // --image - loads the database from standard input as well.
    r = Zeldb("--image - keys < " + kFix + "/shapes.zdl");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "0x1005  drv"));
    // -Werror is taken as compilers spell it
    r = Zeldb("check -Werror " + kFix + "/shapes.zdl");
    // -Werror is accepted with a single dash; shapes.zdl has no warnings, so the status stays 0.
    EXPECT_EQ(0, r.status) << r.err;
}

// Keys and parameters can be given by the names the description gives them: print_resolution for
// 0x1008 and mode for i4.
TEST(CliNames, SymbolsWhereverANumberIs) {
    Outcome r = Zeldb(kTable + "query drv print_resolution -i mode=2");
    EXPECT_EQ(0, r.status) << r.err;
    // The text form shows the key's name and the unit (dpi) after the values.
    EXPECT_TRUE(Contains(r.out, "print_resolution: 180, 180 (dpi)\n"));
    EXPECT_EQ("print_resolution",
              nlohmann::json::parse(Zeldb(kTable + "query drv 0x1008 -i 4=2 --json").out)["name"]);
    // keys adds a name column, "-" for a key without a name.
    r = Zeldb(kTable + "keys");
    EXPECT_TRUE(Contains(r.out,
                         "0x1008  drv      print_resolution  root print (table.zdl:3): switch "
                         "on mode, 3 cases\n"));
    EXPECT_TRUE(Contains(r.out, "0x1009  drv      -                 root print (table.zdl:3)"));
    // --vary takes a parameter name as well; with i9 fixed at 1, two rows remain.
    r = Zeldb(kTable + "table 0x1008 --vary mode -i 9=1");
    EXPECT_TRUE(Contains(r.out, "mode  answer\n1     720 720\n2     180 180\n"));
    // An unknown name, or -s given the name of an integer parameter, is a usage error with status
    // 2.
    const struct {
        const char* args;
        const char* message;
    } errors[] = {
        {"query drv no_such_key",
         "zeldb: key: 'no_such_key' is neither a number nor a key named in"},
        {"query drv 0x1008 -i nomode=1",
         "zeldb: -i index: 'nomode' is neither a number nor a parameter"},
        {"query drv 0x1008 -s mode=x", "zeldb: -s index: mode is an integer parameter\n"},
    };
    for (const auto& e : errors) {
        r = Zeldb(kTable + e.args);
        EXPECT_EQ(2, r.status) << e.args;
        EXPECT_TRUE(Contains(r.err, e.message)) << e.args;
    }
}

// The examples of docs/cli.md and the README: an indented block whose first
// line is a zeldb command and whose other lines are its output is run from
// the source tree, and must print exactly that output.
TEST(CliDocs, EveryDocumentedExamplePrintsWhatTheDocsShow) {
    // Counts the examples run, so a change to the docs that hides all of them fails the test
    // instead of passing silently.
    int examples = 0;
    // The docs are read from the source tree, through ZELDB_SOURCE_DIR.
    for (const std::string doc : {"docs/cli.md", "README.md"}) {
        std::istringstream in(ReadFile(std::string(ZELDB_SOURCE_DIR) + "/" + doc));
        std::vector<std::vector<std::string>> blocks;
        std::vector<std::string> block;
        std::string line;
        // Lines indented by four spaces form a block, with the indent removed; any other line,
        // blank ones included, ends the current block, so documented output cannot contain a blank
        // line.
        while (std::getline(in, line)) {
            if (line.rfind("    ", 0) == 0) {
                block.push_back(line.substr(4));
            } else {
                if (!block.empty()) blocks.push_back(block);
                block.clear();
            }
        }
        // A block that reaches the end of the file is kept too.
        if (!block.empty()) blocks.push_back(block);
        for (const auto& b : blocks) {
            // A block counts only with at least two lines, a first line starting "zeldb ", and at
            // least one line that is not a command; blocks of commands alone have no output to
            // compare.
            if (b.size() < 2 || b[0].rfind("zeldb ", 0) != 0 ||
                std::all_of(b.begin(), b.end(),
                            [](const std::string& l) { return l.rfind("zeldb ", 0) == 0; }))
                continue;
            std::string expected;
            // Every line after the command is expected output, each ending in a newline.
            for (size_t i = 1; i < b.size(); i++) expected += b[i] + "\n";
            // The command runs with its six-character "zeldb " prefix removed, in the source
            // folder, so the docs' relative paths resolve.
            const Outcome r =
                Zeldb(b[0].substr(6), "cd '" + std::string(ZELDB_SOURCE_DIR) + "' &&");
            EXPECT_EQ(expected, r.out) << doc << ": " << b[0] << "\n" << r.err;
            examples++;
        }
    }
    // At least 7 examples must be found over both files.
    EXPECT_GE(examples, 7) << "the examples were not found";
}

// Writes a description to a temporary file and returns its path.
std::string TempDescription(const std::string& text) {
    // mkstemp creates the file under a unique name in /tmp.
    char path[] = "/tmp/zeldb_cli_desc_XXXXXX";
    const int fd = mkstemp(path);
    // An empty path signals failure; callers assert that the path is not empty before using it.
    if (fd < 0) return "";
    const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    // A short write also returns empty; on success the char array is copied into the returned
    // string, and the caller removes the file.
    return n == static_cast<ssize_t>(text.size()) ? path : "";
}

// Two descriptions of 0x1020 switching on i4: case 1 changes its last byte, and cases 2 and 3
// share one leaf whose bytes change and grow by one.
TEST(CliDiff, MarksTheChangedBytesAndGroupsByLeaf) {
    const std::string a = TempDescription("root for 0x1020 = switch i4 {\n"
                                          "    case 1: 0x1020: bytes <1B 28 61 01 00 01>\n"
                                          "    case 2, 3: 0x1020: bytes <1B 40>\n"
                                          "}\n");
    const std::string b = TempDescription("root for 0x1020 = switch i4 {\n"
                                          "    case 1: 0x1020: bytes <1B 28 61 01 00 02>\n"
                                          "    case 2, 3: 0x1020: bytes <1B 41 00>\n"
                                          "}\n");
    // Stops the test if either file could not be written.
    ASSERT_FALSE(a.empty() || b.empty());
    // i4 ranges over 1, 2, 3 and other: 4 combinations, 3 of which differ; other has no leaf in
    // either file, so it does not.
    const Outcome r = Zeldb("diff " + a + " " + b);
    EXPECT_EQ(1, r.status) << r.err;
    // substr(5) drops the 5 characters of "/tmp/", since diff names the files without their
    // folder.
    const std::string fa = a.substr(5), fb = b.substr(5); // the file names without /tmp/
    // Combinations are grouped by their pair of leaves, so i4=2 and i4=3 both sit under the line-3
    // group. The changed bytes are bracketed, including the new trailing 00.
    EXPECT_EQ("key 0x1020: 3 of 4 combinations differ\n"
              "  " +
                  fa + ":2 -> " + fb +
                  ":2: 1B 28 61 01 00 01  ->  1B 28 61 01 00 02\n"
                  "    changed bytes: 1B 28 61 01 00 [02]\n"
                  "    i4=1\n"
                  "  " +
                  fa + ":3 -> " + fb +
                  ":3: 1B 40  ->  1B 41 00\n"
                  "    changed bytes: 1B [41] [00]\n"
                  "    i4=2\n"
                  "    i4=3\n",
              r.out);
    unlink(a.c_str());
    unlink(b.c_str());

    // a composite: the part that changed, by its leaves, and only its bytes
    const char* const kComposite = "root head = 0x5008: bytes <1B 40>\n"
                                   "root body = switch i4 { case 1: 0x5008: bytes <1B 28 61 01 00 "
                                   "0%c>  default: 0x5008: bytes <0C> }\n"
                                   "composite 0x1019 = @head, @body\n"
                                   "const 0x0002 text \"1.0\"\n";
    // The composite text is a printf format with a single %c; 256 bytes hold it with room to
    // spare.
    char text[256];
    // '1' or '2' completes the last byte of body's case 1 as 01 or 02.
    std::snprintf(text, sizeof text, kComposite, '1');
    const std::string c = TempDescription(text);
    std::snprintf(text, sizeof text, kComposite, '2');
    const std::string d = TempDescription(text);
    // head answers the same in both, so only part 1, body, is reported, for i4=1; body's default
    // leaf is unchanged, giving 1 of 2 combinations.
    const Outcome rc = Zeldb("diff " + c + " " + d);
    EXPECT_TRUE(Contains(rc.out, "key 0x1019: 1 of 2 combinations differ\n"
                                 "  part 1 " +
                                     c.substr(5) + ":2 -> part 1 " + d.substr(5) +
                                     ":2: 1B 28 61 01 00 01  ->  1B 28 61 01 00 02\n"
                                     "    changed bytes: 1B 28 61 01 00 [02]\n"
                                     "    i4=1\n"))
        << rc.err;
    unlink(c.c_str());
    unlink(d.c_str());
}

// A composite whose first part fails in one database: its handler never
// evaluates the later parts there, so they are not named as changed.
TEST(CliDiff, LeavesOutThePartsAHandlerNeverReached) {
    // In a, head has only case 1; in b, head always answers. body changes from 0C to 0D.
    const std::string a = TempDescription("root head = switch i4 { case 1: 0x5008: bytes <1B> }\n"
                                          "root body = 0x5008: bytes <0C>\n"
                                          "composite 0x1019 = @head, @body\n"
                                          "const 0x0002 text \"1.0\"\n");
    const std::string b = TempDescription("root head = 0x5008: bytes <1B>\n"
                                          "root body = 0x5008: bytes <0D>\n"
                                          "composite 0x1019 = @head, @body\n"
                                          "const 0x0002 text \"1.0\"\n");
    ASSERT_FALSE(a.empty() || b.empty());
    const Outcome r = Zeldb("diff " + a + " " + b);
    EXPECT_EQ(1, r.status) << r.err;
    const std::string fa = a.substr(5), fb = b.substr(5);
    // For i4=1 both heads answer and body's change is shown; for i4=0 a's head fails with
    // DBR_NOT_FOUND, so body is never evaluated there, and only part 0 is reported for that
    // combination.
    EXPECT_EQ("key 0x1019: 2 of 2 combinations differ\n"
              "  part 1 body (" +
                  fa + ":2) -> part 1 body (" + fb +
                  ":2): 0C  ->  0D\n"
                  "    changed bytes: [0D]\n"
                  "    i4=1\n"
                  "  part 0 no leaf -> part 0 head (" +
                  fb +
                  ":1): DBR_NOT_FOUND  ->  1B\n"
                  "    i4=0\n",
              r.out);
    unlink(a.c_str());
    unlink(b.c_str());
}

// explain follows the handler's own steps: the item whose per-item key
// failed, with the walk under the derived record (the varied parameter set to
// that item), and the failures that no single walk shows.
TEST(CliExplain, RecordsTheHandlersSteps) {
    // 0x1016 lists items 1, 2 and 3, each evaluated through key 0x5007, which switches on i8;
    // 0x100C has two items while options category 4 has one; 0x100E's default entry 0x5004 is a
    // single int8.
    const std::string f = TempDescription(
        "const 0x0002 text \"1.0\"\n"
        "const 0x1016 int8 1, 2, 3\n"
        "const 0x5006 int8 7\n"
        "root for 0x5007 = switch i8 { case 1: 0x5007: int8 10  case 2: 0x5007: int8 20 }\n"
        "const 0x5005 int32 2, 1\n"
        "const 0x100C int8 1, 9\n"
        "options 4 { 1: 100 }\n"
        "const 0x100E int8 1\n"
        "options 5 { 1: 1 }\n"
        "const 0x5004 int8 1\n");
    ASSERT_FALSE(f.empty());
    // Locations name the file without its /tmp/ folder.
    const std::string name = f.substr(5);
    // For item 3 the walk sets i8 to 3, overriding the query's -i 8=0, and the switch has only
    // cases 1 and 2, so no case matches, which becomes the reason.
    const struct {
        std::string args;
        std::vector<std::string> lines;
    } cases[] = {
        {"explain drv 0x1016 -i 8=0",
         {"  item 3, key 0x5007:\n    directory: key 0x5007 -> " + name + ":4\n",
          "    " + name +
              ":4: switch on i8, 2 cases; i8 = 3; passed over case 1, case 2  -> no case matched\n",
          "why: item 3: key 0x5007 answered DBR_NOT_FOUND (no case matched at " + name + ":4)\n"}},
        {"explain drv 0x100C -i 4=1",
         {"  2 items, more than the 1 of category 4: DBR_FAILED\n",
          "why: the list has more items than category 4\n"}},
        {"explain drv 0x100E",
         {"  the entry is not an item and a mark (8 bytes): DBR_FAILED\n",
          "why: the default entry (key 0x5004) is not an item and a mark\n"}},
    };
    // Every case is a failure inside a handler, so each exits 1.
    for (const auto& c : cases) {
        const Outcome r = Zeldb("--image " + f + " " + c.args);
        EXPECT_EQ(1, r.status) << c.args << "\n" << r.err;
        for (const std::string& line : c.lines) EXPECT_TRUE(Contains(r.out, line)) << c.args;
    }
    // the items that answered are not shown
    EXPECT_FALSE(Contains(Zeldb("--image " + f + " explain drv 0x1016 -i 8=0").out, "item 1, key"));
    // The description is removed after all cases.
    unlink(f.c_str());
}

// The description repeats case 1 in one switch, which the compiler reports only as a warning.
TEST(CliFiles, WarningsFailOnlyUnderWerror) {
    const std::string f =
        TempDescription("root for 0x1003 = switch i4 { case 1: 0x1003: 1  case 1: 0x1003: 2 }\n");
    ASSERT_FALSE(f.empty());
    // Without a flag the warning goes to stderr and check still succeeds.
    Outcome r = Zeldb("check " + f);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.err, ": warning: "));
    // Both spellings turn warnings into errors: check and compile then exit 1, and compile writes
    // no output.
    for (const char* flag : {"-Werror", "--warnings-as-errors"}) {
        r = Zeldb("check " + std::string(flag) + " " + f);
        EXPECT_EQ(1, r.status) << flag << "\n" << r.err;
        r = Zeldb("compile " + std::string(flag) + " " + f);
        EXPECT_EQ(1, r.status) << flag;
        EXPECT_EQ("", r.out);
    }
    unlink(f.c_str());
}

TEST(CliNames, TheShippedDatabaseSpeaksTheDescriptionsNames) {
    Outcome r = Zeldb("explain drv 0x1003 -i 28=9");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "-> paper (shipped.zdl:"));
    r = Zeldb("tree 0x1003");
    EXPECT_TRUE(Contains(r.out, "# tree of key 0x1003"));
    EXPECT_TRUE(Contains(r.out, ": paper (shipped.zdl:"));
    // The node paper is a guarded list; --depth 1 collapses each guard's body.
    r = Zeldb("tree paper --depth 1");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.out, "paper = guarded "));
    EXPECT_TRUE(Contains(r.out, "  guard 9 { ... }"));
}

// A word the tool does not know, one line on stderr with status 2, names
// the closest word it knows: commands, families, keys, parameters, options,
// nodes.
TEST(CliHelp, DidYouMeanForEveryWordTheToolKnows) {
    // Each case must give status 2, empty stdout and one stderr line; where a known word is close,
    // the message suggests it.
    const struct {
        bool compiler; // zeldbc, else zeldb
        std::string args;
        std::string message;
    } cases[] = {
        {false, "qeury drv 0x1003",
         "zeldb: unknown subcommand 'qeury'; did you mean 'query'? (see "
         "zeldb --help)\n"},
        {true, "chekc x.zdl", "zeldbc: unknown command 'chekc'; did you mean 'check'?"},
        {false, "query dvr 0x1003",
         "unknown family 'dvr' (root, drv, lm, mnt, pa or sm); did you "
         "mean 'drv'?\n"},
        {false, "query drv paper_sise",
         "key: 'paper_sise' is neither a number nor a key named in the shipped database; did you "
         "mean 'paper_size'?\n"},
        {false, kTable + "query drv 0x1008 -i mdoe=1",
         "zeldb: -i index: 'mdoe' is neither a number nor a parameter named in the description; "
         "did you mean 'mode'?\n"},
        {false, kTable + "table 0x1008 --vary mdoe", "did you mean 'mode'?\n"},
        {false, kTable + "table print_resolutoin", "did you mean 'print_resolution'?\n"},
        {false, "tree 0x1003 --forma dot",
         "zeldb: tree: unknown option '--forma'; did you mean '--format'? (see zeldb tree "
         "--help)\n"},
        {false, "keys -json",
         "zeldb: keys: unknown option '-json'; did you mean '--json'? (see "
         "zeldb keys --help)\n"},
        {false, "--imgae x keys", "unknown option '--imgae'; did you mean '--image'?"},
        {false, "tree 0x1003 --format dto",
         "--format: 'dto' is not text, json or dot; did you "
         "mean 'dot'?\n"},
        {false, "tree paepr",
         "zeldb: 'paepr' names neither a key nor a node of the shipped database; did you mean "
         "'paper'?\n"},
        // nothing close: no guess
        {false, "tree zzzzzz", "the shipped database\n"},
        {false, "keys --frob", "unknown option '--frob' (see"},
    };
    // With nothing close, as for zzzzzz or --frob, no suggestion is made: the fragments check that
    // the message runs straight to its usual ending.
    for (const auto& c : cases) {
        const Outcome r = c.compiler ? Zeldbc(c.args) : Zeldb(c.args);
        EXPECT_EQ(2, r.status) << c.args;
        EXPECT_EQ("", r.out) << c.args;
        EXPECT_TRUE(Contains(r.err, c.message)) << c.args;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.args << "\n" << r.err;
    }
}

// Every command that takes a key takes [FAMILY] KEY: the key's range names
// the family, a family given must be the key's, and the old lines still work.
TEST(CliQuery, TheFamilyIsOptionalWhereTheKeyNamesIt) {
    // Each pair must give the same output, error and status with and without the family.
    const struct {
        std::string withFamily, without;
    } same[] = {
        {"query drv 0x1003 -i 28=9", "query 0x1003 -i 28=9"},
        {"query drv paper_size -i paper_code=9 --json", "query paper_size -i paper_code=9 --json"},
        {"query root 2", "query 2"},
        {"explain drv 0x1003 -i 28=7", "explain 0x1003 -i 28=7"},
        {"tree drv 0x1003 --depth 1", "tree 0x1003 --depth 1"},
        {"table drv 0x1003 --vary 28 -i 29=21000", "table 0x1003 --vary 28 -i 29=21000"},
        {kTable + "query drv print_resolution -i mode=2", kTable + "query print_resolution -i "
                                                                   "mode=2"},
    };
    for (const auto& c : same) {
        const Outcome a = Zeldb(c.withFamily), b = Zeldb(c.without);
        // a.out must not be empty, so two empty outputs cannot pass as equal.
        EXPECT_FALSE(a.out.empty()) << c.withFamily << "\n" << a.err;
        EXPECT_EQ(a.out, b.out) << c.without;
        EXPECT_EQ(a.err, b.err) << c.without;
        EXPECT_EQ(a.status, b.status) << c.without;
    }
    // A family that does not match the key's range is an error naming the right family, and 0x5008
    // lies in no family's range, so query refuses it.
    const struct {
        std::string args;
        std::string message;
    } errors[] = {
        {"query lm 0x1003", "zeldb: key 0x1003 is outside the lm family's range 0x2001-0x2FFF; it "
                            "is a key of the drv family\n"},
        {"explain root paper_size", "outside the root family's range"},
        {"table pa 0x1003 --vary 28", "outside the pa family's range"},
        {"tree sm 0x1003", "outside the sm family's range"},
        {"tree drv paper", "zeldb: key: 'paper' is neither a number nor a key named in"},
        {"query 0x5008", "zeldb: key 0x5008 lies in no family's range, so no entry point answers "
                         "it\n"},
        {"query drv", "zeldb: query: missing KEY (see zeldb query --help)\n"},
        {"explain", "zeldb: explain: missing KEY (see zeldb explain --help)\n"},
        {"table", "zeldb: table: missing KEY (see zeldb table --help)\n"},
        {"query drv 0x1003 extra", "zeldb: query: unexpected argument 'extra'"},
    };
    for (const auto& e : errors) {
        const Outcome r = Zeldb(e.args);
        EXPECT_EQ(2, r.status) << e.args;
        EXPECT_EQ("", r.out) << e.args;
        EXPECT_TRUE(Contains(r.err, e.message)) << e.args;
    }
    // The help of each key-taking subcommand shows the family as optional. tree and table still
    // accept an internal key such as 0x5008.
    for (const char* sub : {"query", "explain", "tree", "table"})
        EXPECT_TRUE(Contains(Zeldb(std::string(sub) + " --help").out,
                             std::string("Usage: zeldb ") + sub + " [OPTIONS] [FAMILY] KEY\n"));
    // internal keys stay open to tree and table, which resolve them directly
    EXPECT_EQ(0, Zeldb("tree 0x5008 --depth 0").status);
}

// A parameter is set once: a second -i or -s of it, by number or by name,
// is an error that names both.
TEST(CliQuery, AParameterGivenTwiceIsAnError) {
    // The message names the option that repeats the parameter and the one that set it first, each
    // as typed, by number or by name.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"query drv 0x1003 -i 28=9 -i 28=11",
         "zeldb: -i 28=11 sets integer parameter 28 (paper_code) again: -i 28=9 set it already\n"},
        {kTable + "explain drv 0x1008 -i mode=1 -i 4=2",
         "zeldb: -i 4=2 sets integer parameter 4 (mode) again: -i mode=1 set it already\n"},
        {kShapes + "query drv 0x1005 -i 4=1 -s 1=BK -s s1=CL",
         "zeldb: -s s1=CL sets string parameter 1 again: -s 1=BK set it already\n"},
        {kShapes + "table 0x1005 --vary 4 -s 1=BK --null-string 1",
         "zeldb: --null-string 1 sets string parameter 1 again: -s 1=BK set it already\n"},
        {"diff " + kFix + "/diff_a.zdl " + kFix + "/diff_b.zdl -i 9=1 -i 9=1",
         "zeldb: -i 9=1 sets integer parameter 9 again: -i 9=1 set it already\n"},
    };
    // Even two identical settings, as in the diff case, are rejected.
    for (const auto& c : cases) {
        const Outcome r = Zeldb(c.args);
        EXPECT_EQ(2, r.status) << c.args;
        EXPECT_EQ("", r.out) << c.args;
        EXPECT_EQ(c.message, r.err) << c.args;
    }
}

// query gives the reason explain gives, from the same recording: on stdout
// as `why:` (and in --json), and on the one line of stderr.
TEST(CliQuery, SaysWhyAsExplainDoes) {
    // The printer store for the two printer cases; the other cases pass an empty env.
    const std::string printers = "ZELDB_PRINTER_STORE=" + kFix + "/printers.txt";
    const std::string printer = "--image " + kFix + "/printer.zdl ";
    const struct {
        std::string args, env, why;
    } cases[] = {
        {kTable + "drv 0x1008", "", "integer parameter 4 (mode) is missing (the query has 0)"},
        {kTable + "drv 0x1008 -i mode=1", "", "integer parameter 7 is missing (the query has 5)"},
        {"drv 0x100D -i 3=0", "", "integer parameter 4 (mode) is missing (the query has 4)"},
        {kShapes + "drv 0x1019 -i 4=5", "", "part 0 (cmd (shapes.zdl:15)) answered DBR_NOT_FOUND"},
        {printer + "drv 0x1040 --printer 'Nobody 7'", printers,
         "no printer named 'Nobody 7' could be opened"},
        {printer + "drv 0x1040", printers,
         "the printer-data switch has no printer: the query "
         "names none"},
        // a computed leaf, and a computed part, whose parameters are missing
        {"drv 0x1004 -i 28=256", "",
         "computed kind 2 (custom printable area) reads i29, i30: integer parameter 29 "
         "(custom_width) is missing (the query has 29)"},
        {"drv 0x1019 -i 4=1 -i 9=0 -i 5=1 -i 8=1 -i 6=2 -i 7=4 -i 20=0 -i 28=256", "",
         "computed kind 1 (page format command) reads i29, i30: integer parameter 29"},
    };
    // query and explain run with the same words, and --image inside the args comes after the
    // subcommand.
    for (const auto& c : cases) {
        // --image stands after the command as well as before it
        const Outcome q = Zeldb("query " + c.args, c.env), e = Zeldb("explain " + c.args, c.env);
        EXPECT_EQ(1, q.status) << c.args << "\n" << q.err;
        const size_t at = e.out.find("why: ");
        ASSERT_NE(std::string::npos, at) << c.args << "\n" << e.out;
        // The reason is the text of explain's why: line: at + 5 skips "why: ", and the length runs
        // up to that line's newline.
        const std::string why = e.out.substr(at + 5, e.out.find('\n', at) - at - 5);
        EXPECT_TRUE(Contains(why, c.why)) << c.args;
        // query must print the same reason on a why: line of its own.
        EXPECT_TRUE(Contains(q.out, "\nwhy: " + why + "\n")) << c.args;
        EXPECT_EQ(1, std::count(q.err.begin(), q.err.end(), '\n')) << q.err;
        // The single stderr line ends in ": " and the reason.
        EXPECT_TRUE(Contains(q.err, ": " + why + "\n")) << c.args;
        const Outcome j = Zeldb("query " + c.args + " --json", c.env);
        // --json carries the same text in why.
        EXPECT_EQ(why, nlohmann::json::parse(j.out)["why"]) << c.args;
    }
    // a key whose values read parameters that no branch chooses by has no
    // table, and table says what they read
    EXPECT_TRUE(Contains(Zeldb("table 0x1032").err,
                         "choose by no parameter, but its values read i5, i25, i26 (cIntParams "
                         "27 or more)"));
    // an answer has no reason
    EXPECT_TRUE(nlohmann::json::parse(Zeldb("query 0x1003 -i 28=9 --json").out)["why"].is_null());
    // An answer has no why line in the text form either.
    EXPECT_FALSE(Contains(Zeldb("query 0x1003 -i 28=9").out, "why:"));
    // With --raw the stderr line says there is no value and ends with the node where the reason
    // arose.
    const Outcome raw = Zeldb(kTable + "query 0x1008 --raw");
    EXPECT_EQ("zeldb: drv 0x1008: DBR_NO_PARAM, no value: integer parameter 4 (mode) is missing "
              "(the query has 0), at print (table.zdl:3)\n",
              raw.err);
}

// Whatever the user typed is echoed escaped and bounded: a 130 KB name, or
// a terminal's escape sequence, is one short line.
TEST(CliErrors, EchoedWordsAreEscapedAndBounded) {
    // Shell text that expands to 130000 letters a, quoted so that it stays one argument.
    const std::string huge = "\"$(head -c 130000 /dev/zero | tr '\\0' a)\"";
    // The long word is put in each place where the tool echoes user text: family or key, option
    // names and values, -s, the symbol and the format.
    for (const std::string& args :
         {"query root " + huge, "query " + huge, "query " + huge + " 1", "tree " + huge,
          "query drv 0x1003 -i " + huge + "=1", "query drv 0x1003 -i 28=" + huge, huge,
          "keys --" + huge.substr(1, huge.size() - 2), "query drv 0x1003 -s 1=x -s " + huge,
          "compile " + kFix + "/shapes.zdl --symbol \"x \"" + huge,
          "tree 0x1003 --format " + huge}) {
        const Outcome r = Zeldb(args);
        // Each is rejected with status 2 and a stderr under 400 bytes.
        EXPECT_EQ(2, r.status) << args.substr(0, 40);
        EXPECT_LT(r.err.size(), 400u) << args.substr(0, 40) << "\n" << r.err.substr(0, 400);
        // The echoed word is cut and followed by "... (" and a length beginning with 13000,
        // matching the 130000 characters.
        EXPECT_TRUE(Contains(r.err, "... (13000")) << args.substr(0, 40);
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << args.substr(0, 40);
    }
    // A key holding the control bytes ESC and BEL, given through printf.
    const Outcome r = Zeldb("query drv \"$(printf 'x\\033]0;pwned\\007')\"");
    // They are echoed as the text escapes \x1B and \x07, so no control byte reaches the terminal.
    EXPECT_TRUE(Contains(r.err, "'x\\x1B]0;pwned\\x07'")) << r.err;
}

// Files in two folders with one name are told apart: each location names
// its file from the main description's folder, in keys, tree and explain;
// a file name or an -s value with control bytes is escaped, once.
TEST(CliNames, LocationsTellFilesApartAndAreEscaped) {
    // A fresh folder holds a database with two files of one name, in folders a and b, and a folder
    // whose name holds a terminal escape sequence.
    char tmp[] = "/tmp/zeldb_locations_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmp));
    const std::string dir = tmp, esc = dir + "/e\033[31m";
    ASSERT_EQ(0, std::system(("mkdir -p " + dir + "/db/a " + dir + "/db/b '" + esc + "'").c_str()));
    // main.zdl includes both x.zdl files; each defines one key.
    std::ofstream(dir + "/db/main.zdl") << "include \"a/x.zdl\"\ninclude \"b/x.zdl\"\n";
    std::ofstream(dir + "/db/a/x.zdl") << "root for 0x1003 = { 0x1003: 1 }\n";
    std::ofstream(dir + "/db/b/x.zdl") << "root for 0x1004 = { 0x1004: 2 }\n";
    // This description switches on s0 so that explain echoes a string parameter.
    std::ofstream(esc + "/m.zdl") << "root for 0x1003 = switch s0 { case \"a\": 0x1003: 1 }\n";
    const std::string image = "--image " + dir + "/db/main.zdl ";
    // Locations are named from main.zdl's folder, so a/x.zdl and b/x.zdl stay apart in keys, tree
    // and explain.
    EXPECT_TRUE(Contains(Zeldb(image + "keys").out, "a/x.zdl:1"));
    EXPECT_TRUE(Contains(Zeldb(image + "keys").out, "b/x.zdl:1"));
    EXPECT_TRUE(Contains(Zeldb(image + "tree 0x1004").out, "b/x.zdl:1"));
    EXPECT_TRUE(Contains(Zeldb(image + "explain drv 0x1003").out, "a/x.zdl:1"));
    const std::string escaped = "--image '" + esc + "/m.zdl' ";
    // Neither the escaped folder in the locations nor the -s value with ESC may put a raw ESC byte
    // on stdout, and each output still names m.zdl:1.
    for (const std::string& args :
         {escaped + "keys", escaped + "tree 0x1003",
          escaped + "explain drv 0x1003 -s \"0=$(printf '\\033]0;x')\""}) {
        const Outcome r = Zeldb(args);
        EXPECT_EQ(std::string::npos, r.out.find('\033')) << args << r.out;
        EXPECT_TRUE(Contains(r.out, "m.zdl:1")) << args;
    }
    const Outcome header = Zeldb(escaped + "explain drv 0x1003 -s \"0=$(printf '\\033]0;x')\"");
    // explain's header shows the path and the query's s0 value with each ESC written once as \x1B,
    // not escaped a second time.
    EXPECT_TRUE(Contains(header.out, "e\\x1B[31m/m.zdl, query: s0=\"\\x1B]0;x\""));
    (void)std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
