// The description language: compiling (layout, kinds, pool sharing, names),
// the errors an author sees, round trips through the decompiler, the
// checker on malformed images, and the zeldbc program.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include "engine/image.h"
#include "tools/builder/image_builder.h"
#include "tests/support/read_file.h"
#include "tools/dsl/check.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

// Fixtures are found from ZELDB_SOURCE_DIR, a path fixed when the tests are built, so the
// directory a test runs in does not matter.
std::string Fixture(const std::string& name) {
    return std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl/" + name;
}

// Compiles text that must be valid; fails the test with the errors (the
// fixtures here may well draw warnings).
bool Compile(const std::string& text, CompiledImage* out) {
    std::vector<Diagnostic> diags;
    // The name "t.zdl" only labels the diagnostics; the text itself is compiled from memory.
    const bool ok = CompileDescription(text, "t.zdl", out, &diags);
    // Each error becomes its own failure, so a broken case shows every error at once. Warnings
    // pass silently, and the result is still returned for the caller's ASSERT.
    for (const auto& d : diags)
        if (d.severity == DIAG_ERROR) ADD_FAILURE() << FormatDiagnostic(d);
    return ok;
}

// Two images are the same when every table is: the emitted C++ shows them all.
std::string Tables(const DataBaseImage& img) { return EmitCpp(img, "zel::kImage"); }

// The leaf that a key resolves to under integer and string parameters.
int32_t Resolve(const DataBaseImage& img, uint32_t key, std::vector<int32_t> ints,
                std::vector<const char*> strs, std::vector<uint8_t>* value) {
    // The query points into the by-value vectors ints and strs, which live until Resolve returns,
    // so both reads below see the same parameters.
    DataBaseQuery q = {nullptr,
                       0,
                       static_cast<DWORD>(strs.size()),
                       strs.data(),
                       static_cast<DWORD>(ints.size()),
                       ints.data(),
                       nullptr};
    // ResolveKey fills this leaf. ReadLeafValue then reads its value in two calls: first with a
    // zero size and a null buffer to learn the length, then with a buffer of that length.
    LeafNode leaf{0, 0};
    int32_t rc = ResolveKey(&img, key, &q, &leaf);
    if (rc != DBR_OK) return rc;
    DWORD need = 0;
    rc = ReadLeafValue(&img, &q, 0, nullptr, &need, &leaf);
    // The size query may answer DBR_MORE_DATA or DBR_OK; any other code ends the read and is
    // passed back to the caller.
    if (rc != DBR_MORE_DATA && rc != DBR_OK) return rc;
    // The value is resized to exactly need bytes before the second read, so a longer buffer from
    // an earlier call leaves no old bytes at its end.
    value->assign(need, 0);
    return ReadLeafValue(&img, &q, need, value->data(), &need, &leaf);
}

// ---------------------------------------------------------------- compiling

// The narrowest kind that holds every number, signed before unsigned, unless
// a kind is written.
TEST(DslCompile, NumericLeavesTakeTheNarrowestKindUnlessOneIsWritten) {
    // One written value, the kind the compiler must choose for it, and the count it must store.
    struct Case {
        const char* value;
        uint32_t kind;
        uint32_t count;
    } cases[] = {
        {"1", NODE_INT8, 1},
        {"-128, 127", NODE_INT8, 2},
        {"133", NODE_UINT8, 1},
        {"0, 255", NODE_UINT8, 2},
        {"-1, 200", NODE_INT16, 2},
        {"17603", NODE_INT16, 1},
        {"40000", NODE_UINT16, 1},
        {"-1, 40000", NODE_INT32, 2},
        {"70000", NODE_INT32, 1},
        {"uint16 1, 2", NODE_UINT16, 2},
        {"int32 7", NODE_INT32, 1},
        {"int8 ()", NODE_INT8, 0},
        {"text \"ab\"", NODE_TEXT, 3},
        {"\"ab\"", NODE_TEXT, 3},
        {"<1B 40> \"x\"", NODE_BYTES, 3},
        {"computed 2", NODE_COMPUTED, 2},
    };
    // Each value becomes the one-key description "const 0x2001 ...". For "-1, 200", the -1 rules
    // out the unsigned kinds and 200 is above int8's 127, so int16. For "-1, 40000", 40000 is
    // above int16's 32767, so int32. The counts are 3 for "ab" (two characters and the NUL) and 3
    // for <1B 40> "x" (two bytes and one character), 0 for an empty int8 list, and the written
    // number 2 for computed.
    for (const Case& c : cases) {
        CompiledImage out;
        ASSERT_TRUE(Compile(std::string("const 0x2001 ") + c.value, &out)) << c.value;
        // Node 0 is the sequence of the roots, and this const is the first and only root, so its
        // leaf is node 1.
        const Node leaf = out.tables.nodes[1];
        EXPECT_EQ(c.kind, NodeKindOf(leaf)) << c.value;
        EXPECT_EQ(c.count, NodeCount(leaf)) << c.value;
        EXPECT_EQ(0x2001u, NodeTag(leaf)) << c.value;
    }
}

// Node 0 is the sequence of the roots in declaration order; bodies follow;
// the directory is sorted by key and names roots, node 0 and named nodes.
TEST(DslCompile, LayoutPutsRootsFirstAndSortsTheDirectory) {
    // A const counts as a root here. Node 0 lists three roots at 1..3: the block, the const and
    // the switch. Bodies start at 4: the block's two leaves take 4 and 5, the switch's case sits
    // at 6, and x, the case's target, takes 7. The directory then reads 0x0004→2, 0x1001→3,
    // 0x1003→3, 0x2002→1, 0x5008→0 for top, and 0x6011→7 for @x.
    CompiledImage out;
    ASSERT_TRUE(Compile("root for 0x2002 = { 0x2002: 1  0x2002: 2 }\n"
                        "const 0x0004 1\n"
                        "root for 0x1003, 0x1001 = switch i1 { case 1: x = 0x1003: 5 }\n"
                        "key 0x5008 = top\n"
                        "key 0x6011 = @x\n",
                        &out));
    const auto& n = out.tables.nodes;
    EXPECT_EQ(NODE_SEQUENCE, NodeKindOf(n[0]));
    EXPECT_EQ(1u, NodeIndex(n[0]));
    EXPECT_EQ(3u, NodeCount(n[0]));
    EXPECT_EQ(NODE_SEQUENCE, NodeKindOf(n[1]));
    EXPECT_EQ(4u, NodeIndex(n[1])); // first body right after the roots
    EXPECT_EQ(NODE_INT8, NodeKindOf(n[2]));
    EXPECT_EQ(NODE_SWITCH, NodeKindOf(n[3]));
    EXPECT_EQ(6u, NodeIndex(n[3])); // after the first root's two children
    EXPECT_EQ(7u, NodeIndex(n[6])); // the case's target follows its block
    EXPECT_EQ(7u, out.names.at("x"));
    EXPECT_EQ((std::vector<uint16_t>{0x0004, 0x1001, 0x1003, 0x2002, 0x5008, 0x6011}),
              out.tables.directoryKeys);
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 3, 1, 0, 7}), out.tables.directoryNodes);
    // The compiler's own layout must also meet every rule the checker holds.
    EXPECT_TRUE(CheckImage(out.Image()).empty());
}

// Equal runs are stored once: texts, bytes 0 and 1, 16-bit pairs, labels
// (the empty label too), range pairs.
TEST(DslCompile, PoolsShareEqualRuns) {
    // The uint16 pair must share the run of the int16 pair with the same numbers, so a run is
    // shared by its stored 16-bit values, whatever the kind.
    CompiledImage out;
    ASSERT_TRUE(
        Compile("const 0x0002 text \"1.32\"\n"
                "const 0x0003 text \"1.32\"\n"
                "const 0x0004 1\n"
                "const 0x0005 0\n"
                "const 0x0006 1\n"
                "const 0x0007 0\n"
                "const 0x1003 21000, 29700\n"
                "const 0x1004 uint16 21000, 29700\n"
                "const 0x1005 29700\n"
                "root for 0x2009 = switch s0 { case \"BK\": 0x2009: 1  case \"\": 0x2009: 2 }\n"
                "root for 0x200F = switch s1 { case \"BK\", \"K\": 0x200F: 1 }\n"
                "root for 0x2010 = switch i1 { case 1..5: 0x2010: 1  case 1..5: 0x2010: 2 }\n",
                &out));
    // Each const is a root, so the leaves are numbered in text order from node 1. n[1] and n[2]
    // are the two texts, and n[3]..n[6] are the bytes 1, 0, 1, 0. n[7] and n[8] are the int16 and
    // uint16 pairs, and n[9] is the lone 29700.
    const auto& n = out.tables.nodes;
    EXPECT_EQ(NodeIndex(n[1]), NodeIndex(n[2]));     // "1.32" once
    EXPECT_EQ(NodeIndex(n[3]), NodeIndex(n[5]));     // byte 1 once
    EXPECT_EQ(NodeIndex(n[4]), NodeIndex(n[6]));     // byte 0 once
    EXPECT_EQ(NodeIndex(n[7]), NodeIndex(n[8]));     // the pair once
    EXPECT_EQ(NodeIndex(n[7]) + 1, NodeIndex(n[9])); // inside the pair
    EXPECT_EQ("BKK", out.tables.stringPool);         // labels whole, once each
    // Labels are bytes nodes with tag 0. The loop takes the empty one and the first two of length
    // 2, the two "BK" labels. bkAt starts at 9, so a label that is not found fails the checks
    // below.
    const auto& labels = out.tables.nodes;
    uint32_t emptyAt = 0, bkAt[2] = {9, 9}, found = 0;
    for (const Node& l : labels) {
        if (NodeKindOf(l) != NODE_BYTES || NodeTag(l) != 0) continue;
        if (NodeCount(l) == 0) emptyAt = NodeIndex(l);
        if (NodeCount(l) == 2 && found < 2) bkAt[found++] = NodeIndex(l);
    }
    EXPECT_EQ(2u, emptyAt); // the empty label sits at the end when met
    EXPECT_EQ(0u, bkAt[0]);
    EXPECT_EQ(0u, bkAt[1]);                     // "BK" of the second switch reuses the first
    EXPECT_EQ(2u, out.tables.int16Pool.size()); // 29700 inside the pair
    EXPECT_EQ((std::vector<int32_t>{1, 5}), out.tables.int32Pool); // one range pair
    // The pool opens with "1.32" and its NUL, then the byte 1; the second text and the second 1
    // add nothing after them.
    EXPECT_EQ(std::string("1.32\0\1", 6),
              std::string(out.tables.bytePool.begin(), out.tables.bytePool.begin() + 6));
}

// Names: a case target shared by reference is one node; a reference in a
// child position copies the node's words and shares its block; composite
// parts and directory keys resolve to node numbers; a def is laid out where
// it is first used.
TEST(DslCompile, NamedNodesAreSharedByReference) {
    // By the checks below: root 1 is the i4 switch, with its two cases at sw and sw+1 and d after
    // them at sw+2. part, the i9 switch, holds a case and a default whose target is d again. The
    // block of root 2 starts with a copy of part.
    CompiledImage out;
    ASSERT_TRUE(Compile("root for 0x1001 = switch i4 { case 1: @d  case 2: part = switch i9 {"
                        " case 0: 0x5008: <1B>  default: @d } }\n"
                        "root for 0x1002 = { @part 0x1002: 1 }\n"
                        "def d = { 0x1001: 9  0x5008: <1C> }\n"
                        "composite 0x1019 = @part, @d\n",
                        &out));
    const auto& n = out.tables.nodes;
    // part and d are node numbers taken from the compiler's name table.
    const uint32_t part = out.names.at("part"), d = out.names.at("d");
    const uint32_t sw = NodeIndex(n[1]);
    EXPECT_EQ(d, NodeIndex(n[sw]));                     // case 1 -> d
    EXPECT_EQ(d, NodeIndex(n[NodeIndex(n[part]) + 1])); // default -> d
    // The copy is the first child of root 2's block. It has the same two words as part, so it
    // reads part's case block without a second one being laid out.
    const uint32_t copy = NodeIndex(n[2]);
    EXPECT_EQ(n[part].ref, n[copy].ref); // the copy shares the block
    EXPECT_EQ(n[part].info, n[copy].info);
    // Composite parts are stored as node numbers, in the order written.
    EXPECT_EQ((std::vector<uint32_t>{part, d}), out.tables.compositeParts);
    EXPECT_EQ(d, sw + 2); // laid out at its first use
}

// The compiled trees answer as written, through the engine.
TEST(DslCompile, CompiledTreesAnswerThroughTheEngine) {
    CompiledImage out;
    // sample.zdl goes through Compile, so its warnings pass and only errors fail the test.
    ASSERT_TRUE(Compile(ReadFile(Fixture("sample.zdl")), &out));
    const DataBaseImage img = out.Image();
    std::vector<uint8_t> v;
    // Twenty-nine integer parameters, all 0 except the last, which sets parameter 28 to 9.
    ASSERT_EQ(DBR_OK, Resolve(img, 0x1003, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9},
                              {}, &v));
    ASSERT_EQ(8u, v.size());
    // Values come back little-endian, so v[0] | v[1] << 8 rebuilds the first 16-bit number of the
    // leaf.
    EXPECT_EQ(21000, v[0] | v[1] << 8);
    EXPECT_EQ(DBR_OK, Resolve(img, 0x0012, {}, {"RDC"}, &v)); // a shared case target
    std::string text;
    // The text is read two bytes to a character, keeping only the low byte. The expected string
    // holds 11 characters, the last a NUL, so 22 bytes yield the whole text.
    for (size_t i = 0; i + 1 < v.size(); i += 2) text += static_cast<char>(v[i]);
    EXPECT_EQ(std::string("TovSLM_SFA", 11), text);
    EXPECT_EQ(DBR_OK, Resolve(img, 0x2013, {0, 0, 0x1D123}, {}, &v));
    EXPECT_EQ(1, v[0]);
    EXPECT_EQ(DBR_OK, Resolve(img, 0x2001, {0, -5}, {}, &v)); // range -5..5
    // v[4] and v[5] are the third 16-bit number of the value.
    EXPECT_EQ(5010, v[4] | v[5] << 8);
    EXPECT_EQ(DBR_OK, Resolve(img, 0x2009, {}, {}, &v)); // the copied guard
    EXPECT_EQ(7, v[0]);
}

// ------------------------------------------------------------------ errors

// One fixture per kind of error; its first line holds the expected
// "line:col: message" of the first diagnostic.
TEST(DslErrors, EachFixtureReportsItsErrorWithPosition) {
    // duplicate_name.zdl is in this list but not in the zeldbc list further down.
    const char* files[] = {"syntax_error.zdl",     "unknown_reference.zdl", "cycle.zdl",
                           "default_not_last.zdl", "out_of_range.zdl",      "duplicate_key.zdl",
                           "duplicate_name.zdl"};
    for (const char* f : files) {
        const std::string path = Fixture(f);
        const std::string text = ReadFile(path);
        // Each fixture must open with "# expect: ", which is ten characters, so the expected text
        // is the rest of the first line from offset 10. A first line "# expect: 3:5: unknown name"
        // expects "3:5: unknown name".
        ASSERT_EQ(0u, text.find("# expect: ")) << f;
        const std::string expected = text.substr(10, text.find('\n') - 10);
        CompiledImage out;
        std::vector<Diagnostic> diags;
        // LoadDescriptionFile reads from path, and the first diagnostic must carry that same path
        // as its file.
        EXPECT_FALSE(LoadDescriptionFile(path, &out, &diags)) << f;
        ASSERT_FALSE(diags.empty()) << f;
        EXPECT_EQ(path, diags[0].file);
        EXPECT_EQ(expected, std::to_string(diags[0].line) + ":" + std::to_string(diags[0].column) +
                                ": " + diags[0].message)
            << f;
    }
}

// Several independent mistakes are all reported, in the order of the text.
TEST(DslErrors, IndependentErrorsAreAllReported) {
    CompiledImage out;
    std::vector<Diagnostic> diags;
    EXPECT_FALSE(
        CompileDescription("const 0x0002 text \"1.32\"\n"
                           "const 0x0002 5\n"
                           "root for 0x1000 = { 0x1000 1 }\n"
                           "root for 0x1001 = switch i1 { default: 0x1001: 1  case 2: 0x1001: 2 }\n"
                           "const 0x1002 uint8 -1\n",
                           "m.zdl", &out, &diags));
    std::vector<int> lines;
    for (const auto& d : diags) lines.push_back(d.line);
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), lines);
}

// Further mistakes and the first message each gives, with its position.
TEST(DslErrors, MessagesNameTheProblemWhereItIs) {
    // A text and the exact first diagnostic it must draw, as "line:col: message"; later
    // diagnostics are not checked.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"root for 0x1 = switch locale 7 { case 1: 0x1: 1 }",
         "1:16: a locale switch takes the selector 0x500F (the user's country code)"},
        {"root for 0x1 = { a = 0x1: 1 }\ncomposite 0x1019 = @a",
         "2:20: composite part '@a' holds no leaf of key 0x5008 (the command key)"},
        {"root for 0x1 = { 0x1: 1 }\ndef spare = 0x2: 2", "2:5: 'spare' is defined but never used"},
        {"root for 0x1 = switch i1 { }", "1:16: a switch needs at least one case"},
        {"root for 0x1 = guard 3 { }", "1:16: a guard needs at least one node"},
        {"root for 0x1 = switch i1 { case \"BK\": 0x1: 1 }",
         "1:33: only a string switch ('switch sN') takes labels"},
        {"root for 0x1 = switch s1 { case 4: 0x1: 1 }",
         "1:33: a string switch takes labels in double quotes"},
        {"root for 0x1 = switch i1 { case 9..2: 0x1: 1 }",
         "1:33: the range's low bound is above its high bound"},
        {"const 0x1 float 1", "1:11: expected a value or a kind (int8 uint8 int16 uint16 int32 "
                              "text bytes computed), found 'float'"},
        {"const 0x1 computed 6", "1:20: computed kind 6 is out of range (1..5)"},
        {"const 0x1 1\nparamset b <00 00>", "2:10: a part B record has 40 bytes; this one has 2"},
        {"const 0x1 1\nparamset selector (1, 0, 1, 1, 2) -> (0, 0, 0, 0)",
         "2:10: record number 0 is beyond part A (0 records)"},
        {"const 0x1 1\ncomposite 0x1019 = @x", "2:20: unknown name '@x'"},
        {"const 0x1 1\noptions 4 { 1: 2 }\noptions 4 { 3: 4 }",
         "3:1: duplicate option category 4 (first given at line 2)"},
        {"const 0x1 \"a\\q\"", "1:13: unknown escape '\\q' (known: \\\\ \\\" \\n \\t \\r \\xHH)"},
        {"const 0x1 <1B 4>", "1:16: odd number of hexadecimal digits in a byte string"},
        {"root for 0x1 = $", "1:16: unexpected character '$'"},
        {"root for 0x1 = guarded x28 { 0x1: 1 }",
         "1:24: expected an integer parameter ('i28') after 'guarded', found 'x28'"},
    };
    for (const Case& c : cases) {
        CompiledImage out;
        std::vector<Diagnostic> diags;
        // The text must be rejected, and at least one diagnostic must exist before diags[0] is
        // read.
        EXPECT_FALSE(CompileDescription(c.text, "e.zdl", &out, &diags)) << c.text;
        ASSERT_FALSE(diags.empty()) << c.text;
        EXPECT_EQ(c.expected, std::to_string(diags[0].line) + ":" +
                                  std::to_string(diags[0].column) + ": " + diags[0].message)
            << c.text;
    }
}

// Whatever the text, the compiler answers with diagnostics, never a crash.
TEST(DslErrors, MalformedTextNeverCrashes) {
    // The texts include an empty text, cut-off tokens, bad hex, a key above 16 bits, oversized
    // numbers, self and mutual references, stray bytes and 5000 open braces.
    const std::string texts[] = {
        "",
        "root",
        "root for = ",
        "{{{{",
        "const 0x1 \"unterminated",
        "const 0x1 <1B 4",
        "const 0x1 <1G>",
        "const 0x10000 1",
        "root for 0x1 = switch i99999999999 { }",
        "root for 0x1 = switch i1 { }",
        "root for 0x1 = { }",
        "root for 0x1 = guarded i1 { guard 70000 { 0x1: 1 } }",
        "root for 0x1 = switch s1 { case 5: 0x1: 1 }",
        "root for 0x1 = switch i1 { case \"x\": 0x1: 1 }",
        "root for 0x1 = a = b = 0x1: 1",
        "root for 0x1 = { @a }  def a = { @a }",
        "def a = @b def b = @a root for 0x1 = { @a }",
        "key 0x1 = @nowhere",
        "composite 0x1019 = @nowhere",
        "paramset a <00>",
        "paramset selector (1,2,3,4,5) -> (9,9,9,9)",
        "options 1 { }",
        "const 0x1 99999999999999999999999999",
        "\x01\x02\xff",
        std::string(5000, '{'),
    };
    // Every text must both fail and give at least one diagnostic. Messages cut the text to 60
    // characters so that the brace text does not flood the log.
    for (const std::string& t : texts) {
        CompiledImage out;
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(CompileDescription(t, "x.zdl", &out, &diags)) << t.substr(0, 60);
        EXPECT_FALSE(diags.empty()) << t.substr(0, 60);
    }
}

// -------------------------------------------------------------- round trips

void ExpectRoundTrip(const std::string& text, const std::string& what) {
    CompiledImage first, second;
    ASSERT_TRUE(Compile(text, &first)) << what;
    const std::string rendered = DecompileImage(first.Image());
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(CompileDescription(rendered, "decompiled.zdl", &second, &diags))
        << what << "\n"
        << (diags.empty() ? "" : FormatDiagnostic(diags[0])) << "\n"
        << rendered;
    // Tables compares the emitted C++ of every table, so any difference in node order, pools or
    // directory shows up here.
    EXPECT_EQ(Tables(first.Image()), Tables(second.Image())) << what << "\n" << rendered;
}

TEST(DslRoundTrip, DecompiledDescriptionsCompileToTheSameTables) {
    ExpectRoundTrip(ReadFile(Fixture("sample.zdl")), "sample.zdl");
    // forward references: a copy and a case target named further on
    ExpectRoundTrip("root for 0x1 = { @later  0x1: 1 }\n"
                    "root for 0x2 = switch i0 { case 1: @t  case 2: { t = 0x2: 5 } }\n"
                    "root for 0x3 = later = { 0x3: 3 }\n",
                    "forward references");
    // node 0 as a composite part
    ExpectRoundTrip("root for 0x1 = { 0x5008: <1B> }\ncomposite 0x1019 = top, @c\n"
                    "root = { c = 0x5008: <1C> }\n",
                    "top as a part");
    // a def used first as a copy, then as a target, then by a key only
    ExpectRoundTrip("def a = { 0x1: 1 }\n def b = 0x7: 7\n"
                    "root for 0x1 = { @a }\n"
                    "root for 0x2 = switch i0 { case 1: @a  default: 0x2: 2 }\n"
                    "key 0x7 = @b\n",
                    "defs");
}

TEST(DslRoundTrip, ShippedDescriptionRoundTripsWhenPresent) {
    const std::string path = std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl";
    const std::string text = ReadFile(path);
    // An empty read is taken as a missing file, and the test is skipped rather than failed.
    if (text.empty()) GTEST_SKIP() << "no content/shipped.zdl";
    ExpectRoundTrip(text, "shipped.zdl");
}

// An image laid out another way (the builder places leaves before their
// containers) answers as well as a compiled one, but no description compiles
// to it: the checker says where it departs from the compiler's layout and the
// decompiler refuses it, rather than write a text that compiles to other
// tables.
TEST(DslRoundTrip, ForeignLayoutsAreRejectedWhereTheyDepart) {
    // The image is built with ImageBuilder rather than compiled. The shared int16 pair is placed
    // first, so node 0 is a leaf, and the keys enter the directory in the order written: 0x1003,
    // 0x500E, 0x2001.
    ImageBuilder b;
    Node shared = b.Int16(0x1003, {21000, 29700});
    b.Key(0x1003, b.GuardedList(28, {b.Guard(11, {b.Int16(0x1003, {14800, 21000})}),
                                     b.Guard(9, {b.Int8(0x500E, {1}), shared})}));
    // 0x500E names whichever node is last in the table at this point.
    b.KeyToNode(0x500E, static_cast<uint32_t>(b.nodes.size() - 1));
    b.Key(0x2001, b.StringSwitch(1, {b.StringCase("BK", b.Int8(0x2001, {2})),
                                     b.Default(b.Int8(0x2001, {21}))}));
    const DataBaseImage original = b.Image();
    // The structure checks alone pass, so the engine can use this image; only the compiler's form
    // rules fail.
    EXPECT_TRUE(CheckImageScoped(original, SHIPPED_MAX_DEPTH, MAX_EVALUATION_COST, nullptr,
                                 CHECK_STRUCTURE, nullptr)
                    .empty());
    const std::vector<std::string> problems = CheckImage(original);
    // Exactly two problems: node 0's kind, and 0x2001 at position 2 after 0x500E. No other part of
    // the builder's layout is reported.
    ASSERT_EQ(2u, problems.size());
    EXPECT_EQ("node 0 is of kind int16, where a compiled image has the sequence of its roots",
              problems[0]);
    EXPECT_EQ("directory: key 0x2001 at position 2 comes after key 0x500E; a compiled directory "
              "is sorted by key",
              problems[1]);
    EXPECT_NE(std::string::npos, DecompileImage(original).find("!invalid"));
}

// ------------------------------------------------------------------ checker

std::string ZeroRecord(size_t n) {
    // Builds a byte string of n zero bytes, "<00 00 ...>", with one space between bytes. It is
    // used for paramset records, whose sizes the compiler checks (40 bytes for part B).
    std::string s = "<";
    for (size_t i = 0; i < n; ++i) s += i ? " 00" : "00";
    return s + ">";
}

// A valid image, then broken one way per case: the checker names each fault.
TEST(DslCheck, MalformedImagesAreReported) {
    // Node 0 holds the four roots in order: 1 is the guarded list gl, 2 the string switch ss, 3
    // the mask switch ms, and 4 the block seq, whose first child is the text. The cases below
    // reach into these by number.
    const std::string text =
        "root gl for 0x1001 = guarded i28 { guard 9 { 0x1001: 1000, 2000 } }\n"
        "root ss for 0x2001 = switch s1 { case \"BK\": 0x2001: 2  default: 0x2001: 3 }\n"
        "root ms for 0x2013 = switch i2 & 0xF000 { case 5..9: 0x2013: 1  default: 0x2013: 0 }\n"
        "root seq for 0x0002 = { 0x0002: text \"1.32\"  part = 0x5008: <1B 40> }\n"
        "composite 0x101B = @part\n"
        "options 4 { 1: 15002 }\n"
        "paramset selector (1, 0, 1, 1, 2) -> (0, 0, 0, 0)\n"
        "paramset a " +
        ZeroRecord(48) + "\nparamset b " + ZeroRecord(40) + "\nparamset c " + ZeroRecord(36) +
        "\nparamset d " + ZeroRecord(48) + "\n";
    CompiledImage base;
    ASSERT_TRUE(Compile(text, &base));
    // The base image must pass every check, so each case below fails only through its own change.
    ASSERT_TRUE(CheckImage(base.Image()).empty());

    // Nodes is a reference type, so edits through n change broken.tables itself.
    typedef std::vector<Node>& Nodes;
    struct Case {
        const char* what;
        std::function<void(ImageBuilder&)> breakIt;
        const char* expected;
    } cases[] = {
        {"child beyond the table",
         [](ImageBuilder& b) { b.nodes[1].ref = MakeNode(NODE_GUARDED_LIST, 9999, 0, 0).ref; },
         "lie beyond the"},
        {"cycle",
         [](ImageBuilder& b) {
             // The guard under gl gets its own number as its child index, so it contains itself.
             Nodes n = b.nodes;
             n[NodeIndex(n[1])].ref = MakeNode(NODE_GUARD, NodeIndex(n[1]), 0, 0).ref;
         },
         "cycle"},
        {"default not last",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             // Swapping the string switch's two case nodes puts the default first.
             std::swap(n[NodeIndex(n[2])], n[NodeIndex(n[2]) + 1]);
         },
         "is not its last case"},
        {"empty container", [](ImageBuilder& b) { b.nodes[4].info = 0; }, "an empty sequence"},
        {"label not bytes",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             // A case's info word holds the number of its label node; that label node's ref word
             // is then replaced by an int8's.
             uint32_t l = n[NodeIndex(n[2])].info;
             n[l].ref = MakeNode(NODE_INT8, 0, 0, 0).ref;
         },
         "not bytes"},
        {"label beyond the StringPool",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             uint32_t l = n[NodeIndex(n[2])].info;
             // The label's info word becomes 50, which is tag 0 and a length of 50, past the end
             // of the two-character StringPool.
             n[l].info = 50;
         },
         "beyond the StringPool"},
        {"mask switch without mask",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             // Adding 1 to the ref word moves the switch's first child one node on, so that child
             // is no longer the mask node.
             n[3].ref += 1;
         },
         "is not a mask node"},
        {"range pair beyond the pool",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             // Two steps down from the mask switch is the node whose info word places a range
             // pair. The value 100 lies past the two-entry Int32Pool.
             n[NodeIndex(n[NodeIndex(n[3])])].info = 100;
         },
         "range pair"},
        {"text without NUL",
         [](ImageBuilder& b) {
             // Node 4's first child is the text, and its last byte, the NUL, is overwritten.
             Node t = b.nodes[NodeIndex(b.nodes[4])];
             b.bytePool[NodeIndex(t) + NodeCount(t) - 1] = 'x';
         },
         "terminating NUL"},
        {"unreachable node",
         [](ImageBuilder& b) { b.nodes.push_back(MakeNode(NODE_INT8, 0, 1, 1)); }, "unreachable"},
        {"composite part without 0x5008", [](ImageBuilder& b) { b.compositeParts[0] = 1; },
         "holds no leaf of key 0x5008"},
        {"composite part beyond the table", [](ImageBuilder& b) { b.compositeParts[0] = 70000; },
         "beyond the"},
        {"option items beyond the table", [](ImageBuilder& b) { b.optionItemCounts[0] = 5; },
         "beyond the item table"},
        {"selector record beyond part A", [](ImageBuilder& b) { b.parameterSetSelectors[10] = 7; },
         "record 7 is beyond part A"},
        {"kind 0", [](ImageBuilder& b) { b.nodes[4].ref = MakeNode(0, 0, 0, 0).ref; },
         "invalid node kind 0"},
        {"kind 22", [](ImageBuilder& b) { b.nodes[4].ref = MakeNode(22, 0, 0, 0).ref; },
         "invalid node kind 22"},
        {"leaf run beyond its pool",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             // g is gl's guard. Its first child, the 1000, 2000 leaf, becomes an int16 run
             // starting at 1000, far past the pool.
             uint32_t g = NodeIndex(n[1]);
             n[NodeIndex(n[g])].ref = MakeNode(NODE_INT16, 1000, 0, 0).ref;
         },
         "beyond the pool"},
        {"directory node beyond", [](ImageBuilder& b) { b.directoryNodes[0] = 5000; },
         "names node 5000"},
        {"duplicate directory key",
         [](ImageBuilder& b) { b.directoryKeys[1] = b.directoryKeys[0]; }, "appears twice"},
        {"case in a sequence",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             // The block's first child becomes a case node, which only a switch may hold.
             n[NodeIndex(n[4])] = MakeNodeWide(NODE_CASE, 1, 5);
         },
         "outside any switch"},
        {"label node evaluated",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             // Directory entry 0 is pointed at the first case's label node, which then is both a
             // label and a node the engine would evaluate.
             b.directoryNodes[0] = n[NodeIndex(n[2])].info;
         },
         "is also evaluated"},
        {"inverted range", [](ImageBuilder& b) { std::swap(b.int32Pool[0], b.int32Pool[1]); },
         "matches nothing"},
        {"computed kind 9",
         [](ImageBuilder& b) {
             Nodes n = b.nodes;
             // A computed leaf with kind 9, outside the 1..5 range that the compiler accepts.
             n[NodeIndex(n[4])] = MakeNode(NODE_COMPUTED, 0, 2, 9);
         },
         "computed kind 9"},
    };
    // Each case starts from a fresh copy of base. It only asks that one of the problem lines
    // contains the expected words, since a single fault may draw several lines.
    for (const Case& c : cases) {
        CompiledImage broken = base;
        c.breakIt(broken.tables);
        const auto problems = CheckImage(broken.Image());
        bool found = false;
        std::string all;
        for (const auto& p : problems) {
            // Every line is also kept in all, so that all of them can be shown when none matches.
            found = found || p.find(c.expected) != std::string::npos;
            all += p + "\n";
        }
        EXPECT_TRUE(found) << c.what << ": expected \"" << c.expected << "\" in\n" << all;
        // the decompiler refuses it rather than rendering nonsense
        EXPECT_NE(std::string::npos, DecompileImage(broken.Image()).find("!invalid")) << c.what;
    }
    // nesting depth: node 0 -> guarded list -> guard -> leaf is 4 deep
    EXPECT_TRUE(CheckImage(base.Image(), 4).empty());
    // A limit of 3 rejects this image with exactly one line, and ComputeStats reports the same
    // depth of 4.
    const auto deep = CheckImage(base.Image(), 3);
    ASSERT_EQ(1u, deep.size());
    EXPECT_EQ("nesting depth 4 exceeds the limit of 3", deep[0]);
    EXPECT_EQ(4u, ComputeStats(base.Image()).maxDepth);
}

// ----------------------------------------------------------------- emitting

TEST(DslEmit, EmittedTablesNameTheSymbolAndEveryTable) {
    CompiledImage img;
    ASSERT_TRUE(Compile(ReadFile(Fixture("sample.zdl")), &img));
    // EmitCpp takes a qualified symbol: the namespace part opens a namespace block, and the last
    // part names the image constant.
    const std::string cpp = EmitCpp(img.Image(), "zel::kShippedImage");
    EXPECT_NE(std::string::npos, cpp.find("namespace zel {"));
    EXPECT_NE(std::string::npos, cpp.find("const DataBaseImage kShippedImage = {"));
    for (const char* t : {"kNodes[", "kDirectoryKeys[", "kCompositeParts[", "kOptionItemIds[",
                          "kInt32Pool[", "kInt16Pool[", "kBytePool[", "kStringPool[",
                          "kParameterSetSelectors[", "kParameterSetPartD["})
        EXPECT_NE(std::string::npos, cpp.find(t)) << t;
    // nodeCount counts the whole node table, and topLevelRoots equals node 0's count.
    ImageStats st = ComputeStats(img.Image());
    EXPECT_EQ(img.tables.nodes.size(), st.nodeCount);
    EXPECT_EQ(NodeCount(img.tables.nodes[0]), st.topLevelRoots);
    EXPECT_EQ(2u, st.nodesByKind[NODE_MASK_SWITCH]);
    EXPECT_NE(std::string::npos, FormatStats(st).find("directory keys"));
}

// ------------------------------------------------------------------ zeldbc
// The program runs on the build host; these tests start it through a POSIX
// shell, so a Windows build leaves them out.
#ifndef _WIN32

struct ToolRun {
    // status is the exit code, or -1 when the shell could not be started or the program did not
    // exit normally.
    int status;
    std::string output;
};

// Runs ZELDBC_PATH through the shell with args pasted in as they are. With withStderr, stderr is
// folded into output; otherwise stderr is thrown away.
ToolRun Zeldbc(const std::string& args, bool withStderr = true) {
    const std::string cmd =
        std::string(ZELDBC_PATH) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(cmd.c_str(), "r");
    ToolRun r{-1, ""};
    // Without a pipe, the run reports status -1 and empty output.
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // pclose gives a wait status, which WIFEXITED and WEXITSTATUS decode.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Every command, not only compile, must stop at a description error with exit 1 and print the
// fixture's message as "path:line:col: error: message". For "3:5: unknown name" the first ": "
// sits at 3, so the output must start with path + ":3:5: error: unknown name".
TEST(Zeldbc, ErrorsExitOneWithFileLineColumn) {
    const char* files[] = {"syntax_error.zdl",     "unknown_reference.zdl", "cycle.zdl",
                           "default_not_last.zdl", "out_of_range.zdl",      "duplicate_key.zdl"};
    for (const char* f : files) {
        for (const char* cmd : {"compile", "check", "decompile", "emit", "stats"}) {
            const std::string path = Fixture(f);
            const std::string text = ReadFile(path);
            // The same "# expect: " header as in the fixtures test, read from offset 10 to the end
            // of the first line.
            const std::string expected = text.substr(10, text.find('\n') - 10);
            const ToolRun r = Zeldbc(std::string(cmd) + " " + path);
            EXPECT_EQ(1, r.status) << cmd << " " << f;
            const size_t colon = expected.find(": ");
            EXPECT_EQ(0u, r.output.find(path + ":" + expected.substr(0, colon) +
                                        ": error:" + expected.substr(colon + 1)))
                << cmd << " " << f << "\n"
                << r.output;
        }
    }
}

TEST(Zeldbc, UsageErrorsExitTwo) {
    // With no arguments, the output starts with the short usage text.
    EXPECT_EQ(0u, Zeldbc("").output.find("usage: zeldbc")); // no arguments: the short usage
    // Each of these argument lists is a usage error: exit 2, with output that names zeldbc.
    for (const char* args :
         {"", "frobnicate x.zdl", "check", "check -q x.zdl", "check a b", "emit -o"}) {
        const ToolRun r = Zeldbc(args);
        EXPECT_EQ(2, r.status) << args;
        EXPECT_NE(std::string::npos, r.output.find("zeldbc")) << args;
    }
    // A file that cannot be read exits 2, like a usage error, not 1 like a description error.
    EXPECT_EQ(2, Zeldbc("check /nonexistent/x.zdl").status); // as a file that cannot be read
}

TEST(Zeldbc, DecompileOfAFileCompilesBackToTheSameTables) {
    // TempDir's result ends with a path separator, so the name is appended directly.
    const std::string out = ::testing::TempDir() + "zeldbc_sample.zdl";
    ASSERT_EQ(0, Zeldbc("decompile -o " + out + " " + Fixture("sample.zdl")).status);
    const ToolRun a = Zeldbc("emit " + Fixture("sample.zdl"), false); // the sample draws warnings
    const ToolRun b = Zeldbc("emit " + out, false);
    EXPECT_EQ(0, a.status);
    // the same tables; the opening comments name their own command lines
    const auto tables = [](const std::string& cpp) { return cpp.substr(cpp.find("*/\n")); };
    EXPECT_EQ(tables(a.output), tables(b.output));
    const ToolRun st = Zeldbc("stats " + out);
    EXPECT_EQ(0, st.status);
    EXPECT_NE(std::string::npos, st.output.find("nodes by kind"));
    std::remove(out.c_str());
}

#endif // _WIN32

} // namespace
} // namespace zel
