/*
** report.h - the HTML pages of the zeldb tool: `zeldb report`, one page of
** the database in use, and `zeldb diff --format html`, a review page of
** the change between two descriptions.
**
** A page is one self-contained file: its style, script and pictures are
** inline and its content security policy forbids loading anything, so it
** reads the same from a disk, a mail or an archive, and prints.  The same
** database gives the same bytes: nothing depends on the time, the order is
** the keys' and the tables' own.
*/
#ifndef ZELDB_TOOLS_CLI_REPORT_H
#define ZELDB_TOOLS_CLI_REPORT_H

#include <string>

#include "tools/cli/cli.h"
#include "tools/cli/html.h"

namespace zeldb_cli {

/* The inline style sheet and script of every page (report_assets.cpp). */
extern const char* const kPageStyle;
extern const char* const kPageScript;

/* <!DOCTYPE html> to the opened <body>: the head with the title, the
** content security policy, the style. */
void BeginPage(HtmlWriter& w, const std::string& title);
/* The script, then </body></html>. */
void EndPage(HtmlWriter& w);

} // namespace zeldb_cli

#endif /* ZELDB_TOOLS_CLI_REPORT_H */
