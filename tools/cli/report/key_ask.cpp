/*
** key_ask.cpp - what the report asks of one key: its table, within the
** key's and the page's budgets, grouped into rows of settings that share
** an answer, and the Graphviz text of its picture (key_page.h).
*/
#include <algorithm>

#include "tools/cli/report/dot.h"
#include "tools/cli/report/key_page.h"
#include "tools/dsl/key_reads.h"

namespace zel::cli {

namespace {

bool SameAnswer(const Answer& a, const Answer& b) { return a.rc == b.rc && a.bytes == b.bytes; }

/* rows[begin, end) are the settings under one prefix of `fixed` values, in
** the table's order (the last parameter varying fastest).  Where all of
** them give one answer they become one row; otherwise each next value of
** the following parameter is looked at on its own. */
void CollectGroups(const Table& t, size_t begin, size_t end, size_t fixed, KeyPage& k) {
    const Answer& first = t.rows[begin].answer;
    bool uniform = true;
    for (size_t r = begin + 1; r < end && uniform; r++)
        uniform = SameAnswer(t.rows[r].answer, first);
    if (uniform || fixed == t.axes.size()) {
        (NoAnswer(first.rc) ? k.unanswered : k.answered).push_back({begin, fixed, end - begin});
        return;
    }
    const size_t block = (end - begin) / t.axes[fixed].Size();
    for (size_t b = begin; b < end; b += block) CollectGroups(t, b, b + block, fixed + 1, k);
}

void GroupRows(KeyPage& k) {
    const Table& t = k.table;
    if (t.rows.empty()) return;
    if (t.rows.size() == t.combinations) {
        CollectGroups(t, 0, t.rows.size(), 0, k);
        return;
    }
    for (size_t r = 0; r < t.rows.size(); r++) /* some rows left out: each on its own */
        (NoAnswer(t.rows[r].answer.rc) ? k.unanswered : k.answered)
            .push_back({r, t.axes.size(), 1});
}

/* The anchor of a row: the key's, then each fixed parameter and its value;
** a row that stands for every setting is the key's "--any". */
std::string RowAnchor(const KeyPage& k, const GroupRow& g) {
    if (g.fixed == 0) return k.anchor + "--any";
    std::string id = k.anchor;
    const Table::Row& row = k.table.rows[g.row];
    for (size_t a = 0; a < k.table.axes.size() && a < g.fixed; a++) {
        const Axis& axis = k.table.axes[a];
        const size_t v = row.pos[a];
        id += "-" + AnchorPart(axis.name) + "-";
        if (axis.IsOther(v))
            id += axis.isString ? ".other" : "other";
        else
            id += axis.isString ? AnchorPart(axis.strings[v])
                                : AnchorPart(std::to_string(axis.ints[v]));
    }
    return id;
}

/* The first key on the page whose directory root is k's, when others
** share it; -1 otherwise. */
int64_t FirstSharer(const std::vector<KeyPage>& keys, size_t index) {
    const KeyPage& k = keys[index];
    if (k.entry.root < 0 || k.route != ROUTE_ORDINARY) return -1;
    int64_t first = -1;
    size_t sharing = 0;
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i].entry.root != k.entry.root || keys[i].route != ROUTE_ORDINARY) continue;
        if (first < 0) first = static_cast<int64_t>(i);
        sharing++;
    }
    return sharing > 1 ? first : -1;
}

/* The Graphviz text to draw: the whole tree, or cut to the deepest level
** whose picture fits; "" when even the first level does not. */
std::string FittedDot(const Database& db, KeyPage& k, TreeOptions opt) {
    k.pictureNodes = k.treeNodes;
    if (k.treeNodes <= kMaxPictureNodes) return k.tree.dot;
    std::string dot;
    for (int depth = 1; depth < MAX_RENDER_DEPTH; depth++) {
        opt.depth = depth;
        const KeyTreeViews cut = DrawKeyTree(db, k.entry.key, opt, kPictureFont);
        const size_t nodes = DotNodeCount(cut.dot);
        if (!dot.empty() && nodes > kMaxPictureNodes) break;
        if (nodes > kMaxPictureNodesAtAll) break;
        dot = cut.dot;
        k.pictureDepth = depth;
        k.pictureNodes = nodes;
        if (nodes >= k.treeNodes) break;
    }
    return dot;
}

} // namespace

std::string Plural64(uint64_t n, const std::string& one, const std::string& many) {
    return Grouped(n) + " " + (n == 1 ? one : many);
}

/* The table of a key, every combination asked (those without an answer
** too) within what the budgets leave, each with the parameters the key's
** leaves read; a key whose trees test no parameter, or that the budgets
** cannot table, is asked once instead. */
void AskKey(const Database& db, KeyPage& k, PageState& page) {
    TableOptions opt;
    opt.all = true;
    opt.maxRows = std::min<uint64_t>(kKeyAsked, kPageAsked - page.asked);
    /* every parameter some setting reads is there (0 where no axis sets
    ** it): a computed value's parameters, which no branch tests, too */
    Query none;
    KeyReads reads;
    if (ReadsOfKey(*db.img, k.entry.key, &reads)) none.ints.resize(reads.IntParamsNeeded(), 0);
    try {
        if (opt.maxRows == 0) throw ToolError("the page's budget is spent");
        k.table = BuildTable(db, k.entry.key, none, opt);
        k.tabled = true;
        page.asked += k.table.combinations;
        GroupRows(k);
    } catch (const ToolError& e) {
        k.tableNote = e.what();
        if (k.tableNote.find("exceed --max-rows") != std::string::npos || opt.maxRows == 0)
            k.tableNote = opt.maxRows == kKeyAsked ? "key budget" : "page budget";
        Query q;
        q.ints.resize(kSingleIntParams, 0);
        k.single = Ask(db, k.entry.family, k.entry.key, q);
    }
}

/* Every row the page may show gets its anchor, unique on the page. */
void ClaimRowAnchors(KeyPage& k, PageState& page) {
    for (const auto* groups : {&k.answered, &k.unanswered})
        for (const GroupRow& g : *groups) k.rowIds.push_back(page.anchors.Claim(RowAnchor(k, g)));
}

/* The key's decision trees: the whole, or folded to the depth whose
** picture fits.  A root that several keys share is drawn whole once, at
** the first of them; the others link to it. */
void DrawKey(const Database& db, std::vector<KeyPage>& keys, size_t index, PageState& page,
             std::vector<std::string>* graphs) {
    KeyPage& k = keys[index];
    const int64_t first = FirstSharer(keys, index);
    if (first >= 0 && static_cast<size_t>(first) != index) {
        k.sharedWith = first;
        keys[static_cast<size_t>(first)].sharers.push_back(index);
        return;
    }
    TreeOptions opt;
    opt.all = first >= 0;
    try {
        k.tree = DrawKeyTree(db, k.entry.key, opt, kPictureFont);
    } catch (const ToolError&) {
        return; /* no tree: the section says what the key is instead */
    }
    k.treeNodes = DotNodeCount(k.tree.dot);
    if (k.treeNodes <= 1) return; /* a single leaf: its value says it all */
    if (page.pictures >= kPagePictures) {
        k.overPictureBudget = true;
        return;
    }
    const std::string dot = FittedDot(db, k, opt);
    if (dot.empty()) return;
    k.picture = static_cast<int64_t>(graphs->size());
    graphs->push_back(dot);
    page.pictures++;
}

} // namespace zel::cli
