/*
** dot.h - pictures for the HTML pages: Graphviz's dot run as a child
** process, Graphviz text in, SVG out.
**
** dot is found on PATH and started directly (no shell) with fixed
** arguments, the graphs on its standard input; all the graphs of one page
** go through one run.  dot is held on a leash: it runs in a process group
** of its own, killed whole when it takes longer than kDotSeconds or writes
** more than kDotMaxOutput bytes; its stderr is read within a limit and
** echoed escaped.  When the run fails, each graph is drawn on its own, so
** that the problem is the one graph's.  Each picture it returns is kept
** only as KeepSvg rebuilds it.  A missing dot, a failed or killed run, or a
** picture refused is a problem, reported in words; the caller shows that
** in place of the picture and carries on.
*/
#ifndef ZELDB_TOOLS_CLI_REPORT_DOT_H
#define ZELDB_TOOLS_CLI_REPORT_DOT_H

#include <string>
#include <vector>

namespace zel::cli {

/* The font the pictures are laid out in; the pages name the same family. */
extern const char* const kPictureFont;

enum : size_t { kDotSeconds = 20, kDotMaxOutput = 64u << 20, kDotMaxErrors = 4096 };

/* One SVG element per graph, in order, ready to be put inline in a page
** (svgs[i], or "" and problems[i] saying why it is missing).  *problem
** says why none is drawn (no dot, a run stopped), or is "". */
void DrawGraphs(const std::vector<std::string>& graphs, std::vector<std::string>* svgs,
                std::vector<std::string>* problems, std::string* problem);

/* dot's picture rebuilt from the elements and attributes of a Graphviz
** picture (svg, g, path, polygon, ellipse, text ... with their geometry
** and paint), entities decoded and escaped again; comments, titles, ids
** and namespace declarations dropped.  false and *why for anything else. */
bool KeepSvg(const std::string& svg, std::string* kept, std::string* why);

/* An inline picture's style: as wide as its place, but never wider than it
** was drawn nor narrower than minScale of that (a wider one scrolls). */
std::string FitSvg(const std::string& svg, double minScale);

/* The number of nodes a Graphviz text declares (lines "  ID [label=..."). */
size_t DotNodeCount(const std::string& graph);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_REPORT_DOT_H */
