/*
** main.cpp - zeldb, the command-line tool over the capability database.
**
**   zeldb [--image FILE] SUBCOMMAND ...      (zeldb --help, zeldb SUBCOMMAND --help)
**
** The tool is its command table: the database commands and the description
** commands that zeldbc shares (command_table.h), over the shipped database
** or the one --image compiles.  The answer goes to stdout and nothing else
** does; every error is one line "zeldb: ..." on stderr.  Exit status 0:
** answered (DBR_OK); 1: the library answered with another result, a
** description does not compile or check, or diff found differences; 2: bad
** usage, or a file that cannot be read or written.
*/
#include "tools/cli/about.h"
#include "tools/cli/shared/command_table.h"

int main(int argc, char** argv) {
    using namespace zel::cli;
    const Tool zeldb = {
        "zeldb",
        "zeldb: query, explain, tabulate and compare printer-model capability databases",
        "[--image FILE] SUBCOMMAND [ARGS...]",
        "subcommand",
        VersionText,
        "print the tool's and the shipped database's versions and exit",
        OpenDatabase,
        {kDatabaseCommands, kDescriptionCommands, kServerCommands},
    };
    return RunTool(zeldb, argc, argv);
}
