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

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/cli/command_table.h"
#include "tools/cli/html.h"

namespace zel::cli {

/* The inline style sheet and script of every page (report_assets.cpp). */
extern const char* const kPageStyle;
extern const char* const kPageScript;

/* <!DOCTYPE html> to the opened <body>: the head with the title, the
** content security policy, the style. */
void BeginPage(HtmlWriter& w, const std::string& title);
/* The script, then </body></html>. */
void EndPage(HtmlWriter& w);

/* The page of `zeldb report`: the database in use, whole. */
std::string ReportPage(const Database& db);
/* The command: its options (-o) and its run (the page to -o's file or
** stdout). */
void DeclareReport(CLI::App& sub, CommandLine& line, bool ownDatabase);
int RunReportCommand(Session& session, CommandLine& line);

/* What `zeldb diff` found, as the review page shows it (diff.cpp fills it). */
struct DiffPageGroup {
    std::string leafA, leafB;     /* "paper (a.zdl:48)"; "" where no leaf answers alone */
    std::string answerA, answerB; /* the answers as the text diff shows them */
    bool bytes = false;           /* both answers are byte values, in bytesA and bytesB */
    std::vector<uint8_t> bytesA, bytesB;
    std::vector<std::string> combinations; /* the first few settings */
    uint64_t count = 0;                    /* settings in the group */
    bool answersVary = false;              /* the answers shown are the first setting's */
};
struct DiffPageKey {
    uint16_t key = 0;
    uint64_t combinations = 0, differing = 0;
    std::vector<DiffPageGroup> groups;
};
struct DiffPageData {
    std::string pathA, pathB;
    const Database* a = nullptr;
    const Database* b = nullptr;
    std::vector<uint16_t> added, removed, skipped;
    std::vector<DiffPageKey> changed;
    uint64_t maxCombinations = 0;
};
/* The review page of a diff. */
std::string DiffPage(const DiffPageData& d);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_REPORT_H */
