/*
** report.h - the HTML pages of the zeldb tool: `zeldb report`, one page of
** the database in use, and `zeldb diff --format html`, a review page of
** the change between two descriptions.  The door of tools/cli/report/:
** html.h writes escaped markup, dot.h draws the pictures, key_page.h is
** the report's own inside.
**
** A page is one self-contained file: its style, script and pictures are
** inline and its content security policy forbids loading anything, so it
** reads the same from a disk, a mail or an archive, and prints.  The same
** database gives the same bytes: nothing depends on the time, the order is
** the keys' and the tables' own.  Its size grows with the description, not
** with the settings it expands to (key_page.h: the budgets).
*/
#ifndef ZELDB_TOOLS_CLI_REPORT_REPORT_H
#define ZELDB_TOOLS_CLI_REPORT_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/commands/commands.h"
#include "tools/cli/shared/cli.h"
#include "tools/cli/shared/command_table.h"
#include "tools/cli/report/html.h"

namespace zel::cli {

/* The inline style sheet and script of every page (assets.cpp), and the
** script's hash as the content security policy names it. */
extern const char* const kPageStyle;
extern const char* const kPageScript;
extern const char* const kPageScriptHash;

/* <!DOCTYPE html> to the opened <body>: the head with the title, the
** content security policy, the style. */
void BeginPage(HtmlWriter& w, const std::string& title);
/* The script, then </body></html>. */
void EndPage(HtmlWriter& w);

/* How the report is made: draw (run dot) or leave the pictures out. */
struct ReportOptions {
    bool draw = true;
};
/* The page of `zeldb report`: the database in use, whole.  Each tree that
** could not be drawn is a line on stderr naming its key and a note on the
** page; *missing (when given) counts them. */
std::string ReportPage(const Database& db, const ReportOptions& opt = {},
                       size_t* missing = nullptr);
/* The command: its options (-o, --require-pictures) and its run (the page
** to -o's file or stdout; status 1 when pictures are required and one is
** missing). */
void DeclareReport(CLI::App& sub, CommandLine& line, bool ownDatabase);
int RunReportCommand(Session& session, CommandLine& line);

/* The review page of a diff (DiffPageData: commands.h). */
std::string DiffPage(const DiffPageData& d);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_REPORT_REPORT_H */
