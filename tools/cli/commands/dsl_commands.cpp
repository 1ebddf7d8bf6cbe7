/*
** dsl_commands.cpp - the description commands, which both tools offer with
** the same meaning and output: compile (also called emit), check,
** decompile, format and stats.
**
** Each works on a description FILE ("-": standard input) or, in a tool
** that has one, on the database in use when FILE is left out.  The
** compiler's diagnostics go to stderr; a description with errors (or, with
** -Werror, warnings) gives status 1 and writes nothing; a file that cannot
** be read or written is a ToolError (status 2) that names the path and the
** system's reason.  check is silent when the description is sound, as a
** compiler is.  Output files are written whole or not at all (WriteResult).
** decompile keeps a description's names; the C++ that compile writes names
** the command line that makes it again.  format lays each file out
** canonically, alone (its includes are files of their own): to stdout, in
** place with -i (a file already formatted is left untouched), or with
** --check only naming on stdout the files that are not formatted.
**
** Nothing here reaches the library's entry points or the shipped image, so
** that zeldbc needs neither.
*/
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include <CLI/CLI.hpp>

#include "tools/cli/shared/command_table.h"
#include "tools/cli/shared/json.h"
#include "tools/common/echo.h"
#include "tools/common/read_input.h"
#include "tools/dsl/dsl.h"
#include "zeldb_version.h"

namespace zel::cli {

using namespace zel;

bool CompileFile(const std::string& path, CompiledImage* out, bool werror,
                 const CompileSettings& settings) {
    std::vector<Diagnostic> diags;
    LoadDescriptionFile(path, out, &diags, settings.inputLimit);
    for (const Diagnostic& d : diags)
        if (d.fileError) throw ToolError(EchoText(d.file, 0) + ": " + EchoText(d.message, 0));
    SilenceWarnings(&diags, settings.silenced);
    if (settings.diagnostics != DIAGNOSTICS_TEXT) {
        const std::string doc = settings.diagnostics == DIAGNOSTICS_JSON
                                    ? DiagnosticsJson(diags, werror)
                                    : DiagnosticsSarif(diags, werror, ToolName(), ZELDB_VERSION);
        std::fputs(doc.c_str(), stderr);
        return DiagnosticsExitStatus(diags, werror) == 0;
    }
    std::string shown = FormatDiagnostics(diags);
    /* warnings alone fail the run only by -Werror: say so, not more */
    const size_t warnings = CountDiagnostics(diags, DIAG_WARNING);
    if (werror && warnings > 0 && CountDiagnostics(diags, DIAG_ERROR) == 0)
        shown += EchoText(path == "-" ? "<stdin>" : path, 0) +
                 ": error: " + std::to_string(warnings) +
                 (warnings == 1 ? " warning" : " warnings") + " treated as errors (-Werror)\n";
    std::fputs(shown.c_str(), stderr);
    return DiagnosticsExitStatus(diags, werror) == 0;
}

namespace {

/* The image a command works on: FILE compiled, or the database in use. */
struct Source {
    std::unique_ptr<CompiledImage> compiled;
    DataBaseImage view{};
    const DataBaseImage* img = nullptr;
    std::string name; /* the file as diagnostics name it, or the database's name */
};

/* False when FILE does not compile (its diagnostics are shown). */
/* How FILE is compiled: the session's settings, and the command's form of
** diagnostics. */
CompileSettings Compiling(Session& s, const CommandLine& c) {
    CompileSettings settings = s.Compiling();
    settings.diagnostics = ParseDiagnosticsFormat(c.diagnosticsFormat);
    return settings;
}

bool OpenSource(Session& s, const CommandLine& c, Source* src) {
    if (c.file.empty()) {
        const Database& db = s.Db();
        src->img = db.img;
        src->name = db.name;
        return true;
    }
    src->compiled = std::make_unique<CompiledImage>();
    if (!CompileFile(c.file, src->compiled.get(), c.werror, Compiling(s, c))) return false;
    src->view = src->compiled->Image();
    src->img = &src->view;
    src->name = c.file == "-" ? "<stdin>" : c.file;
    return true;
}

/* FILE: required, or (in a tool with a database in use) optional. */
void AddFileArgument(CLI::App& sub, CommandLine& c, bool ownDatabase) {
    if (ownDatabase)
        sub.add_option("FILE", c.file,
                       "the description ('-': standard input; default: the database in use)");
    else
        sub.add_option("FILE", c.file, "the description ('-': standard input)")->required();
}

/* The symbol goes into C++ source: a qualified identifier and nothing else. */
void RequireCppName(const std::string& symbol) {
    bool ok = !symbol.empty();
    for (size_t i = 0, start = 0; ok && i <= symbol.size(); ++i) {
        if (i < symbol.size() && symbol[i] != ':') continue;
        const std::string part = symbol.substr(start, i - start);
        ok = !part.empty() && !std::isdigit(static_cast<unsigned char>(part[0]));
        for (char ch : part) ok = ok && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
        if (i < symbol.size()) {
            ok = ok && i + 1 < symbol.size() && symbol[i + 1] == ':';
            ++i;
        }
        start = i + 1;
    }
    if (!ok)
        throw ToolError("--symbol: '" + EchoText(symbol) +
                        "' is not a C++ name such as zel::kShippedImage");
}

/* --diagnostics-format, of the commands that compile FILE and check it. */
void AddDiagnosticsFormatOption(CLI::App& sub, CommandLine& c) {
    AddOption(sub, "--diagnostics-format", c.diagnosticsFormat,
              "how diagnostics are written to stderr: text (the default), json or sarif "
              "(SARIF 2.1.0)",
              "FORMAT");
}

/* ---- compile ---- */
void DeclareCompile(CLI::App& sub, CommandLine& c, bool) {
    sub.add_option("FILE", c.file, "the description ('-': standard input)")->required();
    AddOutputOption(sub, c);
    AddOption(sub, "--symbol", c.symbol, "the image's C++ name (zel::kShippedImage)", "NAME");
    AddFlag(sub, "--header", c.header,
            "write the C header of the key and parameter names instead of the tables");
    AddWerrorFlag(sub, c);
    AddDiagnosticsFormatOption(sub, c);
}

/* One word of a shell command line, quoted when it needs to be. */
std::string ShellWord(const std::string& w) {
    bool plain = !w.empty();
    for (char ch : w)
        plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) ||
                          std::string("_./:@%+=,-").find(ch) != std::string::npos);
    if (plain) return w;
    std::string q = "'";
    for (char ch : w) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

/* The command line that regenerates the emitted file, for its opening
** comment; "" for the shipped description under its own symbol, whose
** file names its build target instead. */
std::string RegenerateCommand(const CommandLine& c) {
    const std::string shipped = "content/shipped.zdl";
    const bool isShipped =
        c.symbol == CommandLine().symbol && c.file.size() >= shipped.size() &&
        c.file.compare(c.file.size() - shipped.size(), shipped.size(), shipped) == 0 &&
        (c.file.size() == shipped.size() || c.file[c.file.size() - shipped.size() - 1] == '/');
    if (isShipped) return "";
    /* both tools give the same output: the line names the compiler */
    std::string line = "zeldbc compile " + ShellWord(c.file);
    if (!c.output.empty() && c.output != "-") line += " -o " + ShellWord(c.output);
    if (c.symbol != CommandLine().symbol) line += " --symbol " + c.symbol;
    return line;
}

int RunCompile(Session& s, CommandLine& c) {
    /* the header has no C++ tables to name (the default name is harmless) */
    if (c.header && c.symbol != CommandLine().symbol)
        throw ToolError("--header and --symbol exclude each other");
    RequireCppName(c.symbol);
    CompiledImage img;
    if (!CompileFile(c.file, &img, c.werror, Compiling(s, c))) return EXIT_RESULT;
    if (c.header)
        WriteResult(c.output, EmitKeysHeader(img, c.file == "-" ? "<stdin>" : c.file));
    else
        WriteResult(c.output, EmitCpp(img.Image(), c.symbol, RegenerateCommand(c)));
    return EXIT_ANSWER;
}

/* ---- check ---- */
void DeclareCheck(CLI::App& sub, CommandLine& c, bool ownDatabase) {
    AddFileArgument(sub, c, ownDatabase);
    AddWerrorFlag(sub, c);
    AddDiagnosticsFormatOption(sub, c);
}

int RunCheck(Session& s, CommandLine& c) {
    Source src;
    if (!OpenSource(s, c, &src)) return EXIT_RESULT;
    /* a compiled description was checked as it compiled */
    if (src.compiled) return EXIT_ANSWER;
    const std::vector<std::string> problems = CheckImage(*src.img);
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s: %s\n", EchoText(src.name, 0).c_str(), p.c_str());
    if (problems.empty()) return EXIT_ANSWER;
    Complain(EchoText(src.name, 0) + ": " + std::to_string(problems.size()) + " problem" +
             (problems.size() == 1 ? "" : "s"));
    return EXIT_RESULT;
}

/* ---- decompile ---- */
void DeclareDecompile(CLI::App& sub, CommandLine& c, bool ownDatabase) {
    AddFileArgument(sub, c, ownDatabase);
    AddOutputOption(sub, c);
    AddWerrorFlag(sub, c);
}

int RunDecompile(Session& s, CommandLine& c) {
    Source src;
    if (!OpenSource(s, c, &src)) return EXIT_RESULT;
    /* a description's names are kept: the one given, or the one in use */
    const CompiledImage* named = src.compiled ? src.compiled.get() : nullptr;
    if (named == nullptr && c.file.empty()) named = s.Db().compiled.get();
    WriteResult(c.output, named ? DecompileImage(*named) : DecompileImage(*src.img));
    return EXIT_ANSWER;
}

/* ---- format ---- */
void DeclareFormat(CLI::App& sub, CommandLine& c, bool) {
    sub.add_option("FILE", c.files, "the description files ('-' or none: standard input)");
    AddOutputOption(sub, c);
    AddFlag(sub, "-i,--in-place", c.inPlace,
            "rewrite each FILE in its canonical layout (a formatted file is left untouched)");
    AddFlag(sub, "--check", c.checkLayout,
            "write nothing; name each FILE that is not formatted (status 1)");
}

/* FILE's text in the canonical layout; false when it does not read as
** tokens (its diagnostics are shown). */
bool FormatFile(const std::string& path, std::string* text, std::string* formatted) {
    InputBudget budget;
    std::string reason;
    if (!ReadInput(path, &budget, text, nullptr, &reason))
        throw ToolError(EchoText(path == "-" ? "<stdin>" : path, 0) + ": cannot read the file: " +
                        reason);
    std::vector<Diagnostic> diags;
    if (FormatDescription(*text, path == "-" ? "<stdin>" : path, formatted, &diags)) return true;
    std::fputs(FormatDiagnostics(diags).c_str(), stderr);
    return false;
}

int RunFormat(Session&, CommandLine& c) {
    if (c.inPlace && c.checkLayout) throw ToolError("-i and --check exclude each other");
    if ((c.inPlace || c.checkLayout) && !c.output.empty())
        throw ToolError(std::string(c.inPlace ? "-i" : "--check") + " writes no output: drop -o");
    if (c.files.empty()) c.files.push_back("-");
    if (c.inPlace && std::count(c.files.begin(), c.files.end(), "-"))
        throw ToolError("-i: standard input cannot be rewritten in place");
    int status = EXIT_ANSWER;
    std::string out;
    for (const std::string& path : c.files) {
        std::string text, formatted;
        if (!FormatFile(path, &text, &formatted)) {
            status = EXIT_RESULT;
        } else if (c.checkLayout) {
            if (formatted == text) continue;
            std::printf("%s\n", EchoText(path == "-" ? "<stdin>" : path, 0).c_str());
            status = EXIT_RESULT;
        } else if (c.inPlace) {
            if (formatted != text) WriteResult(path, formatted);
        } else {
            out += formatted;
        }
    }
    /* nothing is written for a run in which a file did not read as tokens */
    if (!c.inPlace && !c.checkLayout && status == EXIT_ANSWER) WriteResult(c.output, out);
    return status;
}

/* ---- stats ---- */
void DeclareStats(CLI::App& sub, CommandLine& c, bool ownDatabase) {
    AddFileArgument(sub, c, ownDatabase);
    AddOutputOption(sub, c);
    AddFlag(sub, "--json", c.json, "the figures as JSON");
    AddWerrorFlag(sub, c);
}

/* The figures of the text, by the same names; nodes by kind and keys by
** family as lists of {kind|family, count}, the keys counted by their top
** four bits and named as a key's "family" field names them (the blocks
** above 0x6FFF, which no entry point takes, are "internal"). */
std::string StatsJson(const ImageStats& st) {
    static const char* const kFamilies[7] = {"root", "drv", "lm", "mnt", "pa", "internal", "sm"};
    Json j;
    for (const TableCount& c : TableCounts(st)) {
        if (*c.jsonGroup)
            j[c.jsonGroup][c.jsonKey] = c.value;
        else
            j[c.jsonKey] = c.value;
    }
    j["distinctRoots"] = st.distinctRoots;
    j["topLevelRoots"] = st.topLevelRoots;
    j["maxDepth"] = st.maxDepth;
    j["costliestEvaluation"] = st.costliest.what.empty()
                                   ? Json(nullptr)
                                   : Json{{"of", st.costliest.what},
                                          {"nodes", st.costliest.nodes},
                                          {"limit", static_cast<uint64_t>(MAX_EVALUATION_COST)}};
    Json kinds = Json::array();
    for (const auto& [kind, count] : st.nodesByKind)
        kinds.push_back({{"kind", NodeKindName(kind)}, {"count", count}});
    j["nodesByKind"] = kinds;
    Json families = Json::array();
    for (const auto& [top, count] : st.keysByFamily) {
        const std::string family = top < 7 ? kFamilies[top] : "internal"; /* no entry point's */
        auto same = std::find_if(families.begin(), families.end(),
                                 [&](const Json& f) { return f["family"] == family; });
        if (same != families.end())
            (*same)["count"] = (*same)["count"].get<uint32_t>() + count;
        else
            families.push_back({{"family", family}, {"count", count}});
    }
    j["keysByFamily"] = families;
    return JsonText(j);
}

int RunStats(Session& s, CommandLine& c) {
    Source src;
    if (!OpenSource(s, c, &src)) return EXIT_RESULT;
    const ImageStats st = ComputeStats(*src.img);
    WriteResult(c.output, c.json ? StatsJson(st) : FormatStats(st));
    return EXIT_ANSWER;
}

const Command kCommands[] = {
    {"check", nullptr, "check a description against every invariant of its image", DeclareCheck,
     RunCheck},
    {"compile", "emit", "compile a description into C++ constant tables (or its keys header)",
     DeclareCompile, RunCompile},
    {"decompile", nullptr, "render a database image back as a description", DeclareDecompile,
     RunDecompile},
    {"format", nullptr, "lay description files out canonically, comments kept", DeclareFormat,
     RunFormat},
    {"stats", nullptr, "sizes and counts of a database image", DeclareStats, RunStats},
};

} // namespace

const CommandSet kDescriptionCommands = {kCommands, sizeof kCommands / sizeof kCommands[0]};

} // namespace zel::cli
