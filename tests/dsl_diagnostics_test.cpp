// What an author sees of a description: warnings and errors with their
// positions, source lines and carets, suggestions, notes, the error limit,
// files that cannot be read, standard input, and the exit statuses of zeldbc.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

std::string DiagFixture(const std::string& name) {
    return std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl/diagnostics/" + name;
}

const char* SeverityName(Severity s) {
    return s == DIAG_WARNING ? "warning" : s == DIAG_NOTE ? "note" : "error";
}

// "line:col: severity: message", as the fixtures write what they expect.
std::string Brief(const Diagnostic& d) {
    return std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
           SeverityName(d.severity) + ": " + d.message;
}

// The fixtures: one per warning and per error form.  Each lists, in comment
// lines "# expect: ...", every diagnostic in order, and in "# exit: N" the
// status of `zeldbc check`.
const char* const kFixtures[] = {
    "duplicate_case.zdl",
    "case_in_range.zdl",
    "mask_outside.zdl",
    "duplicate_guard.zdl",
    "root_without_leaf.zdl",
    "unread_leaf.zdl",
    "did_you_mean.zdl",
    "unclosed_brace.zdl",
    "recovery.zdl",
    "text_bytes.zdl",
    "bom.zdl",
    "numbers_as_written.zdl",
    "byte_string_recovery.zdl",
    "switch_recovery.zdl",
    "keyword_did_you_mean.zdl",
    "non_ascii.zdl",
    "comments_only.zdl",
    "composite_never_built.zdl",
    "category_never_read.zdl",
    "duplicate_item.zdl",
    "guard_outside_list.zdl",
    "shadowed_leaf.zdl",
    "nesting.zdl",
    "option_value_size.zdl",
    "evaluation_cost.zdl",
    "selector_repeat.zdl",
    "no_key.zdl",
    "list_without_default.zdl",
    "item_not_in_category.zdl",
    "item_key_missing.zdl",
    "list_ends_apart.zdl",
    "excluded_case.zdl",
    "computed_params.zdl",
    "missing_comma.zdl",
};

TEST(DslDiagnostics, EachFixtureSaysWhatAndWhere) {
    for (const char* f : kFixtures) {
        const std::string text = ReadFile(DiagFixture(f));
        std::vector<std::string> expected;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, 10, "# expect: ") == 0) expected.push_back(line.substr(10));
        ASSERT_FALSE(expected.empty()) << f;
        CompiledImage img;
        std::vector<Diagnostic> diags;
        const bool ok = LoadDescriptionFile(DiagFixture(f), &img, &diags);
        std::vector<std::string> got;
        for (const Diagnostic& d : diags) {
            got.push_back(Brief(d));
            EXPECT_EQ(DiagFixture(f), d.file) << f;
            EXPECT_FALSE(d.fileError) << f;
        }
        EXPECT_EQ(expected, got) << f;
        EXPECT_EQ(ok, CountDiagnostics(diags, DIAG_ERROR) == 0) << f;
    }
}

// The source line and a caret under the column; a tab before the column
// stays a tab so that the caret lines up.
TEST(DslDiagnostics, SourceLineWithCaret) {
    Diagnostic d{"f.zdl", 12, 6, "unknown name '@x'"};
    d.sourceLine = "\tkey @x";
    EXPECT_EQ("f.zdl:12:6: error: unknown name '@x'\n"
              "   12 | \tkey @x\n"
              "      | \t    ^",
              FormatDiagnostic(d));
    d.severity = DIAG_WARNING;
    d.sourceLine.clear(); // no text known: the one line alone
    EXPECT_EQ("f.zdl:12:6: warning: unknown name '@x'", FormatDiagnostic(d));
    Diagnostic file{"dir", 0, 0, "cannot read the file: Is a directory"};
    EXPECT_EQ("dir: error: cannot read the file: Is a directory", FormatDiagnostic(file));

    // the compiler attaches the author's line, whatever the line ending
    CompiledImage img;
    std::vector<Diagnostic> diags;
    EXPECT_FALSE(CompileDescription("const 0x1 1\r\nconst 0x2 $\r\n", "c.zdl", &img, &diags));
    ASSERT_EQ(1u, diags.size());
    EXPECT_EQ("const 0x2 $", diags[0].sourceLine);
}

// Texts that a fixture cannot hold well (line endings, control bytes, binary
// data, huge lines and names), each with the one diagnostic it must give.
TEST(DslDiagnostics, TextsThatMustNotGarbleOrFlood) {
    const std::string longName(1000000, 'n');
    std::string binary("\x01\x02\x03", 4); // a NUL at column 4, then no other
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>(1 + i % 255);
    std::string latin; // no NUL, but mostly bytes that are not UTF-8
    for (int i = 0; i < 4096; ++i) latin += static_cast<char>(0x80 + i % 0x7F);
    struct Case {
        const char* what;
        std::string text;
        int line, column;
        std::string message;
    } cases[] = {
        {"CR line endings", "const 0x1 1\rconst 0x2 $\r", 2, 11, "unexpected character '$'"},
        {"CR after CR LF", "const 0x1 1\r\n\rconst 0x2 $", 3, 11, "unexpected character '$'"},
        {"a comment ends at CR", "# note\rconst 0x2 $", 2, 11, "unexpected character '$'"},
        {"a text ends at CR", "const 0x1 \"ab\rconst 0x2 1", 1, 11,
         "text not closed: expected '\"' before the end of the line"},
        {"escape sequence", "const 0x1 \x1B]0;title\x07 1\n", 1, 11,
         "unexpected character '\\x1B'"},
        {"byte that is not UTF-8", "const 0x1 \xE2 1\n", 1, 11,
         "unexpected byte '\\xE2' (not UTF-8 text)"},
        {"no-break space",
         "const 0x1\xC2\xA0"
         "1\n",
         1, 10, "unexpected character '\xC2\xA0' (U+00A0); did you mean a plain space?"},
        {"binary", binary, 1, 4, "this looks like a binary file, not a description: a NUL byte"},
        {"mostly not UTF-8", latin, 1, 1,
         "this looks like a binary file, not a description: most of its first bytes are "
         "control bytes or not UTF-8"},
        {"a 900 KB line", "const 0x1 1" + std::string(900000, ' ') + "$", 1, 900012,
         "unexpected character '$'"},
        {"a 1 MB name", "root for 0x1 = { @" + longName + " 0x1: 1 }", 1, 18,
         "unknown name '@" + std::string(64, 'n') + "... (1000000 bytes)'"},
    };
    for (const Case& c : cases) {
        CompiledImage img;
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(CompileDescription(c.text, "t.zdl", &img, &diags)) << c.what;
        ASSERT_EQ(1u, diags.size()) << c.what << "\n" << FormatDiagnostics(diags);
        EXPECT_EQ(c.line, diags[0].line) << c.what;
        EXPECT_EQ(c.column, diags[0].column) << c.what;
        EXPECT_EQ(c.message, diags[0].message) << c.what;
        // shown: short, and no control byte but its line breaks and the
        // tabs kept so that the caret lines up
        const std::string shown = FormatDiagnostic(diags[0]);
        EXPECT_LT(shown.size(), 700u) << c.what << "\n" << shown;
        for (char ch : shown)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t')
                << c.what;
    }
}

// The caret stands under the column's character, however the characters
// before it are shown: several bytes of one character, an escaped byte, a
// wide character, a long line cut to a window on either side.
TEST(DslDiagnostics, CaretUnderTheCharacter) {
    struct Case {
        std::string line;
        int column;
        std::string shownLine, caretLine;
    } cases[] = {
        {"\"\xC3\xA9\" $", 5, "\"\xC3\xA9\" $", "    ^"},
        {"a\x01"
         "b $",
         5, "a\\x01b $", "       ^"},
        {"\xE4\xB8\xAD$", 2, "\xE4\xB8\xAD$", "  ^"},
        {std::string(500, 'a') + "$" + std::string(500, 'b'), 501,
         "..." + std::string(40, 'a') + "$" + std::string(59, 'b') + "...",
         std::string(43, ' ') + "^"},
    };
    for (const Case& c : cases) {
        Diagnostic d{"f.zdl", 1, c.column, "m"};
        d.sourceLine = c.line;
        EXPECT_EQ("f.zdl:1:" + std::to_string(c.column) + ": error: m\n    1 | " + c.shownLine +
                      "\n      | " + c.caretLine,
                  FormatDiagnostic(d));
    }
    // the compiler keeps only a part of a long line, and says where it starts
    CompiledImage img;
    std::vector<Diagnostic> diags;
    const std::string text =
        "const 0x1 bytes \"" + std::string(5000, 'x') + "\" $ " + std::string(5000, 'y') + "\n";
    EXPECT_FALSE(CompileDescription(text, "w.zdl", &img, &diags));
    ASSERT_EQ(1u, diags.size());
    EXPECT_LT(diags[0].sourceLine.size(), 300u);
    EXPECT_TRUE(diags[0].sourceCut);
    const std::string shown = FormatDiagnostic(diags[0]);
    const size_t lineAt = shown.find("\n    1 | ") + 10, caretAt = shown.find("\n      | ") + 10;
    EXPECT_EQ('$', shown[lineAt + (shown.find('^', caretAt) - caretAt)]) << shown;
}

// After 20 errors the rest are counted, not shown, and their notes go with them.
TEST(DslDiagnostics, ErrorLimitCountsTheRest) {
    std::string text;
    for (int i = 1; i <= 23; ++i) text += "const " + std::to_string(i) + " $\n";
    text += "root for 0x99 = { 0x99: 1\n"; // an unclosed '{': an error and its note
    CompiledImage img;
    std::vector<Diagnostic> diags;
    EXPECT_FALSE(CompileDescription(text, "many.zdl", &img, &diags));
    ASSERT_EQ(25u, diags.size()); // 24 errors, 1 note
    const std::string shown = FormatDiagnostics(diags);
    size_t errors = 0;
    for (size_t at = 0; (at = shown.find(": error: ", at)) != std::string::npos; ++at) ++errors;
    EXPECT_EQ(20u, errors);
    EXPECT_EQ(std::string::npos, shown.find(": note: the '{'"));
    EXPECT_NE(std::string::npos, shown.find("many.zdl:20:"));
    EXPECT_EQ(std::string::npos, shown.find("many.zdl:21:"));
    EXPECT_NE(std::string::npos,
              shown.find("\nmany.zdl: note: 4 more errors not shown (20 shown)\n"));
    EXPECT_EQ(std::string::npos, FormatDiagnostics(diags, 0).find("not shown"));
}

// A flood is counted, not kept: past DIAGNOSTICS_KEPT errors (or warnings of
// one kind) only the count grows, and the count still reaches the reader.
// Warnings are shown 10 of a kind, with their kind, then one line by kind.
TEST(DslDiagnostics, FloodsAreCountedNotKept) {
    struct Case {
        const char* what;
        std::string text;
        Severity severity;
        size_t count;
    };
    std::string errors, guards = "root for 0x1003 = guarded i28 {\n";
    for (int i = 0; i < 5000; ++i) errors += "const 1 $\n";
    for (int i = 0; i < 3001; ++i) guards += "  guard 9 { 0x1003: 1 }\n";
    guards += "}\n";
    const Case cases[] = {{"syntax errors", errors, DIAG_ERROR, 5000},
                          {"warnings of one kind", guards, DIAG_WARNING, 3000}};
    for (const Case& c : cases) {
        CompiledImage img;
        std::vector<Diagnostic> diags;
        CompileDescription(c.text, "flood.zdl", &img, &diags);
        EXPECT_LE(diags.size(), dsl::DIAGNOSTICS_KEPT + 1) << c.what;
        EXPECT_EQ(c.count, CountDiagnostics(diags, c.severity)) << c.what;
        EXPECT_EQ(c.severity == DIAG_ERROR ? 1 : 0, DiagnosticsExitStatus(diags, false));
    }
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(CompileDescription(guards, "flood.zdl", &img, &diags));
    const std::string shown = FormatDiagnostics(diags);
    size_t warnings = 0;
    for (size_t at = 0; (at = shown.find(": warning: ", at)) != std::string::npos; ++at)
        warnings += shown.compare(shown.find('\n', at) - 20, 20, " [-Wduplicate-guard]") == 0;
    EXPECT_EQ(10u, warnings) << shown;
    EXPECT_NE(std::string::npos,
              shown.find("\nflood.zdl: note: 2990 more warnings not shown (10 of each kind "
                         "shown): 2990 [-Wduplicate-guard]\n"))
        << shown;
    std::vector<bool> silenced(WARNING_KIND_COUNT, false);
    silenced[WARN_DUPLICATE_GUARD] = true;
    SilenceWarnings(&diags, silenced);
    EXPECT_EQ(0u, CountDiagnostics(diags, DIAG_WARNING));
    EXPECT_EQ("", FormatDiagnostics(diags));
}

// A rewind (a byte string that lost its '>' gives back what it read) takes
// back what was counted as well as what was kept.
TEST(DslDiagnostics, RewindTakesBackCountedDiagnostics) {
    std::vector<Diagnostic> kept;
    dsl::DiagnosticList list(&kept, "r.zdl");
    for (size_t i = 0; i < dsl::DIAGNOSTICS_KEPT; ++i) list.Add({"r.zdl", 1, 1, "e"});
    const size_t mark = list.Count();
    for (int i = 0; i < 3; ++i) list.Add({"r.zdl", 2, 1, "counted"});
    list.Rewind(mark);
    list.Add({"r.zdl", 3, 1, "counted"});
    list.Close();
    EXPECT_EQ(dsl::DIAGNOSTICS_KEPT + 1, CountDiagnostics(kept, DIAG_ERROR));
    ASSERT_EQ(dsl::DIAGNOSTICS_KEPT + 1, kept.size());
    EXPECT_EQ(1u, kept.back().omitted);
}

// A byte-order mark at the very start is not part of the text; anywhere else
// it is an unexpected character.
TEST(DslDiagnostics, ByteOrderMarkOnlyAtTheStart) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    EXPECT_TRUE(CompileDescription("\xEF\xBB\xBF"
                                   "const 0x0002 \"1.32\"\n",
                                   "b.zdl", &img, &diags));
    EXPECT_TRUE(diags.empty());
    EXPECT_FALSE(CompileDescription("const 0x0002 \"1.32\"\n\xEF\xBB\xBF", "b.zdl", &img, &diags));
}

TEST(DslDiagnostics, UnreadableFilesSayWhy) {
    struct Case {
        std::string path, reason;
    } cases[] = {
        {std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl/no-such-file.zdl",
         "No such file or directory"},
        {std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl", "Is a directory"},
    };
    for (const Case& c : cases) {
        CompiledImage img;
        std::vector<Diagnostic> diags;
        EXPECT_FALSE(LoadDescriptionFile(c.path, &img, &diags));
        ASSERT_EQ(1u, diags.size());
        EXPECT_TRUE(diags[0].fileError);
        EXPECT_EQ(0, diags[0].line);
        EXPECT_EQ(c.path, diags[0].file);
        EXPECT_EQ("cannot read the file: " + c.reason, diags[0].message);
        EXPECT_EQ(2, DiagnosticsExitStatus(diags, false));
    }
}

TEST(DslDiagnostics, ExitStatusOfDiagnostics) {
    Diagnostic warning{"w.zdl", 1, 1, "w"};
    warning.severity = DIAG_WARNING;
    const Diagnostic error{"e.zdl", 1, 1, "e"};
    EXPECT_EQ(0, DiagnosticsExitStatus({}, true));
    EXPECT_EQ(0, DiagnosticsExitStatus({warning}, false));
    EXPECT_EQ(1, DiagnosticsExitStatus({warning}, true));
    EXPECT_EQ(1, DiagnosticsExitStatus({warning, error}, false));
}

TEST(DslDiagnostics, DidYouMeanOnlyWhenClose) {
    const std::vector<std::string> words = {"switch", "guard", "guarded", "printer"};
    EXPECT_EQ("switch", DidYouMean("swtich", words)); // a transposition
    EXPECT_EQ("switch", DidYouMean("Switch", words));
    EXPECT_EQ("guarded", DidYouMean("gaurded", words));
    EXPECT_EQ("", DidYouMean("frobnicate", words));
    EXPECT_EQ("", DidYouMean("x", words));
    EXPECT_EQ("", DidYouMean("guard", words)); // the word itself is no suggestion
}

// ------------------------------------------------------------------ zeldbc
#ifndef _WIN32

struct ToolRun {
    int status;
    std::string output; // standard error and standard output
};

ToolRun Zeldbc(const std::string& args) {
    const std::string cmd = std::string(ZELDBC_PATH) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ToolRun r{-1, ""};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// zeldbc check answers each fixture with its exit status; warnings fail the
// run only with -Werror or --warnings-as-errors.
TEST(ZeldbcDiagnostics, ExitStatusPerFixture) {
    for (const char* f : kFixtures) {
        const std::string text = ReadFile(DiagFixture(f));
        const size_t at = text.find("# exit: ");
        ASSERT_NE(std::string::npos, at) << f;
        const int status = text[at + 8] - '0';
        const ToolRun r = Zeldbc("check " + DiagFixture(f));
        EXPECT_EQ(status, r.status) << f << "\n" << r.output;
        EXPECT_EQ(0u, r.output.find(DiagFixture(f) + ":")) << f << "\n" << r.output;
        if (status == 0) {
            EXPECT_NE(std::string::npos, r.output.find(": warning: ")) << f;
            const ToolRun werror = Zeldbc("check -Werror " + DiagFixture(f));
            EXPECT_EQ(1, werror.status) << f;
            // the run fails by the flag alone, and says so
            EXPECT_NE(std::string::npos, werror.output.find(DiagFixture(f) + ": error: "))
                << werror.output;
            EXPECT_NE(std::string::npos, werror.output.find(" treated as errors (-Werror)\n"))
                << werror.output;
            EXPECT_EQ(1, Zeldbc("compile --warnings-as-errors " + DiagFixture(f)).status) << f;
        }
    }
}

// The whole of one run: each diagnostic with its line and caret, the note
// after its error.
TEST(ZeldbcDiagnostics, ShowsSourceLinesCaretsAndNotes) {
    const std::string path = DiagFixture("unclosed_brace.zdl");
    const ToolRun r = Zeldbc("check " + path);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(path +
                  ":7:1: error: expected '}' to close a switch, found 'const'\n"
                  "    7 | const 0x1002 @nothing\n"
                  "      | ^\n" +
                  path +
                  ":4:29: note: the '{' of a switch opened here\n"
                  "    4 | root for 0x1001 = switch i4 {\n"
                  "      |                             ^\n" +
                  path +
                  ":7:14: error: expected a number, found '@'\n"
                  "    7 | const 0x1002 @nothing\n"
                  "      |              ^\n",
              r.output);
}

TEST(ZeldbcDiagnostics, FilesThatCannotBeReadExitTwo) {
    const std::string dir = std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl";
    struct Case {
        std::string path, reason;
    } cases[] = {
        {dir + "/no-such-file.zdl", "No such file or directory"},
        {dir, "Is a directory"},
    };
    for (const Case& c : cases) {
        for (const char* cmd : {"check", "compile", "emit", "decompile", "stats"}) {
            const ToolRun r = Zeldbc(std::string(cmd) + " " + c.path);
            EXPECT_EQ(2, r.status) << cmd << " " << c.path;
            EXPECT_EQ("zeldbc: " + c.path + ": cannot read the file: " + c.reason + "\n", r.output);
        }
    }
    // no permission (meaningless for a user who may read anything)
    if (geteuid() != 0) {
        const std::string locked = ::testing::TempDir() + "zeldbc_locked.zdl";
        { std::ofstream(locked) << "const 0x1 1\n"; }
        chmod(locked.c_str(), 0);
        const ToolRun r = Zeldbc("check " + locked);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("zeldbc: " + locked + ": cannot read the file: Permission denied\n", r.output);
        std::remove(locked.c_str());
    }
}

// "-" reads standard input, named <stdin> in diagnostics.
TEST(ZeldbcDiagnostics, DashReadsStandardInput) {
    const ToolRun ok =
        Zeldbc("emit - < " + std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/dsl/sample.zdl");
    EXPECT_EQ(0, ok.status);
    EXPECT_NE(std::string::npos, ok.output.find("const DataBaseImage kShippedImage"));
    const ToolRun bad = Zeldbc("check - < " + DiagFixture("recovery.zdl"));
    EXPECT_EQ(1, bad.status);
    EXPECT_EQ(0u, bad.output.find("<stdin>:4:40: error: unexpected character ']'")) << bad.output;
}

// The error limit as zeldbc shows it: 20 errors, then the count of the rest.
TEST(ZeldbcDiagnostics, StopsShowingAfterTwentyErrors) {
    const std::string path = ::testing::TempDir() + "zeldbc_many.zdl";
    {
        std::ofstream f(path);
        for (int i = 1; i <= 25; ++i) f << "const " << i << " $\n";
    }
    const ToolRun r = Zeldbc("check " + path);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.output.find(path + ":20:"));
    EXPECT_EQ(std::string::npos, r.output.find(path + ":21:"));
    EXPECT_NE(std::string::npos,
              r.output.find(path + ": note: 5 more errors not shown (20 shown)\n"));
    std::remove(path.c_str());
}

// -Wno-KIND silences a kind on either tool, before or after the command; a
// kind that does not exist is a usage error that suggests the near one.
TEST(ZeldbcDiagnostics, WnoSilencesAKind) {
    const std::string f = DiagFixture("duplicate_guard.zdl");
    const ToolRun loud = Zeldbc("check " + f);
    EXPECT_NE(std::string::npos, loud.output.find("(first at line 7) [-Wduplicate-guard]\n"));
    for (const std::string& args :
         {"check -Wno-duplicate-guard " + f, "-Wno-duplicate-guard check -Werror " + f,
          "check --silence-warning duplicate-guard " + f}) {
        const ToolRun quiet = Zeldbc(args);
        EXPECT_EQ(0, quiet.status) << args;
        EXPECT_EQ("", quiet.output) << args;
    }
    const ToolRun typo = Zeldbc("check -Wno-duplicate-gaurd " + f);
    EXPECT_EQ(2, typo.status);
    EXPECT_NE(std::string::npos, typo.output.find("did you mean 'duplicate-guard'?"))
        << typo.output;
    const ToolRun help = Zeldbc("check --help");
    for (int k = 0; k < WARNING_KIND_COUNT; ++k)
        EXPECT_NE(std::string::npos, help.output.find(std::string("  ") + WarningKindName(k) + ": "))
            << WarningKindName(k);
}

#endif // _WIN32

} // namespace
} // namespace zel
