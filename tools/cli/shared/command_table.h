/*
** command_table.h - the commands of both tools, zeldb and zeldbc: each
** command's name, the options it declares and the function that runs it,
** and the one runner that reads a command line against a tool's commands.
**
** A word means the same in both tools.  The description commands (compile,
** check, decompile, stats) are offered by both; zeldb adds the database
** commands (query, explain, keys, tree, table, diff).  The runner keeps the
** rules every command shares: help (the tool's and each command's) goes to
** stdout with status 0; a usage error is one line "TOOL: ..." on stderr with
** status 2, as is an error of the run (a ToolError); a failed write to
** stdout is reported on stderr and gives status 2.
*/
#ifndef ZELDB_TOOLS_CLI_COMMAND_TABLE_H
#define ZELDB_TOOLS_CLI_COMMAND_TABLE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/shared/cli.h"

namespace CLI {
class App;
}

namespace zel::cli {

/* Every option's value, whichever command the line names (exactly one
** runs).  Numbers stay text until the command reads them, so that their
** errors are the tool's own. */
struct CommandLine {
    std::string family, key;
    int keyWords = 0;        /* how many of FAMILY and KEY the line gave */
    std::string file, fileB; /* FILE, or A and B of diff */
    std::string output;      /* -o */
    std::string symbol = "zel::kShippedImage";
    QueryArgs query;
    std::string intCount; /* --int-count */
    std::string buffer;   /* --buffer */
    bool json = false, raw = false, all = false, werror = false;
    bool header = false; /* compile --header */
    bool requirePictures = false; /* report --require-pictures */
    std::string depth, format, vary, maxRows, maxCombinations, show;
    std::vector<std::string> keys; /* diff --key, repeated */
    std::vector<std::string> files; /* format: FILE... */
    bool inPlace = false, checkLayout = false; /* format -i, --check */
    std::string diagnosticsFormat; /* check and compile --diagnostics-format */
};

struct Tool;

/* The tool as it runs: which tool, --image, and the database in use. */
class Session {
public:
    explicit Session(const Tool& tool) : tool_(tool) {}
    const Tool& GetTool() const { return tool_; }
    std::string imagePath;                  /* --image */
    std::vector<std::string> silencedNames; /* -Wno-KIND, repeated */
    std::string maxInput;                   /* --max-input */
    /* How descriptions are compiled: -Wno-KIND and --max-input (cli.h). */
    CompileSettings Compiling() const;
    /* The database in use, opened the first time it is asked for. */
    const Database& Db();

private:
    const Tool& tool_;
    std::unique_ptr<Database> db_;
};

struct Command {
    const char* name;
    const char* alias;   /* another word for the same command, or nullptr */
    const char* summary; /* its line in the help */
    /* Declares the command's options and arguments on sub.  ownDatabase:
    ** the tool has a database in use, which stands for a FILE left out. */
    void (*declare)(CLI::App& sub, CommandLine& line, bool ownDatabase);
    int (*run)(Session& session, CommandLine& line);
};

struct CommandSet {
    const Command* commands;
    size_t count;
};

/* The description commands (dsl_commands.cpp) and the database commands
** (command_list.cpp), in the order the help lists them. */
extern const CommandSet kDescriptionCommands;
extern const CommandSet kDatabaseCommands;
/* zeldb lsp, the language server (tools/lsp/lsp_command.cpp). */
extern const CommandSet kServerCommands;

struct Tool {
    const char* name;        /* "zeldb" */
    const char* summary;     /* the help's first line */
    const char* usage;       /* what follows the name in the short usage */
    const char* commandWord; /* "subcommand" or "command" */
    std::string (*version)();
    const char* versionHelp;
    /* The database in use: the shipped one, or --image's.  Null for a tool
    ** that works only on the files it is given (no --image either). */
    Database (*open)(const std::string& imagePath, const CompileSettings& settings);
    std::vector<CommandSet> sets;
};

/* Reads the command line, runs the command it names, flushes stdout;
** returns the exit status. */
int RunTool(const Tool& tool, int argc, char** argv);

/* The running tool's name ("zeldb"), and one line "NAME: message" on stderr. */
const char* ToolName();
void Complain(const std::string& message);

/* Writes a command's whole output to the file path ("" or "-": stdout);
** throws ToolError naming the path and the system's reason. */
void WriteResult(const std::string& path, const std::string& text);

/* The option and flag forms every command declares the same way.  Flags
** take no value (--json=1 is a usage error); an option given twice takes
** the last value, as Unix tools do. */
void AddFlag(CLI::App& sub, const char* name, bool& value, const char* help);
void AddOption(CLI::App& sub, const char* name, std::string& value, const char* help,
               const char* typeName);
void AddOutputOption(CLI::App& sub, CommandLine& line);
void AddWerrorFlag(CLI::App& sub, CommandLine& line);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_COMMAND_TABLE_H */
