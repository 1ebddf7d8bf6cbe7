/*
** command_table.cpp - the runner both tools share: declares a tool's
** commands with CLI11, parses the command line, answers help and version,
** turns CLI11's errors into the tool's own one-line messages, runs the
** command and checks that stdout was written.
**
** A word the tool does not know (a command, an option) is echoed escaped
** and bounded, with the closest word it knows when one is close.
**
** Exit statuses: 0 and 1 are the command's; 2 is a usage error, a
** ToolError, an unexpected exception or a failed write to stdout.  Nothing
** but help, version and the command's answer goes to stdout.
*/
#include "tools/cli/shared/command_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include <CLI/CLI.hpp>

#include "tools/common/echo.h"
#include "tools/common/file_io.h"
#include "tools/common/read_input.h"
#include "tools/dsl/dsl.h"

namespace zel::cli {

namespace {

const char* g_toolName = "zeldb";

struct Declared {
    CLI::App* app;
    const Command* command;
};

/* CLI11's help, but a key that may follow an optional family is shown as
** required, which it is ("[FAMILY] KEY"): the two are optional to CLI11 so
** that one word can be the key, and the command asks for the key itself. */
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        std::string usage = CLI::Formatter::make_usage(app, std::move(name));
        const std::string both = "[FAMILY] [KEY]";
        const size_t at = usage.find(both);
        if (at != std::string::npos) usage.replace(at, both.size(), "[FAMILY] KEY");
        return usage;
    }
};

/* The kinds of warning, for the help of a tool that compiles descriptions. */
std::string WarningKindsHelp() {
    std::string text = "Warnings (each shown with its kind; -Wno-KIND silences a kind):\n";
    for (int k = 0; k < WARNING_KIND_COUNT; ++k) {
        std::string name = std::string(WarningKindName(k)) + ":";
        name.resize(std::max<size_t>(name.size() + 1, 24), ' ');
        text += "  " + name + WarningKindHelp(k) + "\n";
    }
    return text;
}

/* -Wno-NAME on the tool: every command that compiles a description obeys it. */
void AddSilenceOption(CLI::App& app, Session& session) {
    app.add_option("--silence-warning", session.silencedNames,
                   "silence the warnings of this kind (also -Wno-KIND; the kinds are listed below)")
        ->type_name("KIND")
        ->allow_extra_args(false)
        ->check(
            [](const std::string& name) {
                if (WarningKindByName(name) != WARN_NONE) return std::string();
                std::vector<std::string> kinds;
                for (int k = 0; k < WARNING_KIND_COUNT; ++k) kinds.push_back(WarningKindName(k));
                return "no kind of warning is named '" + EchoText(name) + "'" +
                       Suggest(name, kinds);
            },
            "KIND");
    app.footer(WarningKindsHelp());
}

/* --max-input on the tool: how much of a description's files is read. */
void AddInputLimitOption(CLI::App& app, Session& session) {
    AddOption(app, "--max-input", session.maxInput,
              "read at most this much of a description's files, each and together (bytes, or "
              "with K, M or G; default 64M)",
              "SIZE");
    app.get_option("--max-input")
        ->check(
            [](const std::string& text) {
                uint64_t bytes = 0;
                return ParseLimit(text, &bytes)
                           ? std::string()
                           : "'" + EchoText(text) +
                                 "' is no size (bytes, or a number with K, M or G)";
            },
            "SIZE");
}

/* The tool's own options, then every command with its options. */
std::vector<Declared> Declare(CLI::App& app, const Tool& tool, CommandLine& line,
                              Session& session) {
    app.formatter(std::make_shared<HelpFormatter>()); /* the commands inherit it */
    app.name(tool.name);
    app.description(tool.summary);
    app.require_subcommand(1, 1);
    app.fallthrough();
    app.allow_windows_style_options(false); /* "/path" is a file on Windows too */
    app.set_help_flag("-h,--help", "print this help and exit"); /* the commands inherit it */
    app.set_version_flag("--version", tool.version, tool.versionHelp);
    AddSilenceOption(app, session);
    AddInputLimitOption(app, session);
    if (tool.open != nullptr)
        AddOption(app, "--image", session.imagePath,
                  "use the database compiled from this description instead of the shipped one",
                  "FILE");
    std::vector<Declared> declared;
    for (const CommandSet& set : tool.sets)
        for (size_t i = 0; i < set.count; i++) {
            const Command& c = set.commands[i];
            CLI::App* sub = app.add_subcommand(c.name, c.summary);
            if (c.alias != nullptr) sub->alias(c.alias);
            c.declare(*sub, line, tool.open != nullptr);
            declared.push_back({sub, &c});
        }
    return declared;
}

/* Started with no arguments: what the tool does, on stderr, and status 2. */
int ShortUsage(const CLI::App& app, const Tool& tool) {
    std::fprintf(stderr, "usage: %s %s\n\n%ss:\n", tool.name, tool.usage, tool.commandWord);
    for (const CLI::App* sub : app.get_subcommands({}))
        std::fprintf(stderr, "  %-10s %s\n", sub->get_name().c_str(),
                     sub->get_description().c_str());
    std::string word = tool.commandWord;
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::fprintf(stderr,
                 "\n%s --help and %s %s --help show the options; %s --version the version.\n",
                 tool.name, tool.name, word.c_str(), tool.name);
    return EXIT_USAGE;
}

/* The name of the option a CLI11 message starts with ("--int: 1 required
** N=V missing", "json was given a disallowed flag override"), as the user
** spells it. */
std::string OptionOfMessage(const std::string& message, const CLI::App* sub, const CLI::App& app) {
    const std::string token = message.substr(0, message.find_first_of(": "));
    if (!token.empty() && token[0] == '-') return token;
    for (const CLI::App* a : {sub, &app}) {
        if (a == nullptr) continue;
        for (const CLI::Option* o : a->get_options())
            if (o->check_name("--" + token) || o->check_name("-" + token)) return o->get_name();
    }
    return token;
}

/* "; did you mean 'query'?" for a command the tool does not know. */
std::string CommandSuggestion(const std::string& word, const CLI::App& app) {
    std::vector<std::string> words;
    for (const CLI::App* sub : app.get_subcommands({})) {
        words.push_back(sub->get_name());
        for (const std::string& alias : sub->get_aliases()) words.push_back(alias);
    }
    return Suggest(word, words);
}

/* "; did you mean '--format'?" for an option that neither the command nor
** the tool declares: the long names are compared without their dashes (and
** without "=VALUE"), so that "-json" finds "--json" too. */
std::string OptionSuggestion(const std::string& word, const CLI::App* sub, const CLI::App& app) {
    std::string bare = word.substr(0, word.find('='));
    bare.erase(0, bare.find_first_not_of('-'));
    if (bare.empty()) return "";
    std::vector<std::string> names;
    for (const CLI::App* a : {sub, &app}) {
        if (a == nullptr) continue;
        for (const CLI::Option* o : a->get_options())
            for (const std::string& name : o->get_lnames()) {
                if (name == bare) return "; did you mean '--" + name + "'?";
                names.push_back(name);
            }
    }
    return Suggest(bare, names, "--");
}

/* A CLI11 parse error in the tool's words: "query: missing KEY (see zeldb
** query --help)". */
std::string UsageMessage(const CLI::App& app, const CLI::ParseError& e, const Tool& tool) {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const CLI::App* sub = chosen.empty() ? nullptr : chosen.front();
    const std::vector<std::string> extra = app.remaining(true);
    const std::string first = extra.empty() ? std::string() : extra.front();
    const bool firstIsOption = first.size() > 1 && first[0] == '-';
    const std::string unknownOption =
        "unknown option '" + EchoText(first) + "'" + OptionSuggestion(first, sub, app);
    const std::string unknownCommand = std::string("unknown ") + tool.commandWord + " '" +
                                       EchoText(first) + "'" + CommandSuggestion(first, app);
    std::string what;
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        if (sub == nullptr) {
            what = first.empty()   ? std::string("no ") + tool.commandWord + " given"
                   : firstIsOption ? unknownOption
                                   : unknownCommand;
        } else {
            for (const CLI::Option* o : sub->get_options())
                if (o->get_required() && o->count() == 0) {
                    what = "missing " + o->get_name();
                    break;
                }
        }
    } else if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && !first.empty()) {
        what = firstIsOption    ? unknownOption
               : sub != nullptr ? "unexpected argument '" + EchoText(first) + "'"
                                : unknownCommand;
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        const std::string message = e.what();
        const std::string option = OptionOfMessage(message, sub, app);
        what = EchoText(option) +
               (message.find("flag override") != std::string::npos ? " takes no value"
                : message.find("At Most") != std::string::npos     ? " takes one value"
                                                                   : " needs a value");
    }
    if (what.empty()) { /* any other complaint of CLI11's, in lower case, on one line */
        what = EchoText(e.what(), 200);
        if (!what.empty())
            what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    }
    const std::string help =
        std::string(tool.name) + (sub != nullptr ? " " + sub->get_name() : "") + " --help";
    return (sub != nullptr ? sub->get_name() + ": " : "") + what + " (see " + help + ")";
}

/* The arguments in the order CLI11 takes them; -Werror and -Wno-NAME, as
** compilers spell them, are --warnings-as-errors and --silence-warning NAME. */
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = argc - 1; i > 0; i--) {
        const std::string a = argv[i];
        if (a == "-Werror")
            args.push_back("--warnings-as-errors");
        else if (a.compare(0, 5, "-Wno-") == 0)
            args.push_back("--silence-warning=" + a.substr(5));
        else
            args.push_back(a);
    }
    return args;
}

/* -1 when the line names a command to run; else the status to exit with
** (help and version: 0; a usage error: 2). */
int Parse(CLI::App& app, const Tool& tool, int argc, char** argv) {
    try {
        app.parse(Arguments(argc, argv));
        return -1;
    } catch (const CLI::Success& e) { /* help and version, on stdout */
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        Complain(UsageMessage(app, e, tool));
        return EXIT_USAGE;
    }
}

int ParseAndRun(const Tool& tool, int argc, char** argv) {
    CLI::App app;
    CommandLine line;
    Session session(tool);
    const std::vector<Declared> declared = Declare(app, tool, line, session);
    if (argc < 2) return ShortUsage(app, tool);
    const int parsed = Parse(app, tool, argc, argv);
    if (parsed >= 0) return parsed;
    for (const Declared& d : declared)
        if (d.app->parsed()) return d.command->run(session, line);
    return EXIT_USAGE;
}

/* Everything the command wrote to stdout must have arrived.  A write that
** failed earlier left its errno behind: the commands write their answer
** last, so nothing else has failed since. */
int FinishOutput(int status) {
    int err = std::ferror(stdout) ? errno : 0;
    if (std::fflush(stdout) != 0) err = errno;
    if (std::ferror(stdout)) {
        Complain(std::string("cannot write to standard output: ") +
                 (err != 0 ? std::strerror(err) : "write error"));
        return EXIT_USAGE;
    }
    return status;
}

} // namespace

const Database& Session::Db() {
    if (!db_) {
        if (tool_.open == nullptr) throw ToolError("no database in use: name a FILE");
        /* built in place: a Database points into itself */
        db_.reset(new Database(tool_.open(imagePath, Compiling())));
    }
    return *db_;
}

CompileSettings Session::Compiling() const {
    CompileSettings settings;
    settings.silenced.assign(WARNING_KIND_COUNT, false);
    for (const std::string& name : silencedNames) {
        const WarningKind kind = WarningKindByName(name);
        if (kind != WARN_NONE) settings.silenced[static_cast<size_t>(kind)] = true;
    }
    if (!maxInput.empty()) ParseLimit(maxInput, &settings.inputLimit); /* checked when parsed */
    return settings;
}

const char* ToolName() { return g_toolName; }

void Complain(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", g_toolName, message.c_str());
}

void WriteResult(const std::string& path, const std::string& text) {
    std::string reason;
    if (!zel::WriteOutputFile(path, text, &reason))
        throw ToolError(path + ": cannot write the file: " + reason);
}

void AddFlag(CLI::App& sub, const char* name, bool& value, const char* help) {
    sub.add_flag(name, value, help)->disable_flag_override();
}

void AddOption(CLI::App& sub, const char* name, std::string& value, const char* help,
               const char* typeName) {
    sub.add_option(name, value, help)->type_name(typeName)->take_last();
}

void AddOutputOption(CLI::App& sub, CommandLine& line) {
    sub.add_option("-o,--output", line.output, "write to this file (default: stdout)")
        ->type_name("OUT")
        ->take_last()
        ->check([](const std::string& path) {
            return path.empty() ? std::string("an empty file name (- is standard output)") : "";
        });
}

void AddWerrorFlag(CLI::App& sub, CommandLine& line) {
    AddFlag(sub, "--warnings-as-errors", line.werror, "fail on warnings (also -Werror)");
}

int RunTool(const Tool& tool, int argc, char** argv) {
    g_toolName = tool.name;
    int status;
    try {
        status = ParseAndRun(tool, argc, argv);
    } catch (const ToolError& e) {
        Complain(e.what());
        status = EXIT_USAGE;
    } catch (const std::bad_alloc&) {
        Complain("out of memory");
        status = EXIT_USAGE;
    } catch (const std::exception& e) {
        Complain(std::string("internal error: ") + e.what());
        status = EXIT_USAGE;
    }
    return FinishOutput(status);
}

} // namespace zel::cli
