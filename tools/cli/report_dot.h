/*
** report_dot.h - pictures for the HTML pages: Graphviz's dot run as a child
** process, Graphviz text in, SVG out.
**
** dot is found on PATH and started directly (no shell) with fixed
** arguments, the graphs on its standard input; all the graphs of one page
** go through one run.  A missing dot, a failed or killed run, or an answer
** that does not hold one picture per graph is a problem, reported in
** words; the caller shows that in place of the pictures and carries on.
*/
#ifndef ZELDB_TOOLS_CLI_REPORT_DOT_H
#define ZELDB_TOOLS_CLI_REPORT_DOT_H

#include <string>
#include <vector>

namespace zel::cli {

/* The font the pictures are laid out in; the pages name the same family. */
extern const char* const kPictureFont;

/* One SVG element per graph, in order, ready to be put inline in a page:
** without XML prolog, doctype, comments, titles or ids.  On failure the
** result is empty and *problem says why. */
std::vector<std::string> DrawGraphs(const std::vector<std::string>& graphs, std::string* problem);

/* An inline picture's style: as wide as its place, but never wider than it
** was drawn nor narrower than minScale of that (a wider one scrolls). */
std::string FitSvg(const std::string& svg, double minScale);

/* The number of nodes a Graphviz text declares (lines "  ID [label=..."). */
size_t DotNodeCount(const std::string& graph);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_REPORT_DOT_H */
