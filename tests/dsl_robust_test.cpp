// The description compiler and checker on hostile input: the bound on the
// work of one evaluation, chains of names far deeper than any call stack,
// the pool index against the plain pool search, option-list values too long
// for their record, and counts past their 16-bit limits.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "content/content.h"
#include "engine/image.h"
#include "tools/builder/image_builder.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/pool_runs.h"

namespace zel {
namespace {

bool HasProblem(const std::vector<Diagnostic>& diags, const std::string& part) {
    for (const Diagnostic& d : diags)
        if (d.message.find(part) != std::string::npos) return true;
    return false;
}

std::string All(const std::vector<Diagnostic>& diags) {
    std::string s;
    for (const Diagnostic& d : diags) s += FormatDiagnostic(d) + "\n";
    return s;
}

// Seven levels of @name shared 60 times each: 2 KB of acyclic text, 9 deep,
// whose one evaluation would visit some 10^11 nodes.
std::string FanOut() {
    std::string s = "root for 0x2002 = { @l1 }\n";
    for (int i = 1; i <= 6; ++i) {
        s += "def l" + std::to_string(i) + " = {";
        for (int k = 0; k < 60; ++k) s += " @l" + std::to_string(i + 1);
        s += " }\n";
    }
    return s + "def l7 = { 0x2001: 1  0x2002: 2 }\n";
}

TEST(DslCost, AnEvaluationThatVisitsTooManyNodesIsRejectedWithItsKeyAndPath) {
    CompiledImage out;
    std::vector<Diagnostic> diags;
    EXPECT_FALSE(CompileDescription(FanOut(), "fan.zdl", &out, &diags));
    ASSERT_EQ(6u, diags.size()) << All(diags);
    // the error where the key is given, notes down the path at each def
    EXPECT_EQ("1:10: one evaluation of key 0x2002 can visit 140758779662 nodes, more than the "
              "limit of 1000000: a node shared through '@name' is evaluated again on every path "
              "that reaches it",
              std::to_string(diags[0].line) + ":" + std::to_string(diags[0].column) + ": " +
                  diags[0].message);
    EXPECT_EQ(DIAG_ERROR, diags[0].severity);
    for (size_t i = 1; i < diags.size(); ++i) {
        EXPECT_EQ(DIAG_NOTE, diags[i].severity);
        EXPECT_EQ(i == 1 ? 1 : static_cast<int>(i), diags[i].line) << All(diags);
    }
    EXPECT_FALSE(HasProblem(diags, "node 1")) << All(diags);
}

// The figures on small trees, where the costliest evaluation can be counted
// by hand: guards of one value may all pass, guards of others are read and
// skipped; a switch reads its cases and enters one target.
TEST(DslCost, CostsCountEveryNodeAnEvaluationMayRead) {
    struct Case {
        const char* text;
        uint64_t nodes;
        const char* what;
    } cases[] = {
        // list 1, leaf 1, three guards read 3, the two guards of value 1 (2 + 1)
        // against the one of value 2 (4): 1 + 1 + 3 + 4
        {"root for 0x1001 = guarded i1 { guard 1 { 0x1001: 1  0x1001: 2 }  guard 1 { 0x1001: 3 }\n"
         "  guard 2 { 0x1001: 4  0x1001: 5  0x1001: 6  0x1001: 7 }  0x1002: 1 }",
         9, "key 0x1001"},
        // switch 1, three cases, the costlier target 3
        {"root for 0x1003 = switch i1 { case 1, 2: { 0x1003: 1  0x1003: 2 }  default: 0x1003: 3 }",
         7, "key 0x1003"},
        // a string switch also reads each case's label node
        {"root for 0x2001 = switch s1 { case \"A\": 0x2001: 1  case \"B\": 0x2001: 2 }", 6,
         "key 0x2001"},
        // a mask switch also reads its mask node (7); each copy shares m's block
        {"root for 0x2013 = switch i2 & 0xF0 { case 0x10: m = { 0x2013: 1  0x2013: 2 }  default: "
         "0x2013: 0 }\n"
         "root for 0x2014 = { @m  @m  @m }",
         10, "key 0x2014"},
    };
    for (const Case& c : cases) {
        CompiledImage out;
        std::vector<Diagnostic> diags;
        ASSERT_TRUE(CompileDescription(c.text, "t.zdl", &out, &diags)) << c.text << All(diags);
        // node 0 evaluates every root; only keys and composites are reported
        const EvaluationCost cost = CostliestEvaluation(out.Image());
        EXPECT_EQ(c.nodes, cost.nodes) << c.text;
        EXPECT_EQ(c.what, cost.what) << c.text;
        EXPECT_TRUE(CheckImage(out.Image(), 0, c.nodes).empty()) << c.text;
        EXPECT_EQ(1u, CheckImage(out.Image(), 0, c.nodes - 1).size()) << c.text;
    }
}

TEST(DslCost, TheShippedImageIsFarBelowTheBoundAndStatsShowIt) {
    const ImageStats st = ComputeStats(kShippedImage);
    EXPECT_EQ(544u, st.costliest.nodes);
    EXPECT_EQ("key 0x5008", st.costliest.what);
    EXPECT_NE(std::string::npos,
              FormatStats(st).find("costliest evaluation, nodes  544 (key 0x5008; limit 1000000)"));
}

// Long chains of names: each def's case target or copy is the next def, so
// that a recursive pass would nest 40,000 calls.  They compile to an image
// that is simply too deep.
TEST(DslDepth, FortyThousandChainedDefsAreRejectedWithoutCrashing) {
    const int n = 40000;
    std::string viaCases = "root for 0x1001 = switch i1 { case 0: @d0  default: 0x1001: 0 }\n";
    std::string viaCopies = "root for 0x1001 = @d0\n";
    for (int i = 0; i + 1 < n; ++i) {
        const std::string s = std::to_string(i), next = std::to_string(i + 1);
        viaCases += "def d" + s + " = switch i1 { case 1: @d" + next + "  default: 0x1001: 1 }\n";
        viaCopies += "def d" + s + " = { 0x1002: 1  @d" + next + " }\n";
    }
    viaCases += "def d" + std::to_string(n - 1) + " = 0x1001: 7\n";
    viaCopies += "def d" + std::to_string(n - 1) + " = 0x1001: 7\n";
    for (const std::string* text : {&viaCases, &viaCopies}) {
        CompiledImage out;
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(CompileDescription(*text, "chain.zdl", &out, &diags));
        EXPECT_TRUE(HasProblem(diags, "more than the 9 a root's tree may")) << All(diags);
    }
    // a cycle at the end of a long chain is found and named
    std::string cyclic = viaCopies;
    cyclic.replace(cyclic.rfind("0x1001: 7"), 9, "{ @d0 }");
    CompiledImage out;
    std::vector<Diagnostic> diags;
    EXPECT_FALSE(CompileDescription(cyclic, "chain.zdl", &out, &diags));
    EXPECT_TRUE(HasProblem(diags, "cycle: 'd0' contains itself (d0 -> d1 -> "))
        << All(diags).substr(0, 400);
}

// An image of any depth (here a chain of 200,000 sequences, built without the
// compiler) is checked, measured and refused by the decompiler, none of them
// recursing along the chain.
TEST(DslDepth, TheCheckerStatsAndDecompilerWalkADeepImageWithoutRecursion) {
    const uint32_t n = 200000;
    ImageBuilder b;
    b.nodes.push_back(MakeNode(NODE_SEQUENCE, 1, 0, 1));
    for (uint32_t i = 1; i < n; ++i) b.nodes.push_back(MakeNode(NODE_SEQUENCE, i + 1, 0, 1));
    b.bytePool.push_back(1);
    b.nodes.push_back(MakeNode(NODE_UINT8, 0, 0x1001, 1));
    b.directoryKeys.push_back(0x1001);
    b.directoryNodes.push_back(1);
    const DataBaseImage img = b.Image();
    EXPECT_TRUE(CheckImage(img, 0, 0).empty());
    const std::vector<std::string> limited = CheckImage(img);
    ASSERT_EQ(1u, limited.size());
    EXPECT_EQ("nesting depth 200001 exceeds the limit of 10", limited[0]);
    const ImageStats st = ComputeStats(img);
    EXPECT_EQ(n + 1, st.maxDepth);
    EXPECT_EQ(n, st.costliest.nodes); /* key 0x1001 from node 1 */
    EXPECT_NE(std::string::npos, DecompileImage(img).find("cannot be rendered\n!invalid"));
    EXPECT_TRUE(HoldsLeafOfKey(img, 0, 0x1001));
    EXPECT_FALSE(HoldsLeafOfKey(img, 0, 0x1002));
}

// The pool index gives AddRun's position and pool for every run: runs drawn
// from a small alphabet, so that they recur, overlap the pool's end and
// occur across the boundaries of earlier runs.
template <class T, unsigned K>
void SamePoolsAsThePlainSearch(uint32_t alphabet, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<T> plain, indexed;
    dsl::RunIndex<T, K> index;
    for (int op = 0; op < 4000; ++op) {
        std::vector<T> run(rng() % 9);
        for (T& v : run) v = static_cast<T>(rng() % alphabet);
        const uint32_t a = dsl::AddRun(&plain, run);
        const uint32_t b = index.Add(&indexed, run);
        ASSERT_EQ(a, b) << "operation " << op;
        ASSERT_EQ(plain, indexed) << "operation " << op;
    }
}

TEST(DslPools, TheIndexedSearchStoresEveryRunWhereThePlainSearchDoes) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SamePoolsAsThePlainSearch<uint8_t, 4>(3, seed);
        SamePoolsAsThePlainSearch<uint8_t, 4>(40, seed);
        SamePoolsAsThePlainSearch<uint16_t, 2>(5, seed);
        SamePoolsAsThePlainSearch<int32_t, 2>(4, seed);
    }
}

// A leaf that an option list reads into one record word (per item) or two
// (the default entry) must fit there, as the Drv reads it.
TEST(DslCheck, OptionListValuesLongerThanTheirRecordAreRejected) {
    struct Case {
        const char* leaf;
        const char* problem; /* nullptr: accepted */
    } cases[] = {
        {"0x500C: 15002", nullptr},
        {"0x500C: 1, 2",
         "key 0x500C holds 2 number(s), 8 bytes as read; the option list (0x100C, 0x100D) "
         "reads a per-item value into one 4-byte word"},
        {"0x500E: bytes <01 02 03 04 05>", "key 0x500E holds 5 byte(s), 5 bytes as read"},
        {"0x5007: text \"ab\"",
         "key 0x5007 holds a text of 2 character(s) and its NUL, 6 bytes as read"},
        {"0x5003: 1, 1", nullptr},
        {"0x5003: 1, 1, 0", "key 0x5003 holds 3 number(s), 12 bytes as read; the option list "
                            "(0x100C, 0x100D) reads a default entry as 8 bytes"},
        {"0x500D: bytes <01 02 03 04 05 06 07 08 09>",
         "key 0x500D holds 9 byte(s), 9 bytes as read; the option list (0x1014) reads a default"},
        {"0x1003: 1, 2, 3", nullptr}, /* other keys take any length */
    };
    for (const Case& c : cases) {
        CompiledImage out;
        std::vector<Diagnostic> diags;
        const std::string text =
            std::string("root for 0x1010 = guarded i28 { guard 1 { ") + c.leaf + " }  0x1010: 1 }";
        const bool ok = CompileDescription(text, "t.zdl", &out, &diags);
        if (!c.problem) {
            EXPECT_TRUE(ok) << c.leaf << All(diags);
            continue;
        }
        EXPECT_FALSE(ok) << c.leaf;
        EXPECT_TRUE(HasProblem(diags, c.problem)) << c.leaf << "\n" << All(diags);
        ASSERT_FALSE(diags.empty());
        EXPECT_EQ(43, diags[0].column) << c.leaf; /* at the leaf */
    }
}

// A count the image holds in 16 bits is checked as the text is read: the
// item past the limit is reported where it stands, before the rest of the
// block is kept, and the text after the declaration is still read.
TEST(DslErrors, ACountPastItsLimitIsReportedAtTheItemThatPassesIt) {
    const auto lines = [](const char* line, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += line;
        return s;
    };
    std::string cases;
    for (int i = 0; i < 65536; ++i) cases += "case " + std::to_string(i) + ": 0x1001: 1\n";
    const std::string long65535(65535, 'a');
    const struct Case {
        std::string text;
        int line, column;
        const char* message;
    } table[] = {
        {"root for 0x1001 = switch i1 {\n" + cases + "}", 65537, 6,
         "a switch holds at most 65535 cases (this is case 65536)"},
        {"root for 0x1001 = {\n" + lines("0x1001: 1\n", 65536) + "}", 65537, 1,
         "a sequence holds at most 65535 nodes (this is the 65536th)"},
        {"root for 0x1001 = guarded i1 {\n" + lines("0x1001: 1\n", 65536) + "}", 65537, 1,
         "a guarded list holds at most 65535 nodes (this is the 65536th)"},
        {"root for 0x1001 = 0x1001: 0,\n" + lines("1,\n", 65534) + "2", 65536, 1,
         "a value holds at most 65535 numbers (this is the 65536th)"},
        {"const 0x1001 1\n" + lines("root = 0x1001: 1\n", 65535), 65536, 1,
         "a description holds at most 65535 roots (this is the 65536th)"},
        {"root for 0x1001 = 0x1001: text \"a\"\n\"" + long65535 + "\"", 2, 1,
         "a value holds at most 65535 bytes"},
        {"root for 0x1001 = switch s1 {\ncase \"" + long65535 + "a\": 0x1001: 1 }", 2, 6,
         "a label holds at most 65535 bytes"},
    };
    for (const Case& c : table) {
        CompiledImage out;
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(CompileDescription(c.text + "\ndef d = 0x1002: 1 2\n", "t.zdl", &out, &diags));
        auto at = std::find_if(diags.begin(), diags.end(),
                               [&](const Diagnostic& d) { return d.message == c.message; });
        ASSERT_NE(diags.end(), at) << c.message << "\n" << All(diags);
        EXPECT_EQ(c.line, at->line) << c.message;
        EXPECT_EQ(c.column, at->column) << c.message;
        /* "1 2" after the broken declaration: the text went on */
        EXPECT_TRUE(HasProblem(diags, "missing ','")) << c.message << "\n" << All(diags);
    }
}

#ifndef _WIN32
// The programs themselves: zeldbc on a chain of 40,000 defs exits 1 with an
// error, not with a signal.
TEST(DslDepth, ZeldbcRejectsAChainOfFortyThousandDefs) {
    const std::string path = ::testing::TempDir() + "dsl_chain.zdl";
    {
        std::ofstream f(path, std::ios::binary);
        f << "root for 0x1001 = @d0\n";
        for (int i = 0; i + 1 < 40000; ++i)
            f << "def d" << i << " = { 0x1002: 1  @d" << i + 1 << " }\n";
        f << "def d39999 = 0x1001: 7\n";
    }
    const std::string cmd = std::string(ZELDBC_PATH) + " check " + path + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string output;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, got);
    const int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st)) << output;
    EXPECT_EQ(1, WEXITSTATUS(st));
    EXPECT_NE(std::string::npos,
              output.find(":11:5: error: the tree of key 0x1001 nests 40000 levels deep, more "
                          "than the 9 a root's tree may: this block is level 10"))
        << output;
    std::remove(path.c_str());
}

// A line of three million leaves (30 MB) in one sequence fails at its
// 65536th leaf: zeldbc's peak memory stays a small multiple of the text,
// where keeping every leaf's tree took some 50 times its size.
TEST(DslLimits, ZeldbcFailsALineOfMillionsOfLeavesWithinAFewTimesItsSize) {
    const std::string path = ::testing::TempDir() + "dsl_long_line.zdl";
    size_t size = 0;
    {
        std::string text = "root for 0x1001 = {";
        for (int i = 0; i < 3000000; ++i) text += " 0x1001: 1";
        text += " }\n";
        std::ofstream f(path, std::ios::binary);
        f << text;
        size = text.size();
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(ZELDBC_PATH, ZELDBC_PATH, "check", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    struct rusage usage = {};
    ASSERT_EQ(pid, wait4(pid, &st, 0, &usage));
    std::remove(path.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(1, WEXITSTATUS(st));
    /* Under AddressSanitizer freed memory waits in its quarantine (256 MB):
    ** the peak says nothing there. */
#ifndef __SANITIZE_ADDRESS__
    const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0; /* KiB on Linux */
    EXPECT_LT(peak, 8.0 * static_cast<double>(size)) << peak / 1e6 << " MB peak";
#else
    (void)size;
#endif
}
#endif

} // namespace
} // namespace zel
