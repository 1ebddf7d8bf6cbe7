// Split descriptions: `include "file.zdl"` read relative to the including
// file, names shared across the files, each diagnostic in its own file at
// its own line under its own source line, cycles, missing files and the
// depth limit as errors at the include, a file read once, and the tools
// giving a split description the image of the same text in one file.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tools/dsl/dsl.h"
#ifndef _WIN32
#include "tests/support/run_tool.h"
#endif

namespace zel {
namespace {

std::string IncludeFixture(const std::string& name) {
    return std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl/include/" + name;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

const char* SeverityName(Severity s) {
    return s == DIAG_WARNING ? "warning" : s == DIAG_NOTE ? "note" : "error";
}

// Line n (from 1) of a file, without its line end; "" past the end.
std::string LineOf(const std::string& path, int n) {
    std::istringstream in(ReadFile(path));
    std::string line;
    for (int i = 0; i < n; ++i)
        if (!std::getline(in, line)) return "";
    return line;
}

// Each folder's main.zdl lists in "# expect: " lines every diagnostic, its
// file named relative to the folder.  Every diagnostic at a line carries
// that line of its own file as its source line.
TEST(DslInclude, DiagnosticsInTheirOwnFiles) {
    for (const char* folder : {"cycle", "missing", "error_in_part"}) {
        const std::string dir = IncludeFixture(folder);
        std::vector<std::string> expected;
        std::istringstream lines(ReadFile(dir + "/main.zdl"));
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, 10, "# expect: ") == 0) expected.push_back(line.substr(10));
        ASSERT_FALSE(expected.empty()) << folder;
        CompiledImage img;
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(LoadDescriptionFile(dir + "/main.zdl", &img, &diags)) << folder;
        std::vector<std::string> got;
        for (const Diagnostic& d : diags) {
            const std::string shown = d.file + ":" + std::to_string(d.line) + ":" +
                                      std::to_string(d.column) + ": " + SeverityName(d.severity) +
                                      ": " + d.message;
            got.push_back(Replace(Replace(shown, dir + "/", ""), dir, "."));
            if (d.line > 0) {
                // an included file is named from the main file's folder
                const std::string path = d.file[0] == '/' ? d.file : dir + "/" + d.file;
                EXPECT_EQ(LineOf(path, d.line), d.sourceLine) << got.back();
            }
        }
        EXPECT_EQ(expected, got) << folder;
        // an include that fails is an error of the description, not of the file given
        EXPECT_EQ(1, DiagnosticsExitStatus(diags, false)) << folder;
    }
}

// The split description and the same text in one file: one image, names,
// symbols and origins, each origin and symbol in the file it was written in.
TEST(DslInclude, SplitDescriptionIsOneText) {
    const std::string dir = IncludeFixture("split");
    CompiledImage split, whole;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(LoadDescriptionFile(dir + "/main.zdl", &split, &diags)) << FormatDiagnostics(diags);
    ASSERT_TRUE(LoadDescriptionFile(dir + "/one_file.zdl", &whole, &diags))
        << FormatDiagnostics(diags);
    EXPECT_TRUE(diags.empty()) << FormatDiagnostics(diags);
    EXPECT_EQ(EmitCpp(whole.Image(), "x::kImage"), EmitCpp(split.Image(), "x::kImage"));
    EXPECT_EQ(DecompileImage(whole.Image()), DecompileImage(split.Image()));
    EXPECT_EQ(FormatStats(ComputeStats(whole.Image())), FormatStats(ComputeStats(split.Image())));
    EXPECT_EQ(whole.names, split.names);

    struct Named {
        const char* name;
        const char* file;
        int line, column;
    } named[] = {
        {"paper", "media/paper.zdl", 3, 1}, // a root's name: at the root
        {"a4cmd", "media/paper.zdl", 6, 15},
        {"a5", "media/sizes/a5.zdl", 1, 5},
        {"no_mode", "modes.zdl", 2, 5},
    };
    for (const Named& n : named) {
        ASSERT_TRUE(split.names.count(n.name)) << n.name;
        const NodeOrigin& o = split.origins[split.names[n.name]];
        EXPECT_EQ(n.file, o.file) << n.name;
        EXPECT_EQ(n.line, o.line) << n.name;
        EXPECT_EQ(n.column, o.column) << n.name;
    }
    // every origin names a line of its own file, the text written there
    ASSERT_EQ(whole.origins.size(), split.origins.size());
    for (size_t i = 0; i < split.origins.size(); ++i) {
        const NodeOrigin& o = split.origins[i];
        if (o.line == 0) continue;
        const std::string file = o.file[0] == '/' ? o.file : dir + "/" + o.file;
        const std::string mine = LineOf(file, o.line).substr(static_cast<size_t>(o.column - 1));
        const std::string same = LineOf(whole.origins[i].file, whole.origins[i].line)
                                     .substr(static_cast<size_t>(whole.origins[i].column - 1));
        EXPECT_EQ(same.substr(0, 12), mine.substr(0, 12)) << "node " << i;
    }
    ASSERT_EQ(2u, split.keySymbols.size());
    EXPECT_EQ("names.zdl", split.keySymbols[1].file);
    EXPECT_EQ(3, split.keySymbols[1].line);
    ASSERT_EQ(1u, split.paramSymbols.size());
    EXPECT_EQ("names.zdl", split.paramSymbols[0].file);
    EXPECT_EQ(4, split.paramSymbols[0].line);
}

// Files in memory, and the paths the compiler asked for.  A path in `same`
// is another way to a file (a link): the file it names, by its identity.
struct MemoryFiles {
    std::map<std::string, std::string> files, same;
    std::vector<std::string> asked;
    IncludeReader Reader() {
        return [this](const std::string& asked_for, std::string* text, std::string* identity,
                      std::string* reason) {
            asked.push_back(asked_for);
            const std::string path = same.count(asked_for) ? same[asked_for] : asked_for;
            *identity = "memory:" + path;
            auto it = files.find(path);
            if (it == files.end()) {
                *reason = "No such file or directory";
                return false;
            }
            *text = it->second;
            return true;
        };
    }
};

std::vector<std::string> Brief(const std::vector<Diagnostic>& diags) {
    std::vector<std::string> v;
    for (const Diagnostic& d : diags)
        v.push_back(d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
                    SeverityName(d.severity) + ": " + d.message);
    return v;
}

// A path is joined to the including file's folder (none for "<stdin>": the
// current folder); an absolute one is kept; "." parts are dropped and a file
// reached twice, by the same path or by another way to it, is read once.
// Each is named from the main file's folder.
TEST(DslInclude, PathsRelativeToTheIncludingFile) {
    MemoryFiles m;
    m.files["db/a.zdl"] = "include \"sub/b.zdl\"\ninclude \"./common.zdl\"\n";
    m.files["db/sub/b.zdl"] = "include \"../common.zdl\"\ninclude \"/abs/c.zdl\"\n"
                              "const 0x1003 1\n";
    m.files["db/sub/../common.zdl"] = "keyname size = 0x1004\n"; // as the system is asked
    m.same["db/common.zdl"] = "db/sub/../common.zdl";
    m.files["/abs/c.zdl"] = "const size 2\n";
    CompiledImage out;
    std::vector<Diagnostic> diags;
    EXPECT_TRUE(CompileDescription("include \"a.zdl\"\ninclude \"sub/../common.zdl\"\n",
                                   "db/top.zdl", &out, &diags, m.Reader()))
        << FormatDiagnostics(diags);
    const std::vector<std::string> asked = {"db/a.zdl", "db/sub/b.zdl", "db/sub/../common.zdl",
                                            "/abs/c.zdl", "db/common.zdl"};
    EXPECT_EQ(asked, m.asked);
    ASSERT_EQ(1u, out.keySymbols.size());
    EXPECT_EQ("common.zdl", out.keySymbols[0].file);

    MemoryFiles in;
    in.files["part.zdl"] = "const 0x1003 1\n";
    EXPECT_TRUE(CompileDescription("include \"part.zdl\"\n", "<stdin>", &out, &diags, in.Reader()));
    EXPECT_EQ(std::vector<std::string>{"part.zdl"}, in.asked);
}

// The errors of the include statement itself, each at its place, and the
// errors that say "line N" of another place name the file when it differs.
TEST(DslInclude, IncludeErrors) {
    MemoryFiles m;
    m.files["keys.zdl"] = "keyname size = 0x1003\nconst 0x1004 1\n";
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"include part.zdl\nconst 0x1003 1\n",
         {"t.zdl:1:9: error: expected the included file's path in double quotes, found 'part'"}},
        {"include \"\"\nconst 0x1003 1\n", {"t.zdl:1:9: error: an include needs a file's path"}},
        {"include \"a\\x00b\"\nconst 0x1003 1\n",
         {"t.zdl:1:9: error: a NUL byte in an included file's path"}},
        {"root = { 0x1003: 1\ninclude \"keys.zdl\"\n",
         {"t.zdl:2:1: error: expected '}' to close a sequence, found 'include'",
          "t.zdl:1:8: note: the '{' of a sequence opened here"}},
        {"include \"keys.zdl\"\nconst 0x1004 2\nkeyname size = 0x1005\n",
         {"t.zdl:2:7: error: duplicate key 0x1004 (first given at keys.zdl:2)",
          "t.zdl:3:9: error: 'size' already names a key (keys.zdl:1)"}},
        {"const 0x1004 2\nconst 0x1004 2\n",
         {"t.zdl:2:7: error: duplicate key 0x1004 (first given at line 1)"}},
    };
    for (const Case& c : cases) {
        CompiledImage out;
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(CompileDescription(c.text, "t.zdl", &out, &diags, m.Reader())) << c.text;
        EXPECT_EQ(c.expected, Brief(diags)) << c.text;
    }
    // without a way to read files, an include is an error at its place
    CompiledImage out;
    std::vector<Diagnostic> diags;
    EXPECT_FALSE(
        CompileDescription("include \"keys.zdl\"\n", "t.zdl", &out, &diags, IncludeReader()));
    EXPECT_EQ(std::vector<std::string>{"t.zdl:1:9: error: cannot read the included file "
                                       "'keys.zdl': no files can be included here"},
              Brief(diags));
}

// A warning in an included file stands in that file, and the line it
// refers to is that file's own.
TEST(DslInclude, WarningsInIncludedFiles) {
    MemoryFiles m;
    m.files["part.zdl"] = "# part\n\nroot for 0x1003 = switch i1 {\n"
                          "    case 1: 0x1003: 1\n    case 1: 0x1003: 2\n}\n";
    CompiledImage out;
    std::vector<Diagnostic> diags;
    EXPECT_TRUE(CompileDescription("const 0x1004 1\ninclude \"part.zdl\"\n", "t.zdl", &out, &diags,
                                   m.Reader()));
    EXPECT_EQ((std::vector<std::string>{"part.zdl:5:10: warning: case 1 can never be chosen: the "
                                        "same value is given at line 4",
                                        "t.zdl:2:9: note: in file 'part.zdl' included from here"}),
              Brief(diags));
    ASSERT_EQ(2u, diags.size());
    EXPECT_EQ("    case 1: 0x1003: 2", diags[0].sourceLine);
}

// Includes nest 64 files deep; the 65th is an error at its include, and a
// chain of any length ends there instead of exhausting anything.
TEST(DslInclude, DepthIsBounded) {
    MemoryFiles m;
    for (int i = 1; i <= 100; ++i)
        m.files["f" + std::to_string(i) + ".zdl"] = "const " + std::to_string(0x1000 + i) +
                                                    " 1\ninclude \"f" + std::to_string(i + 1) +
                                                    ".zdl\"\n";
    CompiledImage out;
    std::vector<Diagnostic> diags;
    EXPECT_FALSE(CompileDescription("include \"f1.zdl\"\n", "t.zdl", &out, &diags, m.Reader()));
    // the error, and a note at every include that led to its file
    std::vector<std::string> expected{"f64.zdl:2:9: error: includes nested more than 64 files "
                                      "deep (here 'f65.zdl')"};
    for (int i = 63; i >= 1; --i)
        expected.push_back("f" + std::to_string(i) + ".zdl:2:9: note: in file 'f" +
                           std::to_string(i + 1) + ".zdl' included from here");
    expected.push_back("t.zdl:1:9: note: in file 'f1.zdl' included from here");
    EXPECT_EQ(expected, Brief(diags));
    EXPECT_EQ(64u, m.asked.size());
}

#ifndef _WIN32
std::string Zeldbc() { return ZELDBC_PATH; }

// Emitted C++ opens with a comment that names the command to run again,
// which names the file compiled: what follows it is compared.
std::string AfterOpeningComment(const std::string& s) {
    const size_t end = s.compare(0, 2, "/*") == 0 ? s.find("*/\n") : std::string::npos;
    return end == std::string::npos ? s : s.substr(end + 3);
}

// zeldbc compiles, decompiles, measures and names the keys of the split
// description as of the one-file text, from a file or from standard input
// (whose includes are read from the current folder).
TEST(ZeldbcInclude, ToolsTakeSplitDescriptions) {
    const std::string dir = IncludeFixture("split");
    for (const char* command : {"compile", "decompile", "stats", "stats --json"}) {
        const Outcome split = RunTool(Zeldbc(), std::string(command) + " " + dir + "/main.zdl");
        const Outcome whole = RunTool(Zeldbc(), std::string(command) + " " + dir + "/one_file.zdl");
        EXPECT_EQ(0, split.status) << command << split.err;
        EXPECT_EQ("", split.err) << command;
        EXPECT_EQ(AfterOpeningComment(whole.out), AfterOpeningComment(split.out)) << command;
        const Outcome piped =
            RunTool(Zeldbc(), std::string(command) + " - < main.zdl", "cd '" + dir + "' &&");
        EXPECT_EQ(AfterOpeningComment(whole.out), AfterOpeningComment(piped.out))
            << command << piped.err;
    }
    const Outcome header = RunTool(Zeldbc(), "compile --header main.zdl", "cd '" + dir + "' &&");
    const Outcome one = RunTool(Zeldbc(), "compile --header one_file.zdl", "cd '" + dir + "' &&");
    EXPECT_EQ(0, header.status) << header.err;
    EXPECT_EQ(Replace(one.out, "one_file.zdl", "main.zdl"), header.out);
    EXPECT_NE(std::string::npos, header.out.find("ZELDB_PARAM_PAPER_CODE"));
}

// A named pipe or a directory is refused at once, never waited on; a
// missing include gives status 1 (the description's error), not 2.
TEST(ZeldbcInclude, UnreadableIncludesDoNotBlock) {
    char tmp[] = "/tmp/zeldb_include_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmp));
    const std::string dir = tmp;
    ASSERT_EQ(0, mkfifo((dir + "/pipe").c_str(), 0600));
    { std::ofstream(dir + "/main.zdl") << "include \"pipe\"\ninclude \"/\"\nconst 0x1003 1\n"; }
    const Outcome r = RunTool(Zeldbc(), "check main.zdl", "cd '" + dir + "' && timeout 20");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("main.zdl:1:9: error: cannot read the included file 'pipe': not a regular file\n"
              "    1 | include \"pipe\"\n"
              "      |         ^\n"
              "main.zdl:2:9: error: cannot read the included file '/': Is a directory\n"
              "    2 | include \"/\"\n"
              "      |         ^\n",
              r.err);
    const Outcome missing = RunTool(Zeldbc(), "check " + IncludeFixture("missing/main.zdl"));
    EXPECT_EQ(1, missing.status) << missing.err;
    unlink((dir + "/pipe").c_str());
    unlink((dir + "/main.zdl").c_str());
    rmdir(tmp);
}
// Files are known by identity: two links to '.' make a cycle, not a bomb;
// a file and a link to it are one file, read once; an included binary file
// is one error; a pseudo-file, a device and a file past the limit are
// refused at once, naming the file.  Each case runs in well under a second.
TEST(ZeldbcInclude, FilesKnownByIdentityAndReadWithinBounds) {
    char tmp[] = "/tmp/zeldb_identity_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmp));
    const std::string dir = tmp;
    ASSERT_EQ(0, symlink(".", (dir + "/l1").c_str()));
    ASSERT_EQ(0, symlink(".", (dir + "/l2").c_str()));
    ASSERT_EQ(0, mkdir((dir + "/a").c_str(), 0700));
    ASSERT_EQ(0, symlink("a/x.zdl", (dir + "/link.zdl").c_str()));
    std::ofstream(dir + "/a/x.zdl") << "const 0x1003 1\n";
    std::ofstream(dir + "/bin.zdl") << std::string("\x7F"
                                                   "ELF\0\0\0\x01\x02",
                                                   9)
                                    << "\x01\x02";
    std::ofstream(dir + "/big.zdl") << "";
    ASSERT_EQ(0, truncate((dir + "/big.zdl").c_str(), 2 << 20));
    struct Case {
        const char* text;
        int status;
        const char* says; /* in what zeldbc prints, or "" for nothing at all */
    } cases[] = {
        {"include \"l1/y.zdl\"\ninclude \"l2/y.zdl\"\n", 1,
         "y.zdl:1:9: error: include cycle: 'y.zdl' includes itself (y.zdl -> y.zdl)"},
        {"include \"a/x.zdl\"\ninclude \"link.zdl\"\ninclude \"l1/a/../a/x.zdl\"\n", 0, ""},
        {"include \"bin.zdl\"\nconst 0x1004 1\n", 1,
         "bin.zdl:1:5: error: this looks like a binary file, not a description: a NUL byte"},
        {"include \"/dev/zero\"\nconst 0x1004 1\n", 1, "'/dev/zero': not a regular file"},
        {"include \"/proc/self/pagemap\"\nconst 0x1004 1\n", 1,
         "'/proc/self/pagemap': the file gives more than the size it states"},
        {"include \"/proc/kmsg\"\nconst 0x1004 1\n", 1, "'/proc/kmsg': "},
        {"include \"big.zdl\"\nconst 0x1004 1\n", 1,
         "'big.zdl': larger than the limit of 1 MiB for one file (--max-input raises it)"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir + "/y.zdl") << c.text;
        const Outcome r =
            RunTool(Zeldbc(), "--max-input 1M check y.zdl", "cd '" + dir + "' && timeout 20");
        EXPECT_EQ(c.status, r.status) << c.text << r.err;
        if (*c.says) {
            EXPECT_NE(std::string::npos, r.err.find(c.says)) << c.text << r.err;
        } else {
            EXPECT_EQ("", r.err) << c.text;
        }
    }
    // the main file past the limit, and standard input without end, are refused too
    const Outcome big = RunTool(Zeldbc(), "--max-input 1M check big.zdl", "cd '" + dir + "' &&");
    EXPECT_EQ(2, big.status);
    EXPECT_EQ("zeldbc: big.zdl: cannot read the file: larger than the limit of 1 MiB for one file "
              "(--max-input raises it)\n",
              big.err);
    const Outcome zero = RunTool(Zeldbc(), "--max-input 1M check - < /dev/zero", "timeout 20");
    EXPECT_EQ(2, zero.status);
    EXPECT_NE(std::string::npos, zero.err.find("<stdin>: cannot read the file: larger than"));
    EXPECT_EQ(0, std::system(("rm -rf '" + dir + "'").c_str()));
}
#endif

} // namespace
} // namespace zel
