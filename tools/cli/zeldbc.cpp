/*
** zeldbc - the description compiler: zeldb's description commands on their
** own, without the library or the shipped database.
**
**   zeldbc compile|emit|check|decompile|stats [OPTIONS] FILE
**
** The commands, their options and their output are those of zeldb
** (tools/cli/shared/command_table.h); FILE is always required ("-": standard
** input).  Exit status: 0 success, 1 a description with errors (or warnings
** under -Werror), 2 bad usage or a file that cannot be read or written.
*/
#include <string>

#include "tools/cli/shared/command_table.h"
#include "zeldb_version.h"

namespace {

std::string Version() { return "zeldbc " ZELDB_VERSION; }

} // namespace

int main(int argc, char** argv) {
    using namespace zel::cli;
    const Tool zeldbc = {
        "zeldbc",
        "zeldbc: compile, check, decompile and measure capability database descriptions",
        "COMMAND [OPTIONS] FILE",
        "command",
        Version,
        "print the version and exit",
        nullptr,
        {kDescriptionCommands},
    };
    return RunTool(zeldbc, argc, argv);
}
