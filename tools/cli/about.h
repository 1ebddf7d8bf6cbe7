/*
** about.h - what zeldb says about itself: its version with that of the
** shipped database, and the short usage shown when it is started with no
** arguments.
*/
#ifndef ZELDB_TOOLS_CLI_ABOUT_H
#define ZELDB_TOOLS_CLI_ABOUT_H

#include <string>

namespace CLI {
class App;
}

namespace zeldb_cli {

/* "zeldb VERSION" and "database TEXT" (Root key 0x0002 of the database
** compiled into the library), two lines without the last newline. */
std::string VersionText();

/* Writes the short usage, built from the app's subcommands, to stderr;
** returns the usage exit status. */
int ShortUsage(const CLI::App& app);

} // namespace zeldb_cli

#endif /* ZELDB_TOOLS_CLI_ABOUT_H */
