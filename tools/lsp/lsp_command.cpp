/*
** lsp_command.cpp - `zeldb lsp`: the language server on standard input and
** output, for editors (docs/editors.md).  It takes no options: the client
** tells it everything in the protocol.
*/
#include "tools/cli/shared/command_table.h"
#include "tools/lsp/run.h"

namespace zel::cli {

namespace {

void DeclareLsp(CLI::App&, CommandLine&, bool) {}

int RunLsp(Session&, CommandLine&) { return zel::lsp::ServeStdio(); }

const Command kCommands[] = {
    {"lsp", nullptr, "serve editors: the language server protocol on stdin and stdout", DeclareLsp,
     RunLsp},
};

} // namespace

const CommandSet kServerCommands = {kCommands, sizeof kCommands / sizeof kCommands[0]};

} // namespace zel::cli
