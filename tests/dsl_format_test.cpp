// The formatter: the canonical layout case by case, its refusals, and over
// every description the project holds (the shipped one, the fixtures, the
// fuzz seeds) the three promises: only whitespace changes, a second run
// changes nothing, and the compiled image stays the same.  Then zeldbc
// format's -i and --check as a shell sees them.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#ifndef _WIN32
#include "tests/support/run_tool.h"
#endif
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

// Runs the formatter on one text and records a refusal as a failure without stopping the test; on
// a refusal it returns whatever the formatter left in the empty string.
std::string Format(const std::string& text) {
    std::string out;
    std::vector<Diagnostic> diags;
    EXPECT_TRUE(FormatDescription(text, "t.zdl", &out, &diags)) << text;
    return out;
}

// Each case holds input and expected canonical text. For example, "\xEF\xBB\xBF" followed by
// "const 0x1 1\rconst 0x2 text \"a  b\"" loses the byte-order mark, turns the CR into LF and gains
// a final line end, while the two spaces inside the quoted text stay.
TEST(DslFormat, LaysTheTextOutCanonically) {
    struct Case {
        const char* what;
        const char* in;
        const char* out;
    } cases[] = {
        {"spacing and indentation",
         "root  for 0x1001,0x1002=switch i4&0xF {\n"
         "case 1 :0x1001 :1,2\n"
         "\t   case 2..5: {0x1002: int16 ( 7 , 8 )}\n"
         "default:@x\n"
         "}\n"
         "def x = 0x1001: 3\n",
         "root for 0x1001, 0x1002 = switch i4 & 0xF {\n"
         "    case 1: 0x1001: 1, 2\n"
         "    case 2..5: { 0x1002: int16 (7, 8) }\n"
         "    default: @x\n"
         "}\n"
         "def x = 0x1001: 3\n"},
        {"two spaces between elements on one line",
         "root for 0x1,0x2 = guarded i28 { guard 9 { 0x2: 15710 0x1: \"a\" n = 0x1: 2 @m } }\n"
         "root for 0x3 = switch s1 { case \"BK\": 0x3: 2 default: 0x3: 1 }\n",
         "root for 0x1, 0x2 = guarded i28 { guard 9 { 0x2: 15710  0x1: \"a\"  n = 0x1: 2  @m } }\n"
         "root for 0x3 = switch s1 { case \"BK\": 0x3: 2  default: 0x3: 1 }\n"},
        {"continuation lines, and a block opened on one",
         "root paper for 0x1001,\n"
         "               0x1002 = guarded i28 {\n"
         "guard 1 { 0x1001:\n"
         "1 }\n"
         "        }\n"
         "const 0x1011\n"
         "11, 9,\n"
         "  24\n",
         "root paper for 0x1001,\n"
         "    0x1002 = guarded i28 {\n"
         "    guard 1 { 0x1001:\n"
         "            1 }\n"
         "}\n"
         "const 0x1011\n"
         "    11, 9,\n"
         "    24\n"},
        {"comments stay where they are",
         "\n\n# head\n\n\n\nroot for 0x1 = {   # opens\n"
         "      # before the leaf\n"
         "  0x1: 1 # one\n"
         "  0x1: 22222 #   two   \n"
         "# at the end of the block\n"
         "}\n\n\n",
         "# head\n\nroot for 0x1 = {  # opens\n"
         "    # before the leaf\n"
         "    0x1: 1      # one\n"
         "    0x1: 22222  #   two\n"
         "    # at the end of the block\n"
         "}\n"},
        {"keyname and param declarations in columns",
         "keyname a = 0x1003 \"x\" unit \"mm\"\nkeyname long_name = 0x10 \"y\"\n"
         "\nparam p = i4 \"q\"\nparam quality = i28 \"r\"\nparam z=s1\n",
         "keyname a         = 0x1003 \"x\" unit \"mm\"\nkeyname long_name = 0x10   \"y\"\n"
         "\nparam p       = i4  \"q\"\nparam quality = i28 \"r\"\nparam z       = s1\n"},
        {"a column only where a space stands before it",
         "param mode =..i4 \"m\"\nparam quality = i28 \"q\"\n",
         "param mode    =..i4 \"m\"\nparam quality = i28 \"q\"\n"},
        {"byte strings: spaces one, later lines under their line",
         "const 0x5008 bytes <  1B  28\r\n  70 08\n\n00   >   # cmd\r\n",
         "const 0x5008 bytes <1B 28\n    70 08\n\n    00>  # cmd\n"},
        {"a byte-order mark, CR line ends and no last line end",
         "\xEF\xBB\xBF"
         "const 0x1 1\rconst 0x2 text \"a  b\"",
         "const 0x1 1\nconst 0x2 text \"a  b\"\n"},
        {"comments only, and nothing", "#a\n  #b", "#a\n#b\n"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.out, Format(c.in)) << c.what;
        // Feeding the expected text back in must return it unchanged, so every canonical output in
        // the table is also a fixed point of the formatter.
        EXPECT_EQ(c.out, Format(c.out)) << c.what << ": formatted twice";
    }
}

// Every input here fails to read as tokens, so each must yield exactly one diagnostic. For
// example, in "const 0x1 bytes <1B 2G>" the 'G' stands at column 22, counting from 1.
TEST(DslFormat, RefusesTextThatDoesNotReadAsTokens) {
    struct Case {
        std::string in;
        int line, column;
        const char* message;
    } cases[] = {
        {"const 0x1 1\nconst 0x2 text \"open\n", 2, 16, "text not closed"},
        {"const 0x1 bytes <1B 2G>\n", 1, 22, "unexpected 'G' in a byte string"},
        {"const 0x1 bytes <1B\n", 1, 17, "byte string not closed"},
        {"const 0x1 \xE2\x80\x9Cx\n", 1, 11, "unexpected character"},
        {std::string("const 0x1 1\0", 12), 1, 12, "binary"},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(FormatDescription(c.in, "t.zdl", &out, &diags)) << c.in;
        // A refused text must leave the output string exactly as the caller gave it, so the
        // formatter writes nothing when it fails.
        EXPECT_EQ("untouched", out);
        ASSERT_EQ(1u, diags.size()) << c.in;
        EXPECT_EQ(c.line, diags[0].line) << c.in;
        EXPECT_EQ(c.column, diags[0].column) << c.in;
        EXPECT_NE(std::string::npos, diags[0].message.find(c.message)) << diags[0].message;
        // The diagnostic must carry the offending source line so it can be shown under the
        // message.
        EXPECT_FALSE(diags[0].sourceLine.empty());
    }
}

// Walks a folder depth first, in readdir order, without sorting. Each entry is tried as a folder
// first; opendir fails on a plain file, so that gives an empty list. A missing folder also yields
// an empty list.
std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name, path = dir + "/" + name;
            if (name == "." || name == "..") continue;
            const std::vector<std::string> below = Files(path);
            out.insert(out.end(), below.begin(), below.end());
            // A path counts as a description only when listing it found nothing below it and its
            // name is longer than ".zdl" and ends in it.
            if (below.empty() && name.size() > 4 && name.compare(name.size() - 4, 4, ".zdl") == 0)
                out.push_back(path);
        }
        closedir(d);
    }
    return out;
}

// Reduces a text to its non-space bytes after dropping a leading UTF-8 byte-order mark, so "const
// 0x1 1" and "const 0x1 1" both become "const0x11". The cast keeps isspace away from negative char
// values.
std::string WithoutSpace(const std::string& s) {
    std::string out = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? s.substr(3) : s;
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
              out.end());
    return out;
}

// Every description file of the project: whitespace alone changes, a second
// run gives the first's text, and the compiled image (when it compiles, with
// its includes read beside it) is the same table for table.  The counts go
// to the test's output.
TEST(DslFormat, EveryDescriptionKeepsItsTokensCommentsAndImage) {
    const std::string root = ZELDB_SOURCE_DIR;
    std::vector<std::string> files = Files(root + "/tests");
    const std::vector<std::string> seeds = Files(root + "/fuzz/corpus/dsl");
    files.insert(files.end(), seeds.begin(), seeds.end());
    files.push_back(root + "/content/shipped.zdl");
    // The list must hold at least 50 paths, so a walk that finds almost nothing fails instead of
    // checking nothing.
    ASSERT_GE(files.size(), 50u);
    int formatted = 0, compiled = 0, changed = 0;
    for (const std::string& f : files) {
        const std::string text = ReadFile(f);
        std::string once, twice;
        std::vector<Diagnostic> diags;
        // Texts the formatter refuses are left out of every count.
        if (!FormatDescription(text, f, &once, &diags)) continue; /* a fixture of bad tokens */
        ++formatted;
        // The comparison adds 1 when formatting altered the text and 0 when it was already
        // canonical.
        changed += once != text;
        EXPECT_EQ(WithoutSpace(text), WithoutSpace(once)) << f;
        // The second run formats the first run's output; diags keeps collecting across calls, but
        // its contents are never checked.
        ASSERT_TRUE(FormatDescription(once, f, &twice, &diags)) << f;
        EXPECT_EQ(once, twice) << f;
        CompiledImage before, after;
        // The image comparison applies only to texts that compile before formatting. Once the
        // original compiles, the formatted text must compile too.
        if (!CompileDescription(text, f, &before, &diags)) continue;
        ++compiled;
        ASSERT_TRUE(CompileDescription(once, f, &after, &diags)) << f << "\n" << once;
        // Both images are emitted as C++ under the same symbol name, so any difference in their
        // tables shows up as differing text.
        EXPECT_EQ(EmitCpp(before.Image(), "zel::kImage"), EmitCpp(after.Image(), "zel::kImage"))
            << f;
    }
    std::printf("%zu files, %d formatted (%d changed), %d compiled to the same image\n",
                files.size(), formatted, changed, compiled);
}

#ifndef _WIN32
// zeldbc format as a shell runs it: -i rewrites only what is not formatted,
// --check names the files that are not and fails, stdin to stdout.
TEST(DslFormat, CommandRewritesChecksAndFilters) {
    // mkdtemp fills in the X's in place, so dir then names the new folder.
    char dir[] = "/tmp/zeldb_format_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string d = dir, ugly = d + "/ugly.zdl", neat = d + "/neat.zdl";
    const std::string neatText = "const 0x1 1  # one\n";
    FILE* f = std::fopen(ugly.c_str(), "w");
    std::fputs("const   0x1 1 # one\n", f);
    std::fclose(f);
    f = std::fopen(neat.c_str(), "w");
    std::fputs(neatText.c_str(), f);
    std::fclose(f);
    struct stat before;
    // The inode of the already formatted file is recorded so the check after -i can tell whether
    // the file was replaced.
    stat(neat.c_str(), &before);

    // --check exits with 1 when any file is unformatted and prints only those files, one per line.
    Outcome r = RunTool(ZELDBC_PATH, "format --check " + neat + " " + ugly);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(ugly + "\n", r.out);
    // With -i, "const   0x1 1 # one" becomes the canonical "const 0x1 1  # one": single spaces
    // between tokens and two before the comment.
    r = RunTool(ZELDBC_PATH, "format -i " + neat + " " + ugly);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(neatText, ReadFile(ugly));
    struct stat after;
    stat(neat.c_str(), &after);
    // A new file renamed over the old one would carry a new inode, so the same inode shows that -i
    // did not replace a file that needed no change.
    EXPECT_EQ(before.st_ino, after.st_ino) << "a formatted file is left untouched";
    r = RunTool(ZELDBC_PATH, "format --check " + neat + " " + ugly);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
    // The printf pipe is passed where the program goes, so zeldbc format runs with no file,
    // reading standard input and writing standard output.
    r = RunTool("printf 'const 0x1  1\\n' |", std::string(ZELDBC_PATH) + " format");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("const 0x1 1\n", r.out);

    // Each set of arguments mixes options that cannot go together: -i with --check, -i on standard
    // input, and --check with -o. Each must exit with 2, not the 1 that --check gives for an
    // unformatted file.
    for (const char* bad : {"-i --check x.zdl", "-i -", "--check -o out.zdl x.zdl"}) {
        r = RunTool(ZELDBC_PATH, std::string("format ") + bad);
        EXPECT_EQ(2, r.status) << bad;
    }
    // Both files are removed first, because rmdir only removes an empty folder.
    std::remove(ugly.c_str());
    std::remove(neat.c_str());
    rmdir(dir);
}
#endif

} // namespace
} // namespace zel
