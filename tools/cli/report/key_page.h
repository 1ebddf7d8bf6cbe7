/*
** key_page.h - what the report knows of one key while it writes the page,
** the page's budgets, and the writers of a key's section (the files of
** this folder share it; report.h is the folder's door for the rest of the
** tool).
**
** The page grows with the description, not with its expansion: a key is
** asked for at most kKeyAsked settings and the page for kPageAsked in all;
** a table shows at most kKeyRows rows and the page kPageRows; the page
** draws at most kPagePictures pictures.  Wherever a budget cuts, the page
** says what was left out and which command shows it whole.  Settings that
** give the same answer under one prefix of values share one row ("any" in
** the other columns), and keys whose trees are one shared root are drawn
** once, at the first of them, and linked from the others.
*/
#ifndef ZELDB_TOOLS_CLI_REPORT_KEY_PAGE_H
#define ZELDB_TOOLS_CLI_REPORT_KEY_PAGE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/cli/commands/commands.h"
#include "tools/cli/report/html.h"
#include "tools/cli/commands/table.h"

namespace zel::cli {

/* Tables longer than kFoldRows are folded; pictures with more nodes than
** kMaxPictureNodes are drawn to the depth that fits, and none is drawn when
** even the first level has more than kMaxPictureNodesAtAll. */
enum : uint64_t {
    kFoldRows = 40,
    kMaxPictureNodes = 60,
    kMaxPictureNodesAtAll = 400,
    kKeyAsked = 20000,
    kPageAsked = 200000,
    kKeyRows = 400,
    kPageRows = 20000,
    kPagePictures = 300,
};
/* A key without a table is asked once, with this many integer parameters,
** all 0 (as diff asks): an option list's handler sets one of them. */
const size_t kSingleIntParams = 64;

/* One row of a key's table as the page shows it: the settings under the
** first `fixed` values of row `row` all give that row's answer (the other
** columns read "any"). */
struct GroupRow {
    size_t row;
    size_t fixed;
    uint64_t count;
};

/* What the page shows of one key. */
struct KeyPage {
    KeyEntry entry;
    const KeySymbol* symbol = nullptr;
    std::string name;   /* the key's name, or its number */
    std::string anchor; /* its section's id */
    Route route = ROUTE_ORDINARY;

    bool tabled = false;
    Table table;
    std::string tableNote; /* why there is no table */
    Answer single;         /* the one answer of a key without a table */
    std::vector<GroupRow> answered, unanswered;
    std::vector<std::string> rowIds; /* per answered group, then per unanswered one */
    uint64_t rowsShown = 0;          /* answered groups written, within the budgets */

    /* the distinct values the key gives, in the order first met */
    std::vector<std::pair<const Answer*, std::string>> values; /* answer, one row's anchor */
    std::map<std::pair<int32_t, std::vector<uint8_t>>, size_t> valueIndex;

    KeyTreeViews tree;
    int pictureDepth = -1; /* -1: the whole tree */
    size_t pictureNodes = 0, treeNodes = 0;
    int64_t picture = -1;  /* the index of its graph in the page's dot run */
    int64_t sharedWith = -1; /* the key (index on the page) that draws this one's tree */
    std::vector<size_t> sharers; /* the keys that link to this one's tree */
    bool overPictureBudget = false;
};

/* The page while it is written: its anchors, what its budgets have left,
** the pictures and why any is missing. */
struct PageState {
    Anchors anchors;
    uint64_t asked = 0, rows = 0;
    size_t pictures = 0;
    std::vector<std::string> svgs;     /* per picture, "" where not drawn */
    std::vector<std::string> problems; /* per picture, why not drawn */
};

std::string Plural64(uint64_t n, const std::string& one, const std::string& many);

/* Asking (key_ask.cpp): the key's table within the budgets, its rows
** grouped, and its picture's Graphviz text. */
void AskKey(const Database& db, KeyPage& k, PageState& page);
void ClaimRowAnchors(KeyPage& k, PageState& page);
void DrawKey(const Database& db, std::vector<KeyPage>& keys, size_t index, PageState& page,
             std::vector<std::string>* graphs);

/* Writing a key's section (key_section.cpp, key_tables.cpp, key_values.cpp). */
void WriteKey(HtmlWriter& w, KeyPage& k, const Database& db, const std::vector<KeyPage>& keys,
              PageState& page);
void OpenFold(HtmlWriter& w, size_t rows, const std::string& what);
void CloseFold(HtmlWriter& w, size_t rows);
void WriteAnswers(HtmlWriter& w, KeyPage& k, const Database& db, PageState& page);
void WriteNoAnswer(HtmlWriter& w, const KeyPage& k, const Database& db, PageState& page);
void WriteValues(HtmlWriter& w, const KeyPage& k, const Database& db);
void WriteParts(HtmlWriter& w, const KeyPage& k, const Database& db, PageState& page);
void WriteSelectorRows(HtmlWriter& w, const KeyPage& k, const Database& db);

/* The page's own parts (overview.cpp). */
void WriteContents(HtmlWriter& w, const std::vector<KeyPage>& keys);
void WriteOverview(HtmlWriter& w, const Database& db, const std::vector<KeyPage>& keys);
void WriteFamilies(HtmlWriter& w, const std::vector<KeyPage>& keys);
void WriteIndex(HtmlWriter& w, const std::vector<KeyPage>& keys, const Database& db);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_REPORT_KEY_PAGE_H */
