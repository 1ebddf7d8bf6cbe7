/*
** about.h - what zeldb says about itself: its version with that of the
** shipped database.
*/
#ifndef ZELDB_TOOLS_CLI_ABOUT_H
#define ZELDB_TOOLS_CLI_ABOUT_H

#include <string>

namespace zel::cli {

/* "zeldb VERSION" and "database TEXT" (Root key 0x0002 of the database
** compiled into the library), two lines without the last newline. */
std::string VersionText();

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_ABOUT_H */
