/*
** key_tables.cpp - a key's tables on the report page: the settings that
** answer, each row a group of settings with one answer, and the inverse
** view, the settings under which the key answers nothing (key_page.h).
*/
#include <algorithm>
#include <map>

#include "tools/cli/report/key_page.h"

namespace zel::cli {

namespace {

// The keys and shapes whose values are listed apart, each reached from a table cell by a numbered
// link instead of the full value in the cell.
bool ValuesShownApart(const KeyPage& k, Shape shape) {
    return k.route == ROUTE_COMPOSITE || shape == SHAPE_BYTES || shape == SHAPE_OPTION_LIST ||
           shape == SHAPE_PARAMETER_SET;
}

/* The answer as a table cell: the summary the table command prints (and
** the unit), and for a value shown apart a link to it. */
void WriteAnswerCell(HtmlWriter& w, KeyPage& k, const Database& db, const Answer& a,
                     const std::string& rowAnchor) {
    // Values are told apart by (rc, bytes); the first row that meets a value records its anchor
    // and the next number. Rows answering A, B, A link to value 1, value 2 and value 1.
    w.Open("td", {{"class", "answer"}});
    std::string summary = SummariseValue(db, a);
    if (a.rc == DBR_OK && ValuesShownApart(k, a.shape)) {
        const auto id = std::make_pair(a.rc, a.bytes);
        auto it = k.valueIndex.find(id);
        if (it == k.valueIndex.end()) {
            it = k.valueIndex.emplace(id, k.values.size()).first;
            // The stored pointer refers to an answer inside k (a table row or k.single), so
            // k.table and k.single must not be rebuilt while k.values is in use.
            k.values.push_back({&a, rowAnchor});
        }
        // A summary longer than 72 characters is cut to 69 plus "...", so 100 characters become
        // 72.
        if (summary.size() > 72) summary = summary.substr(0, 69) + "...";
        w.Text(summary + " ");
        w.Element("a", "value " + std::to_string(it->second + 1),
                  {{"href", "#" + k.anchor + "--value-" + std::to_string(it->second + 1)}});
    } else {
        w.Text(summary);
        // The unit follows only an answered value that is shown in the cell itself.
        if (a.rc == DBR_OK && k.symbol != nullptr && !k.symbol->unit.empty())
            w.Element("span", " " + k.symbol->unit, {{"class", "note"}});
    }
    w.Close("td");
}

// One header per axis, in the same order as WriteRowCells writes its cells, then the fixed headers
// in `last`; each axis header's title names the parameter's kind and index and, when known, its
// description.
void WriteTableHead(HtmlWriter& w, const KeyPage& k, const Database& db,
                    std::initializer_list<const char*> last) {
    const Names& names = db.GetNames();
    w.Open("thead");
    w.Open("tr");
    for (const Axis& a : k.table.axes) {
        const ParamSymbol* p = names.Param(a.isString, a.index);
        std::string title =
            (a.isString ? "string parameter " : "integer parameter ") + std::to_string(a.index);
        if (p != nullptr && !p->description.empty()) title += ": " + p->description;
        w.Element("th", a.name, {{"title", title}});
    }
    for (const char* head : last) w.Element("th", head);
    w.Close("tr");
    w.Close("thead");
}

/* A group's parameter cells: its fixed values, then "any". */
void WriteRowCells(HtmlWriter& w, const KeyPage& k, const GroupRow& g) {
    const Table::Row& row = k.table.rows[g.row];
    for (size_t a = 0; a < k.table.axes.size(); a++) {
        const Axis& axis = k.table.axes[a];
        // Axes from g.fixed on are not fixed by the group, so every value of them is covered.
        if (a >= g.fixed) {
            w.Element("td", "any", {{"class", "none"}});
            continue;
        }
        const bool other = axis.IsOther(row.pos[a]);
        // An "other" value and "any" share the class "none"; integer values get "num", and string
        // values an empty class.
        w.Element("td", axis.ValueText(row.pos[a]),
                  {{"class", other ? "none" : (axis.isString ? "" : "num")}});
    }
}

/* What the table's note says: how many settings answer, of which
** parameters, and the ones left out. */
std::string AnswersNote(const KeyPage& k, const Database& db, uint64_t answered) {
    // With axes a, b and c, 10 of 24 answering and 4 rows on the page, the note reads "10 of 24
    // settings of a, b, c answer; the others are listed under No answer."
    const Table& t = k.table;
    std::string varied;
    for (const Axis& a : t.axes) varied += (varied.empty() ? "" : ", ") + a.name;
    std::string note = Grouped(answered) + " of " +
                       Plural64(t.combinations, "setting", "settings") + " of " + varied +
                       " answer";
    // Compares the answering count with the number of table rows, not with the number of
    // combinations.
    if (answered < t.rows.size()) note += "; the others are listed under No answer";
    note += ".";
    // Fewer groups than answering settings means at least one group covers more than one setting.
    if (k.answered.size() < answered)
        note += " Settings that give one answer under the same values share a row (\"any\" "
                "stands for every value of its parameter).";
    if (!t.leftOut.empty()) {
        std::string list;
        for (const auto& [isString, index] : t.leftOut)
            list += (list.empty() ? "" : ", ") + db.GetNames().ParamText(isString, index);
        note += " Its trees also test " + list +
                " on branches that lead to none of its leaves; they are left out (0, or absent).";
    }
    return note;
}

/* A key without a table: why, and its one answer. */
void WriteSingleAnswer(HtmlWriter& w, KeyPage& k, const Database& db) {
    // The table note is either an error text from BuildTable or "key budget" or "page budget" from
    // AskKey; the cases below pick the sentence by searching it for known phrases.
    w.Open("p", {{"class", "note"}});
    const bool none = k.tableNote.find("test no parameter") != std::string::npos;
    // The +4 skips "but ", so the text kept starts at "its values read" and runs up to "
    // (cIntParams"; when that marker is missing, find gives npos and substr keeps the rest of the
    // note.
    const size_t reads = k.tableNote.find("but its values read ");
    const std::string values =
        reads == std::string::npos
            ? ""
            : k.tableNote.substr(reads + 4, k.tableNote.find(" (cIntParams") - reads - 4);
    const std::string table = "zeldb table " + Hex(k.entry.key) + " --all --max-rows N";
    w.Text(none              ? "Its trees test no parameter that a caller sets: one answer"
           : !values.empty() ? "Its branches choose by no parameter, but " + values + ": one answer"
           : k.tableNote == "key budget" ? "More than " + Grouped(kKeyAsked) +
                                               " settings: more than the page tables for "
                                               "one key (`" +
                                               table +
                                               "` prints them; the tree below shows the choices). "
                                               "One answer"
           : k.tableNote == "page budget"
               ? "Not tabled: the page has asked the " + Grouped(kPageAsked) +
                     " settings it allows (`" + table + "` prints them). One answer"
               : "No table (" + k.tableNote + "). One answer");
    // With kSingleIntParams at 64 this reads "0 to 63".
    w.Text(" (asked with integer parameters 0 to " + std::to_string(kSingleIntParams - 1) +
           ", all 0):");
    w.Close("p");
    w.Open("table");
    w.Open("tbody");
    // The single answer's row anchor is also recorded as its value's row when the value is shown
    // apart.
    const std::string id = k.anchor + "--answer";
    w.Open("tr", {{"id", id}});
    WriteAnswerCell(w, k, db, k.single, id);
    w.Close("tr");
    w.Close("tbody");
    w.Close("table");
}

/* Where the budgets cut a table: what was left out and how to see it. */
void WriteCutNote(HtmlWriter& w, const KeyPage& k, bool pageSpent) {
    // Called only when fewer rows were shown than there are groups, so the subtraction cannot
    // wrap.
    const std::string left = Grouped(k.answered.size() - k.rowsShown);
    const std::string why = pageSpent
                                ? "the page's budget of " + Grouped(kPageRows) + " rows is spent"
                                : "a table shows at most " + Grouped(kKeyRows) + " rows";
    w.Element("p",
              left + " more rows are left out (" + why + "): `zeldb table " + Hex(k.entry.key) +
                  "` prints them all.",
              {{"class", "warn"}});
}

} // namespace

/* Rows of a table, folded behind a summary when long. */
void OpenFold(HtmlWriter& w, size_t rows, const std::string& what) {
    // OpenFold and CloseFold must be given the same count, or the details element is opened
    // without being closed and Finish throws.
    if (rows > kFoldRows) {
        w.Open("details");
        w.Element("summary", "show the " + Grouped(rows) + " " + what);
    }
}
void CloseFold(HtmlWriter& w, size_t rows) {
    if (rows > kFoldRows) w.Close("details");
}

// Writes the answering groups within both budgets and records in k.rowsShown how many were
// written.
void WriteAnswers(HtmlWriter& w, KeyPage& k, const Database& db, PageState& page) {
    w.Element("h3", "Answers", {{"id", k.anchor + "--answers"}});
    if (!k.tabled) return WriteSingleAnswer(w, k, db);
    uint64_t answered = 0;
    for (const GroupRow& g : k.answered) answered += g.count;
    w.Element("p", AnswersNote(k, db, answered), {{"class", "note"}});
    if (answered == 0) return;
    // Kept at 0 once the page's rows are spent, so the subtraction cannot wrap.
    const uint64_t left = page.rows < kPageRows ? kPageRows - page.rows : 0;
    // With 900 groups and page.rows at 19,800, left is 200 and shown is min(900, 400, 200) = 200;
    // since shown equals left, the cut note blames the page.
    const uint64_t shown = std::min<uint64_t>({k.answered.size(), kKeyRows, left});
    page.rows += shown;
    k.rowsShown = shown;
    if (shown < k.answered.size()) WriteCutNote(w, k, shown == left);
    if (shown == 0) return;
    OpenFold(w, shown, "rows of answers");
    w.Open("div", {{"class", "wide"}});
    w.Open("table", {{"class", "answers"}});
    WriteTableHead(w, k, db, {"answer"});
    w.Open("tbody");
    for (size_t i = 0; i < shown; i++) {
        const GroupRow& g = k.answered[i];
        // The first k.answered.size() anchors in rowIds belong to the answered groups, in order,
        // as ClaimRowAnchors claims them; it must run before this.
        w.Open("tr", {{"id", k.rowIds[i]}});
        WriteRowCells(w, k, g);
        WriteAnswerCell(w, k, db, k.table.rows[g.row].answer, k.rowIds[i]);
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    w.Close("div");
    CloseFold(w, shown);
}

/* The inverse view: the settings under which the key answers nothing. */
void WriteNoAnswer(HtmlWriter& w, const KeyPage& k, const Database& db, PageState& page) {
    // Settings without an answer are only known for a tabled key.
    if (!k.tabled) return;
    std::map<int32_t, uint64_t> byResult;
    uint64_t none = 0;
    for (const GroupRow& g : k.unanswered)
        byResult[k.table.rows[g.row].answer.rc] += g.count, none += g.count;
    w.Element("h3", "No answer", {{"id", k.anchor + "--none"}});
    if (none == 0) {
        w.Element("p", "Every setting tested answers.", {{"class", "note"}});
        return;
    }
    std::string counts;
    // byResult is a std::map, so the result codes are listed in ascending order.
    for (const auto& [rc, n] : byResult)
        counts += (counts.empty() ? "" : ", ") + ResultName(rc) + " " + Grouped(n);
    std::string note =
        Plural64(none, "setting answers", "settings answer") + " nothing: " + counts + ".";
    if (k.unanswered.size() < none) note += " \"any\" stands for every value of its parameter.";
    // page.rows already includes what WriteAnswers took for this key.
    const uint64_t left = page.rows < kPageRows ? kPageRows - page.rows : 0;
    const size_t shown = std::min<uint64_t>({k.unanswered.size(), kKeyRows, left});
    page.rows += shown;
    if (shown < k.unanswered.size())
        note += " The first " + Grouped(shown) + " of " + Grouped(k.unanswered.size()) +
                " rows are shown: `zeldb table " + Hex(k.entry.key) + " --all` prints them all.";
    w.Element("p", note, {{"class", "note"}});
    OpenFold(w, shown, "rows of settings without an answer");
    w.Open("div", {{"class", "wide"}});
    w.Open("table", {{"class", "none"}});
    WriteTableHead(w, k, db, {"result", "settings"});
    w.Open("tbody");
    for (size_t i = 0; i < shown; i++) {
        const GroupRow& g = k.unanswered[i];
        // The anchors of the unanswered groups follow those of the answered groups in rowIds,
        // hence the offset.
        w.Open("tr", {{"id", k.rowIds[k.answered.size() + i]}});
        WriteRowCells(w, k, g);
        w.Element("td", ResultName(k.table.rows[g.row].answer.rc), {{"class", "answer"}});
        w.Element("td", Grouped(g.count), {{"class", "num"}});
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    w.Close("div");
    CloseFold(w, shown);
}

} // namespace zel::cli
