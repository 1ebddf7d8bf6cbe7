/*
** command_list.cpp - the database commands of zeldb in the command table: for
** each its options and the step that reads them and runs it (query.cpp,
** explain.cpp, keys.cpp, tree.cpp, table.cpp, diff.cpp do the work).
**
** Every number an option takes is read here, with the tool's messages, and
** before the database is opened; a key, a family or a parameter name is
** read against the database in use.  Every command that takes a key takes
** it as [FAMILY] KEY: the family may be left out, as the key's range names
** it, and a family given must be the key's.
*/
#include <CLI/CLI.hpp>

#include "tools/cli/shared/command_table.h"
#include "tools/cli/commands/commands.h"
#include "tools/cli/report/report.h"
#include "tools/common/echo.h"

namespace zel::cli {

namespace {

const char* const kFamilyHelp =
    "root, drv, lm, mnt, pa or sm; may be left out, as the key's range names it";
const char* const kKeyHelp = "the key: decimal, 0x hex, or its name in the description";
const char* const kIntHelp =
    "integer parameter INDEX=VALUE (repeatable, once per parameter; INDEX a number or the "
    "parameter's name; VALUE decimal or 0x hex); indices not given are 0 up to the highest given";
const char* const kStringHelp =
    "string parameter INDEX=TEXT (repeatable, once per parameter); -s 4= gives the empty text; "
    "indices not given are NULL entries up to the highest given";

/* -i, -s, --null-string, --int-count and (for a call) --printer. */
void AddQueryRecordOptions(CLI::App& sub, CommandLine& c, bool printer) {
    sub.add_option("-i,--int", c.query.ints, kIntHelp)->type_name("N=V")->allow_extra_args(false);
    sub.add_option("-s,--string", c.query.strings, kStringHelp)
        ->type_name("N=TEXT")
        ->allow_extra_args(false);
    sub.add_option("--null-string", c.query.nullStrings, "make string parameter INDEX a NULL entry")
        ->type_name("N")
        ->allow_extra_args(false);
    AddOption(sub, "--int-count", c.intCount,
              "number of integer parameters (default: the highest -i index + 1)", "N");
    if (printer) {
        QueryArgs& qa = c.query;
        sub.add_option("--printer", qa.printer,
                       "name of a printer for the library to open (UTF-8; passed as UTF-16)")
            ->type_name("NAME")
            ->take_last()
            ->each([&qa](const std::string&) { qa.printerGiven = true; });
    }
}

/* [FAMILY] KEY.  Both are optional to CLI11, which fills them in order;
** KeyWords sorts them out. */
void AddFamilyAndKey(CLI::App& sub, CommandLine& c, const char* keyHelp = kKeyHelp) {
    int& words = c.keyWords;
    sub.add_option("FAMILY", c.family, kFamilyHelp)->each([&words](const std::string&) {
        words++;
    });
    sub.add_option("KEY", c.key, keyHelp)->each([&words](const std::string&) { words++; });
}

/* The usage error of a command, in the runner's form. */
[[noreturn]] void UsageError(const char* command, const std::string& what) {
    throw ToolError(std::string(command) + ": " + what + " (see " + ToolName() + " " + command +
                    " --help)");
}

/* One word is the key (CLI11 put it in FAMILY), unless it is a family
** name; a family given is read at once, before the database opens. */
void KeyWords(const char* command, CommandLine& c) {
    if (c.keyWords == 1) {
        if (IsFamilyName(c.family)) UsageError(command, "missing KEY");
        c.key.swap(c.family);
    }
    if (c.keyWords == 0) UsageError(command, "missing KEY");
    if (!c.family.empty()) ParseFamily(c.family);
}

/* An optional number option: -1 when not given. */
int64_t NumberOption(const std::string& text, int64_t max, const char* option) {
    return text.empty() ? -1 : ParseNumber(text, 0, max, option);
}

/* The query record of the line, its names read against the database. */
Query QueryOf(CommandLine& c, const Database& db) {
    return Query::FromArgs(c.query, &db.GetNames());
}

void ReadIntCount(CommandLine& c) {
    c.query.intCount = NumberOption(c.intCount, 0x100000, "--int-count");
}

/* ---- query ---- */
void DeclareQuery(CLI::App& sub, CommandLine& c, bool) {
    AddFamilyAndKey(sub, c);
    AddQueryRecordOptions(sub, c, true);
    AddOption(sub, "--buffer", c.buffer,
              "call once with a buffer of exactly N bytes (default: ask for the size, then call "
              "with that size)",
              "N");
    AddFlag(sub, "--json", c.json, "the answer as JSON");
    AddFlag(sub, "--raw", c.raw, "write the value's bytes and nothing else");
}

int RunQueryCommand(Session& s, CommandLine& c) {
    KeyWords("query", c);
    if (c.json && c.raw) throw ToolError("--json and --raw exclude each other");
    QueryOutput out;
    out.buffer = NumberOption(c.buffer, 0xFFFFFF, "--buffer");
    out.json = c.json;
    out.raw = c.raw;
    ReadIntCount(c);
    const Database& db = s.Db();
    const uint16_t key = KeyArg(c.key, db);
    const zel::Family family = FamilyForKey(c.family, key);
    Query q = QueryOf(c, db);
    return RunQuery(db, family, key, q, out);
}

/* ---- explain ---- */
void DeclareExplain(CLI::App& sub, CommandLine& c, bool) {
    AddFamilyAndKey(sub, c);
    AddQueryRecordOptions(sub, c, true);
    AddFlag(sub, "--json", c.json, "the path and the answer as JSON");
}

int RunExplainCommand(Session& s, CommandLine& c) {
    KeyWords("explain", c);
    ReadIntCount(c);
    const Database& db = s.Db();
    const uint16_t key = KeyArg(c.key, db);
    const zel::Family family = FamilyForKey(c.family, key);
    Query q = QueryOf(c, db);
    return RunExplain(db, family, key, q, c.json);
}

/* ---- keys ---- */
void DeclareKeys(CLI::App& sub, CommandLine& c, bool) {
    AddFlag(sub, "--json", c.json, "the keys as JSON");
}

int RunKeysCommand(Session& s, CommandLine& c) { return RunKeys(s.Db(), c.json); }

/* ---- tree ---- */
void DeclareTree(CLI::App& sub, CommandLine& c, bool) {
    AddFamilyAndKey(sub, c, "the key (number or name), or the name of a node");
    AddFlag(sub, "--all", c.all, "every branch, not only those that reach the key's leaves");
    AddOption(sub, "--depth", c.depth, "show N levels below the root", "N");
    AddOption(sub, "--format", c.format, "text (default), json or dot (Graphviz)", "FORMAT");
    AddFlag(sub, "--json", c.json, "the same as --format json");
}

int RunTreeCommand(Session& s, CommandLine& c) {
    KeyWords("tree", c);
    TreeOptions to;
    to.all = c.all;
    to.depth = static_cast<int>(NumberOption(c.depth, 1000, "--depth"));
    if (!c.format.empty()) to.format = c.format;
    if (to.format != "text" && to.format != "json" && to.format != "dot")
        throw ToolError("--format: '" + EchoText(c.format) + "' is not text, json or dot" +
                        Suggest(c.format, {"text", "json", "dot"}));
    if (c.json) to.format = "json";
    const Database& db = s.Db();
    /* with a family the word is a key of it, not a node */
    if (!c.family.empty()) RequireKeyInFamily(ParseFamily(c.family), KeyArg(c.key, db));
    return RunTree(db, c.key, to);
}

/* ---- table ---- */
void DeclareTable(CLI::App& sub, CommandLine& c, bool) {
    AddFamilyAndKey(sub, c);
    AddOption(sub, "--vary", c.vary,
              "parameters to vary, comma-separated: 4,9,5 (integer), s1 (string) or names "
              "(default: every parameter the key's trees test)",
              "LIST");
    AddQueryRecordOptions(sub, c, true);
    AddFlag(sub, "--all", c.all, "also the combinations that have no answer");
    AddFlag(sub, "--json", c.json, "the table as JSON");
    AddOption(sub, "--max-rows", c.maxRows, "refuse tables longer than N rows (100000)", "N");
}

int RunTableCommand(Session& s, CommandLine& c) {
    HoldClock();
    KeyWords("table", c);
    TableOptions tab;
    tab.vary = c.vary;
    tab.all = c.all;
    tab.json = c.json;
    if (!c.maxRows.empty()) tab.maxRows = NumberOption(c.maxRows, 0xFFFFFFFF, "--max-rows");
    ReadIntCount(c);
    const Database& db = s.Db();
    const uint16_t key = KeyArg(c.key, db);
    if (!c.family.empty()) RequireKeyInFamily(ParseFamily(c.family), key);
    Query q = QueryOf(c, db);
    return RunTable(db, key, q, tab);
}

/* ---- diff ---- */
void DeclareDiff(CLI::App& sub, CommandLine& c, bool) {
    sub.add_option("A", c.file, "the first description")->required();
    sub.add_option("B", c.fileB, "the second description")->required();
    AddQueryRecordOptions(sub, c, false);
    AddOption(sub, "--max-combinations", c.maxCombinations,
              "skip (and report) keys with more combinations than N (1000000)", "N");
    AddOption(sub, "--show", c.show, "differing combinations shown per leaf (10)", "N");
    sub.add_option("--key", c.keys, "compare only this key (a name or number; repeatable)")
        ->type_name("KEY")
        ->allow_extra_args(false);
    AddFlag(sub, "--json", c.json, "the differences as JSON (the same as --format json)");
    AddOption(sub, "--format", c.format,
              "text (default), json, or html: a review page of the change", "FORMAT");
    AddOutputOption(sub, c);
}

int RunDiffCommand(Session& s, CommandLine& c) {
    HoldClock();
    DiffOptions dif;
    dif.compiling = s.Compiling();
    if (!c.maxCombinations.empty())
        dif.maxCombinations = NumberOption(c.maxCombinations, 0xFFFFFFFF, "--max-combinations");
    if (!c.show.empty()) dif.show = NumberOption(c.show, 0xFFFFFFFF, "--show");
    if (!c.format.empty()) dif.format = c.format;
    if (dif.format != "text" && dif.format != "json" && dif.format != "html")
        throw ToolError("--format: '" + EchoText(c.format) + "' is not text, json or html" +
                        Suggest(c.format, {"text", "json", "html"}));
    if (c.json && !c.format.empty() && c.format != "json")
        throw ToolError("--json and --format " + EchoText(c.format) +
                        " ask for two formats: give one");
    if (c.json) dif.format = "json";
    dif.output = c.output;
    dif.keys = c.keys;
    dif.htmlPage = DiffPage;
    ReadIntCount(c);
    return RunDiff(c.file, c.fileB, c.query, dif);
}

const Command kCommands[] = {
    {"query", nullptr, "ask one key and show the answer", DeclareQuery, RunQueryCommand},
    {"explain", nullptr, "show the path the evaluation takes for one key", DeclareExplain,
     RunExplainCommand},
    {"keys", nullptr, "list the keys the database answers", DeclareKeys, RunKeysCommand},
    {"tree", nullptr, "show a key's decision tree", DeclareTree, RunTreeCommand},
    {"table", nullptr, "answer a key for every combination of the values its trees test",
     DeclareTable, RunTableCommand},
    {"diff", nullptr, "compare two descriptions by their answers", DeclareDiff, RunDiffCommand},
    {"report", nullptr, "write one HTML page of the database in use", DeclareReport,
     RunReportCommand},
};

} // namespace

const CommandSet kDatabaseCommands = {kCommands, sizeof kCommands / sizeof kCommands[0]};

} // namespace zel::cli
