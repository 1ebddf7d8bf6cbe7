/*
** main.cpp - zeldb, the command-line tool over the capability database.
**
**   zeldb [--image FILE] SUBCOMMAND ...      (zeldb --help, zeldb SUBCOMMAND --help)
**
** The answer goes to stdout and nothing else does; every error is one line
** "zeldb: ..." on stderr.  Exit status 0: answered (DBR_OK); 1: the library
** answered with another result, a description does not compile or check,
** or diff found differences; 2: bad usage or unreadable input.
*/
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/cli/commands.h"

using namespace zeldb_cli;

namespace {

const char* const kKeyHelp = "the key: decimal, 0x hex, or its name in the description";
const char* const kIntHelp =
    "integer parameter INDEX=VALUE (repeatable; INDEX a number or the parameter's name; "
    "VALUE decimal or 0x hex); indices not given are 0 up to the highest given";
const char* const kStringHelp =
    "string parameter INDEX=TEXT (repeatable); -s 4= gives the empty text; indices not "
    "given are NULL entries up to the highest given";

void AddQueryOptions(CLI::App* sub, QueryArgs& qa, bool printer) {
    sub->add_option("-i,--int", qa.ints, kIntHelp)->type_name("N=V")->allow_extra_args(false);
    sub->add_option("-s,--string", qa.strings, kStringHelp)
        ->type_name("N=TEXT")
        ->allow_extra_args(false);
    sub->add_option("--null-string", qa.nullStrings, "make string parameter INDEX a NULL entry")
        ->type_name("N")
        ->allow_extra_args(false);
    sub->add_option("--int-count", qa.intCount,
                    "number of integer parameters (default: the highest -i index + 1)")
        ->type_name("N")
        ->check(CLI::Range(int64_t{0}, int64_t{0x100000}));
    if (printer)
        sub->add_option("--printer", qa.printer,
                        "name of a printer for the library to open (UTF-8; passed as UTF-16)")
            ->each([&qa](const std::string&) { qa.printerGiven = true; });
}

int Run(int argc, char** argv) {
    CLI::App app{"zeldb: query, explain, tabulate and compare printer-model capability databases"};
    app.name("zeldb");
    app.require_subcommand(1, 1);
    app.fallthrough();
    std::string imagePath;
    app.add_option("--image", imagePath,
                   "use the database compiled from this description instead of the shipped one")
        ->type_name("FILE");

    std::string family, key, file, fileB, output;
    std::string symbol = "zel::kShippedImage";
    QueryArgs qa;
    QueryOutput qo;
    bool json = false, werror = false;
    TreeOptions to;
    TableOptions tab;
    DiffOptions dif;

    CLI::App* query = app.add_subcommand("query", "ask one key and show the answer");
    query->add_option("FAMILY", family, "root, drv, lm, mnt, pa or sm")->required();
    query->add_option("KEY", key, kKeyHelp)->required();
    AddQueryOptions(query, qa, true);
    query->add_option("--buffer", qo.buffer,
                      "call once with a buffer of exactly N bytes (default: ask for the size, "
                      "then call with that size)")
        ->type_name("N")
        ->check(CLI::Range(int64_t{0}, int64_t{0xFFFFFF}));
    CLI::Option* jsonOpt = query->add_flag("--json", qo.json, "the answer as JSON");
    query->add_flag("--raw", qo.raw, "write the value's bytes and nothing else")->excludes(jsonOpt);

    CLI::App* explain =
        app.add_subcommand("explain", "show the path the evaluation takes for one key");
    explain->add_option("FAMILY", family, "root, drv, lm, mnt, pa or sm")->required();
    explain->add_option("KEY", key, kKeyHelp)->required();
    AddQueryOptions(explain, qa, true);
    explain->add_flag("--json", json, "the path and the answer as JSON");

    CLI::App* keys = app.add_subcommand("keys", "list the keys the database answers");
    keys->add_flag("--json", json, "the keys as JSON");

    CLI::App* tree = app.add_subcommand("tree", "show a key's decision tree");
    tree->add_option("KEY", key, "the key (number or name), or the name of a node")->required();
    tree->add_flag("--all", to.all, "every branch, not only those that reach the key's leaves");
    tree->add_option("--depth", to.depth, "show N levels below the root")
        ->type_name("N")
        ->check(CLI::Range(0, 1000));
    tree->add_option("--format", to.format, "text (default), json or dot (Graphviz)")
        ->check(CLI::IsMember({"text", "json", "dot"}));
    tree->add_flag("--json", json, "the same as --format json");

    CLI::App* table = app.add_subcommand(
        "table", "answer a key for every combination of the values its trees test");
    table->add_option("KEY", key, kKeyHelp)->required();
    table->add_option("--vary", tab.vary,
                      "parameters to vary, comma-separated: 4,9,5 (integer), s1 (string) or "
                      "names (default: every parameter the key's trees test)")
        ->type_name("LIST");
    AddQueryOptions(table, qa, true);
    table->add_flag("--all", tab.all, "also the combinations that have no answer");
    table->add_flag("--json", tab.json, "the table as JSON");
    table->add_option("--max-rows", tab.maxRows, "refuse tables longer than N rows (100000)")
        ->type_name("N");

    CLI::App* diff = app.add_subcommand("diff", "compare two descriptions by their answers");
    diff->add_option("A", file, "the first description")->required();
    diff->add_option("B", fileB, "the second description")->required();
    AddQueryOptions(diff, qa, false);
    diff->add_option("--max-combinations", dif.maxCombinations,
                     "skip (and report) keys with more combinations than N (1000000)")
        ->type_name("N");
    diff->add_option("--show", dif.show, "differing combinations shown per leaf (10)")
        ->type_name("N");
    diff->add_flag("--json", dif.json, "the differences as JSON");

    CLI::App* check = app.add_subcommand(
        "check", "check a description (or the database in use) against the image's invariants");
    check->add_option("FILE", file, "the description (default: the database in use)");
    check->add_flag("--warnings-as-errors", werror, "fail on warnings (also -Werror)");

    CLI::App* compile = app.add_subcommand("compile", "compile a description into C++ tables");
    compile->add_option("FILE", file, "the description")->required();
    compile->add_option("-o,--output", output, "write to this file (default: stdout)");
    compile->add_option("--symbol", symbol, "the image's C++ name (zel::kShippedImage)");
    compile->add_flag("--warnings-as-errors", werror, "fail on warnings (also -Werror)");

    CLI::App* decompile =
        app.add_subcommand("decompile", "render the database in use as a description");
    CLI::App* stats = app.add_subcommand("stats", "sizes and counts of the database in use");
    stats->add_flag("--json", json, "the figures as JSON");

    /* -Werror, as compilers spell it, is --warnings-as-errors */
    std::vector<std::string> args;
    for (int i = argc - 1; i > 0; i--)
        args.push_back(std::string(argv[i]) == "-Werror" ? "--warnings-as-errors" : argv[i]);
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::vector<std::string> rest = app.remaining();
        if (app.get_subcommands().empty() && !rest.empty())
            std::fprintf(stderr, "zeldb: unknown subcommand '%s' (see zeldb --help)\n",
                         rest.front().c_str());
        else
            std::fprintf(stderr, "zeldb: %s\n", e.what());
        return EXIT_USAGE;
    }

    /* Subcommands that need no database of their own. */
    if (*compile) return RunCompile(file, output, symbol, werror);
    if (*diff) return RunDiff(file, fileB, qa, dif);

    const Database db = OpenDatabase(imagePath);
    if (*query) {
        Query q = Query::FromArgs(qa, &db.GetNames());
        return RunQuery(db, ParseFamily(family), KeyArg(key, db), q, qo);
    }
    if (*explain) {
        Query q = Query::FromArgs(qa, &db.GetNames());
        return RunExplain(db, ParseFamily(family), KeyArg(key, db), q, json);
    }
    if (*keys) return RunKeys(db, json);
    if (*tree) {
        if (json) to.format = "json";
        return RunTree(db, key, to);
    }
    if (*table) {
        Query q = Query::FromArgs(qa, &db.GetNames());
        return RunTable(db, KeyArg(key, db), q, tab);
    }
    if (*check) return RunCheck(db, file, werror);
    if (*decompile) return RunDecompile(db);
    if (*stats) return RunStats(db, json);
    return EXIT_USAGE;
}

} // namespace

int main(int argc, char** argv) {
    int status;
    try {
        status = Run(argc, argv);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "zeldb: %s\n", e.what());
        status = EXIT_USAGE;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeldb: internal error: %s\n", e.what());
        status = EXIT_USAGE;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "zeldb: cannot write the output\n");
        status = EXIT_USAGE;
    }
    return status;
}
