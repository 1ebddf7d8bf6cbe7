/*
** report_page.cpp - `zeldb report`: one HTML page of the database in use.
**
** The page holds an overview (version, counts, families), an index of every
** key with a search box, and a section per key: its answer table, the
** values it gives decoded (a composite's parts each on its own, the
** parameter set's selector rows), the settings under which it answers
** nothing, and its decision tree drawn by Graphviz.  Every table comes from
** the table command's steps (table.h), every key from keys', every tree
** from tree's Graphviz writer, and every answer from a real call of the
** library (a composite part: the library's own evaluation of the part's
** root, as the composite handler does it), so the page shows what the
** commands print.  The budgets of key_page.h keep the page in proportion
** to the description.
**
** Anchors are permanent and unique by construction: every id of the page
** is claimed from one set.  A key's is its name (or key-0xNNNN), a table
** row's the key's followed by each parameter and its value, a part of a
** key's section the key's followed by "--" and the part.  The page's own
** sections start with "sec-" or "fam-", which no key name can hold.  The
** same database gives the same bytes: the keys in family order, each table
** in its own order, clock leaves at one fixed time (HoldClock).
*/
#include <algorithm>
#include <cstdio>

#include "tools/cli/shared/json.h"
#include "tools/cli/report/dot.h"
#include "tools/cli/report/key_page.h"
#include "tools/cli/report/report.h"
#include "tools/common/echo.h"
#include "zeldb_version.h"

namespace zel::cli {

namespace {

/* What the database calls itself: the text of Root key 0x0002. */
std::string VersionOf(const Database& db) {
    Query q;
    const Answer a = Ask(db, FAMILY_ROOT, 0x0002, q);
    if (a.rc != DBR_OK || a.shape != SHAPE_TEXT) return "";
    const Json v = ValueJson(db, a);
    return v.is_string() ? v.get<std::string>() : "";
}

/* Every key of the directory, in family order (internal keys after Drv,
** whose handlers read them), each family by number, its anchor claimed. */
std::vector<KeyPage> CollectKeys(const Database& db, PageState& page) {
    const Names& names = db.GetNames();
    for (const char* fixed : {"sec-overview", "sec-families", "sec-index", "sec-keys",
                              "key-filter", "key-filter-box", "key-filter-count", "key-index"})
        page.anchors.Claim(fixed);
    std::vector<KeyPage> keys;
    for (const auto& [key, entry] : KeyEntries(db.img, names)) {
        KeyPage k;
        k.entry = entry;
        k.symbol = names.Key(key);
        k.name = k.symbol != nullptr ? k.symbol->name : Hex(key);
        k.anchor = page.anchors.Claim(k.symbol != nullptr ? AnchorPart(k.symbol->name)
                                                          : "key-" + Hex(key));
        k.route = RouteOf(entry.family, key);
        keys.push_back(std::move(k));
    }
    std::stable_sort(keys.begin(), keys.end(), [](const KeyPage& x, const KeyPage& y) {
        auto rank = [](int f) { return f == FAMILY_INTERNAL ? 15 : f * 10; };
        return rank(x.entry.family) < rank(y.entry.family);
    });
    return keys;
}

/* Each key asked and drawn; the pictures of the page in one dot run.  A
** tree that is not drawn is a line on stderr naming its key. */
size_t AskAndDraw(const Database& db, std::vector<KeyPage>& keys, PageState& page, bool draw) {
    std::vector<std::string> graphs;
    for (size_t i = 0; i < keys.size(); i++) {
        AskKey(db, keys[i], page);
        ClaimRowAnchors(keys[i], page);
        DrawKey(db, keys, i, page, &graphs);
    }
    std::string problem = draw ? "" : "pictures are not drawn here";
    if (draw) DrawGraphs(graphs, &page.svgs, &page.problems, &problem);
    page.problems.resize(graphs.size());
    page.svgs.resize(graphs.size());
    if (!problem.empty()) page.problems.assign(graphs.size(), problem);
    if (!problem.empty() && draw && !graphs.empty())
        std::fprintf(stderr, "zeldb: report: the trees are not drawn: %s\n", problem.c_str());
    size_t missing = 0;
    for (const KeyPage& k : keys) {
        if (k.picture < 0 || page.problems[static_cast<size_t>(k.picture)].empty()) continue;
        missing++;
        if (problem.empty())
            std::fprintf(stderr, "zeldb: report: the tree of key %s (%s) is not drawn: %s\n",
                         Hex(k.entry.key).c_str(), EchoText(k.name).c_str(),
                         page.problems[static_cast<size_t>(k.picture)].c_str());
    }
    return missing;
}

void WriteHeader(HtmlWriter& w, const Database& db, size_t keys) {
    const std::string version = VersionOf(db);
    w.Open("header", {{"class", "page"}});
    std::string title = db.name.empty() ? std::string("the database") : db.name;
    if (title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    w.Element("h1", title);
    w.Element("p",
              (version.empty() ? std::string("no version text") : "database version " + version) +
                  " \xC2\xB7 " + Plural64(keys, "key", "keys") +
                  " \xC2\xB7 every answer below is the library's own; clock leaves answer "
                  "the time " + kFixedClockText,
              {{"class", "sub"}});
    w.Close("header");
}

} // namespace

void DeclareReport(CLI::App& sub, CommandLine& line, bool) {
    AddOutputOption(sub, line);
    AddFlag(sub, "--require-pictures", line.requirePictures,
            "fail (status 1) when a tree cannot be drawn");
}

int RunReportCommand(Session& session, CommandLine& line) {
    HoldClock();
    size_t missing = 0;
    WriteResult(line.output, ReportPage(session.Db(), {}, &missing));
    return line.requirePictures && missing > 0 ? EXIT_RESULT : EXIT_ANSWER;
}

std::string ReportPage(const Database& db, const ReportOptions& opt, size_t* missing) {
    PageState page;
    std::vector<KeyPage> keys = CollectKeys(db, page);
    const size_t notDrawn = AskAndDraw(db, keys, page, opt.draw);
    if (missing != nullptr) *missing = notDrawn;
    HtmlWriter w;
    BeginPage(w, "zeldb report: " + db.name);
    w.Open("div", {{"class", "layout"}});
    WriteContents(w, keys);
    w.Open("main");
    WriteHeader(w, db, keys.size());
    WriteOverview(w, db, keys);
    WriteFamilies(w, keys);
    WriteIndex(w, keys, db);
    w.Open("section", {{"class", "part"}, {"id", "sec-keys"}});
    for (KeyPage& k : keys) WriteKey(w, k, db, keys, page);
    w.Close("section");
    w.Open("footer");
    w.Text("Written by zeldb " ZELDB_VERSION " (zeldb report) from " + db.name + ".");
    w.Close("footer");
    w.Close("main");
    w.Close("div");
    EndPage(w);
    return w.Finish();
}

} // namespace zel::cli
