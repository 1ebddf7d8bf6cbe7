// The author's names in a compiled description: where each node came from,
// and the symbolic names of keys and parameters.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "content/content.h"
#include "tests/support/read_file.h"
#ifndef _WIN32
#include "tests/support/run_tool.h"
#endif
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

bool CompileQuiet(const std::string& text, CompiledImage* out, std::vector<Diagnostic>* diags) {
    return CompileDescription(text, "n.zdl", out, diags);
}

// Every node has an origin: node 0 is the compiler's own, the others point at
// the text that made them (a case at its value, a copy at its '@name').
TEST(DslOrigins, EveryNodePointsAtTheTextThatMadeIt) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    const std::string good = "root sel for 0x1001 = switch i4 {\n"
                             "    case 1, 2: a = 0x1001: 5\n"
                             "    default: { @a }\n"
                             "}\n"
                             "root for 0x2012 = switch s2 { case \"x\": 0x2012: 1 }\n";
    ASSERT_TRUE(CompileQuiet(good, &img, &diags));
    const DataBaseImage im = img.Image();
    ASSERT_EQ(im.nodeCount, img.origins.size());
    EXPECT_EQ(0, img.origins[0].line); // node 0
    EXPECT_EQ("", img.origins[0].file);
    for (uint32_t n = 1; n < im.nodeCount; ++n) {
        EXPECT_EQ("n.zdl", img.origins[n].file) << n;
        EXPECT_GT(img.origins[n].line, 0) << n;
    }
    // root 1 is the named switch, at its name
    EXPECT_EQ("sel", img.origins[1].name);
    EXPECT_EQ(1, img.origins[1].line);
    // its cases, in order: 1 and 2 (line 2, columns 10 and 13), the default (line 3)
    const uint32_t first = NodeIndex(im.nodes[1]);
    EXPECT_EQ(2, img.origins[first].line);
    EXPECT_EQ(10, img.origins[first].column);
    EXPECT_EQ(13, img.origins[first + 1].column);
    EXPECT_EQ(3, img.origins[first + 2].line);
    // the named target and the copy of it inside the default's block
    const uint32_t a = img.names.at("a");
    EXPECT_EQ("a", img.origins[a].name);
    EXPECT_EQ(2, img.origins[a].line);
    EXPECT_EQ(16, img.origins[a].column);
    const uint32_t block = NodeIndex(im.nodes[first + 2]);
    const uint32_t copy = NodeIndex(im.nodes[block]);
    EXPECT_EQ("a", img.origins[copy].name);
    EXPECT_EQ(3, img.origins[copy].line);
    EXPECT_EQ(16, img.origins[copy].column);
    // the label node of the string case sits at the label
    const uint32_t scase = NodeIndex(im.nodes[2]);
    const uint32_t label = im.nodes[scase].info;
    EXPECT_EQ(5, img.origins[label].line);
    EXPECT_EQ(36, img.origins[label].column);
}

// The shipped paper table is named where the description names it.
TEST(DslOrigins, ShippedPaperTableCarriesItsName) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    const std::string path = std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl";
    ASSERT_TRUE(LoadDescriptionFile(path, &img, &diags));
    ASSERT_GT(img.origins.size(), 9u);
    EXPECT_EQ("paper", img.origins[9].name);
    EXPECT_EQ(path, img.origins[9].file);
    const std::string text = ReadFile(path);
    // the line of the origin is the line that declares "root paper"
    size_t at = 0;
    for (int line = 1; line < img.origins[9].line; ++line) at = text.find('\n', at) + 1;
    EXPECT_EQ(0u, text.compare(at, 10, "root paper"));
}

// Naming keys and parameters changes no table: the shipped description
// compiles to exactly the image the library carries, and its names are there
// for the tools.
TEST(DslSymbols, ShippedNamesLeaveTheImageAsTheLibraryHasIt) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(
        LoadDescriptionFile(std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl", &img, &diags));
    EXPECT_TRUE(diags.empty()) << FormatDiagnostics(diags); // no warning either
    EXPECT_EQ(EmitCpp(kShippedImage, "zel::kShippedImage"),
              EmitCpp(img.Image(), "zel::kShippedImage"));
    bool paperSize = false, paperCode = false;
    for (const KeySymbol& k : img.keySymbols)
        if (k.key == 0x1003)
            paperSize = k.name == "paper_size" && k.unit == "1/100 mm" && !k.description.empty();
    for (const ParamSymbol& p : img.paramSymbols)
        if (!p.isString && p.index == 28) paperCode = p.name == "paper_code";
    EXPECT_TRUE(paperSize);
    EXPECT_TRUE(paperCode);
}

// A name stands wherever its number may: the two texts give the same tables.
TEST(DslSymbols, NamesStandWhereNumbersDo) {
    const std::string decls = "keyname size = 0x1003 \"width and height\" unit \"1/100 mm\"\n"
                              "keyname cmd = 0x5008\n"
                              "keyname ver = 0x0002 \"version\"\n"
                              "param code = i28 \"paper code\"\n"
                              "param label = s1\n";
    const std::string named =
        "const ver \"1.32\"\n"
        "root p for size = guarded code { guard 9 { size: 21000, 29700  c = cmd: <1B> } }\n"
        "root for 0x1004 = switch code { case 9: 0x1004: 1 }\n"
        "root for 0x2009 = switch label { case \"BK\": 0x2009: 1 }\n"
        "key cmd = top\n"
        "composite 0x1019 = @c\n";
    const std::string numbered =
        "const 0x0002 \"1.32\"\n"
        "root p for 0x1003 = guarded i28 { guard 9 { 0x1003: 21000, 29700  c = 0x5008: <1B> } }\n"
        "root for 0x1004 = switch i28 { case 9: 0x1004: 1 }\n"
        "root for 0x2009 = switch s1 { case \"BK\": 0x2009: 1 }\n"
        "key 0x5008 = top\n"
        "composite 0x1019 = @c\n";
    CompiledImage a, b;
    std::vector<Diagnostic> da, db;
    ASSERT_TRUE(CompileDescription(decls + named, "a.zdl", &a, &da)) << FormatDiagnostics(da);
    ASSERT_TRUE(CompileDescription(numbered, "b.zdl", &b, &db)) << FormatDiagnostics(db);
    EXPECT_EQ(EmitCpp(b.Image(), "zel::kImage"), EmitCpp(a.Image(), "zel::kImage"));
    ASSERT_EQ(3u, a.keySymbols.size());
    EXPECT_EQ("size", a.keySymbols[0].name);
    EXPECT_EQ("width and height", a.keySymbols[0].description);
    EXPECT_EQ("1/100 mm", a.keySymbols[0].unit);
    EXPECT_EQ(1, a.keySymbols[0].line);
    EXPECT_EQ("a.zdl", a.keySymbols[0].file);
    ASSERT_EQ(2u, a.paramSymbols.size());
    EXPECT_FALSE(a.paramSymbols[0].isString);
    EXPECT_EQ(28u, a.paramSymbols[0].index);
    EXPECT_TRUE(a.paramSymbols[1].isString);
    EXPECT_EQ(1u, a.paramSymbols[1].index);
    EXPECT_EQ("", a.paramSymbols[1].description);
}

// Mistakes with names, each with its message and position.
TEST(DslSymbols, MistakesAreReportedWhereTheyAre) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"keyname paper_size = 0x1003\nconst papr_size 1",
         "2:7: unknown key name 'papr_size'; did you mean 'paper_size'?"},
        {"const size 1\nkeyname size = 0x1003", "1:7: unknown key name 'size'"}, // declared later
        {"param code = i28\nroot for 0x1 = switch s1 { case \"x\": code: 1 }",
         "2:38: unknown key name 'code' ('code' names a parameter)"},
        {"param code = s1\nroot for 0x1 = guarded code { 0x1: 1 }",
         "2:24: expected an integer parameter ('i28') after 'guarded' ('code' names string "
         "parameter s1), found 'code'"},
        {"param code = i28\nroot for 0x1 = guarded cdoe { 0x1: 1 }",
         "2:24: expected an integer parameter ('i28') after 'guarded', found 'cdoe'; did you mean "
         "'code'?"},
        {"keyname a = 0x1\nkeyname b = 0x1", "2:13: key 0x0001 is already named 'a' (line 1)"},
        {"keyname a = 0x1\nparam a = i1", "2:7: 'a' already names a key (line 1)"},
        {"param a = i1\nparam b = i1", "2:11: parameter i1 is already named 'a' (line 1)"},
        {"keyname i4 = 0x1", "1:9: 'i4' reads as a parameter number and cannot be a key's name"},
        {"keyname switch = 0x1", "1:9: 'switch' is a keyword and cannot be a name"},
        {"keyname a = 0x10000", "1:13: key 0x10000 is out of range (0..65535)"},
        {"keyname a = 0x1 unit 5", "1:22: expected the unit in double quotes (\"1/100 mm\"), found "
                                   "number 5"},
        {"param a = x1", "1:11: expected a parameter ('i28' or 's1'), found 'x1'"},
        {"keyname a = 0x1 \"caf\xC3\xA9\"",
         "1:21: byte 0xC3 in a key's description is not printable ASCII (callers receive texts "
         "widened byte by byte to UTF-16); use bytes for other data"},
    };
    for (const Case& c : cases) {
        CompiledImage out;
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(CompileDescription(c.text, "s.zdl", &out, &diags)) << c.text;
        ASSERT_FALSE(diags.empty()) << c.text;
        EXPECT_EQ(c.expected, std::to_string(diags[0].line) + ":" +
                                  std::to_string(diags[0].column) + ": " + diags[0].message)
            << c.text;
    }
}

// Decompiling a description keeps its names: the fixture is written as the
// decompiler writes (keynames and params first, names where numbers were,
// named roots, an inline name, defs), so it comes back as it is; compiled
// again it gives the same image and the same names.  Without the names the
// same image decompiles to numbers and nNUMBER, as any image does.
TEST(DslSymbols, DecompileKeepsTheDescriptionsNames) {
    const std::string path = std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl/named.zdl";
    const std::string text = ReadFile(path);
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(CompileDescription(text, "named.zdl", &img, &diags)) << FormatDiagnostics(diags);
    EXPECT_EQ(text, DecompileImage(img));

    const std::string bare = DecompileImage(img.Image());
    for (const char* name : {"keyname", "param ", "mode", "fine", "reset", "shared", "resolution"})
        EXPECT_EQ(std::string::npos, bare.find(name)) << name;
    CompiledImage fromBare;
    ASSERT_TRUE(CompileDescription(bare, "bare.zdl", &fromBare, &diags));
    EXPECT_EQ(EmitCpp(img.Image(), "zel::kImage"), EmitCpp(fromBare.Image(), "zel::kImage"));
}

// The shipped description decompiled and compiled again: the same tables
// and every name as the description gave it.
TEST(DslSymbols, ShippedDescriptionDecompiledKeepsImageAndNames) {
    CompiledImage first, second;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(LoadDescriptionFile(std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl", &first,
                                    &diags));
    ASSERT_TRUE(CompileDescription(DecompileImage(first), "back.zdl", &second, &diags))
        << FormatDiagnostics(diags);
    EXPECT_TRUE(diags.empty()) << FormatDiagnostics(diags);
    EXPECT_EQ(EmitCpp(kShippedImage, "zel::kShippedImage"),
              EmitCpp(second.Image(), "zel::kShippedImage"));
    EXPECT_EQ(first.names, second.names);
    ASSERT_EQ(first.keySymbols.size(), second.keySymbols.size());
    for (size_t i = 0; i < first.keySymbols.size(); ++i) {
        const KeySymbol &a = first.keySymbols[i], &b = second.keySymbols[i];
        EXPECT_EQ(a.key, b.key);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.description, b.description);
        EXPECT_EQ(a.unit, b.unit);
    }
    ASSERT_EQ(first.paramSymbols.size(), second.paramSymbols.size());
    for (size_t i = 0; i < first.paramSymbols.size(); ++i) {
        const ParamSymbol &a = first.paramSymbols[i], &b = second.paramSymbols[i];
        EXPECT_EQ(a.isString, b.isString);
        EXPECT_EQ(a.index, b.index);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.description, b.description);
    }
}

// The emitted C++ of an author's description says how to make it again
// with the author's own command line and symbol; the shipped description
// under its own symbol keeps its build target (shipped_image_up_to_date
// holds that file byte for byte).
#ifndef _WIN32
TEST(DslSymbols, EmittedFileNamesTheAuthorsCommand) {
    const std::string fixtures = std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl";
    const std::string out = ::testing::TempDir() + "zeldb_named_image.cpp";
    const Outcome r = RunTool(ZELDBC_PATH, "compile named.zdl -o " + out + " --symbol app::kImage",
                              "cd " + fixtures + " &&");
    ASSERT_EQ(0, r.status) << r.err;
    const std::string cpp = ReadFile(out);
    std::remove(out.c_str());
    EXPECT_EQ(0u, cpp.find("/*\n** Generated by zeldbc emit from a database description: do "
                           "not edit.\n** Regenerate with:\n**     zeldbc compile named.zdl -o " +
                           out + " --symbol app::kImage\n*/\n"))
        << cpp.substr(0, 300);
    EXPECT_NE(std::string::npos, cpp.find("namespace app {"));
    EXPECT_NE(std::string::npos, cpp.find("const zel::DataBaseImage kImage = {"));

    // a word the shell would split is quoted, to stdout no -o is named; a
    // line that could end the comment is left out
    const std::string spaced = ::testing::TempDir() + "my named.zdl";
    { std::ofstream(spaced) << ReadFile(fixtures + "/named.zdl"); }
    const Outcome q =
        RunTool(ZELDBC_PATH, "compile 'my named.zdl'", "cd " + ::testing::TempDir() + " &&");
    std::remove(spaced.c_str());
    EXPECT_EQ(0, q.status) << q.err;
    EXPECT_NE(std::string::npos, q.out.find("**     zeldbc compile 'my named.zdl'\n*/\n"));
}
#endif

TEST(DslSymbols, EmittedFileCommandNeverEndsItsComment) {
    const DataBaseImage img = kShippedImage;
    const std::string odd = EmitCpp(img, "zel::kImage", "zeldbc compile a*/b.zdl");
    EXPECT_EQ(std::string::npos, odd.find("a*/b"));
    EXPECT_NE(std::string::npos, odd.find("** Regenerate it by compiling its description again."));
    EXPECT_NE(std::string::npos, EmitCpp(img, "zel::kShippedImage")
                                     .find("** Regenerate with the build target "
                                           "regenerate-content.\n"));
}

} // namespace
} // namespace zel
