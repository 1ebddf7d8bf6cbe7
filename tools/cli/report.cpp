/*
** report.cpp - `zeldb report`: one HTML page of the database in use.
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
** commands print.
**
** Anchors are permanent: a key's is its name (or key-0xNNNN), a table row's
** the key's followed by each parameter and its value, a part of a key's
** section the key's followed by "--" and the part.  The page's own
** sections start with "sec-" or "fam-", which no key name can hold.  The
** same database gives the same bytes: the keys in family order, each table
** in its own order, nothing from the clock.
*/
#include "tools/cli/report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

#include "drv/drv.h"
#include "engine/image.h"
#include "tools/cli/commands.h"
#include "tools/cli/json.h"
#include "tools/cli/report_dot.h"
#include "tools/cli/step_trace.h"
#include "tools/cli/table.h"
#include "tools/cli/tree_read.h"
#include "zeldb_version.h"

namespace zel::cli {

using namespace zel;

namespace {

/* Tables longer than this are folded; pictures with more nodes than this
** are drawn to the depth that fits, and none is drawn when even the first
** level has more than kMaxPictureNodesAtAll. */
enum { kFoldRows = 40, kMaxPictureNodes = 60, kMaxPictureNodesAtAll = 400 };
/* The longest table the report asks for one key. */
const uint64_t kMaxReportRows = 100000;
/* A key without a table is asked once, with this many integer parameters,
** all 0 (as diff asks): an option list's handler sets one of them. */
const size_t kSingleIntParams = 64;

const char* const kFamilyTitles[6] = {"Root", "Drv", "LM", "Mnt", "PA", "SM"};
const char* const kFamilyPurposes[6] = {
    "the driver package as a whole: the database's version, the package's file names, "
    "printer-data and status value names",
    "the printer driver and its user interface: paper, print modes, media, qualities and "
    "inks, option lists and printer command sequences",
    "the language monitor: cartridge status, the models described, the status library and "
    "monitor",
    "the maintenance tool: its menu, sequences and commands",
    "the PA component",
    "the SM component",
};

// Groups the digits of n and picks the singular only for exactly 1, so 0 gives, for example, "0
// settings".
std::string Plural64(uint64_t n, const std::string& one, const std::string& many) {
    return Grouped(n) + " " + (n == 1 ? one : many);
}

/* Records the leaf a walk answered with. */
struct LeafTracer : StepTracer {
    // The stack of nodes being walked, pushed by Enter and popped by the matching Leave.
    std::vector<std::pair<uint32_t, Node>> open;
    // The number of the first leaf-kind node whose Leave reports DBR_OK. It stays -1 when none
    // does.
    int64_t leaf = -1;

    void Enter(uint32_t number, Node n) { open.push_back({number, n}); }
    void Leave(int32_t rc) {
        const auto [number, n] = open.back();
        open.pop_back();
        // Leave runs innermost first, so the first successful leaf to finish is the one recorded;
        // later successes on the way out are ignored.
        if (rc == DBR_OK && leaf < 0 && IsLeafKind(NodeKindOf(n))) leaf = number;
    }
};

/* What one part of a composite gives under a query: its root evaluated for
** the command-part key and its leaf read, as the composite handler does
** for each part, with the library's own steps. */
struct PartValue {
    // Stays DBR_NOT_FOUND only if nothing below overwrites it; every path of AskPart sets it.
    int32_t rc = DBR_NOT_FOUND;
    int64_t leaf = -1;
    std::vector<uint8_t> bytes;
};

// Evaluates the root for DRV_KEY_COMMAND_PART, then reads the leaf in two calls. The first call
// passes no buffer and expects DBR_MORE_DATA with the size. Any other result, including DBR_OK for
// an empty value, is returned as it is with no bytes. The second call reads into a buffer of that
// size.
PartValue AskPart(const Database& db, uint32_t root, Query& query) {
    PartValue v;
    // One query record serves the evaluation and both reads.
    const DataBaseQuery q = query.Record();
    LeafTracer trace;
    LeafNode leaf;
    v.rc = EvaluateRoot(db.img, DRV_KEY_COMMAND_PART, &q, root, &leaf, trace);
    if (v.rc != DBR_OK) return v;
    v.leaf = trace.leaf;
    DWORD size = 0;
    v.rc = ReadLeafValue(db.img, &q, 0, nullptr, &size, &leaf);
    if (v.rc != DBR_MORE_DATA) return v;
    v.bytes.assign(size, 0);
    DWORD got = 0;
    v.rc = ReadLeafValue(db.img, &q, size, v.bytes.data(), &got, &leaf);
    // Keeps at most size bytes even if got reports more, and keeps none when the read fails.
    v.bytes.resize(v.rc == DBR_OK ? std::min<DWORD>(got, size) : 0);
    return v;
}

/* What the page shows of one key. */
struct KeyPage {
    KeyEntry entry;
    const KeySymbol* symbol = nullptr;
    std::string name;   /* the key's name, or its number */
    std::string anchor; /* its section's id */
    // Set from RouteOf in ReportPage. It decides whether the Parts and Selector rows sections
    // appear.
    Route route = ROUTE_ORDINARY;

    bool tabled = false;
    Table table;
    std::string tableNote; /* why there is no table */
    // Set only when BuildTable fails, with tabled left false.
    Answer single;         /* the one answer of a key without a table */

    /* the distinct values the key gives, in the order first met */
    std::vector<std::pair<const Answer*, std::string>> values; /* answer, one row's anchor */
    // Maps a value's result and bytes to its index in values, so a value met again links to its
    // first number.
    std::map<std::pair<int32_t, std::vector<uint8_t>>, size_t> valueIndex;

    KeyTreeViews tree;
    int pictureDepth = -1; /* -1: the whole tree */
    size_t pictureNodes = 0, treeNodes = 0;
    // The same index selects the key's SVG in the list that DrawGraphs returns; -1 means there is
    // no picture.
    int64_t picture = -1; /* the index of its graph in the page's dot run */
};

// Composite keys and byte, option-list and parameter-set shapes are too long for a cell; they get
// a numbered block under Values instead.
bool ValuesShownApart(const KeyPage& k, Shape shape) {
    return k.route == ROUTE_COMPOSITE || shape == SHAPE_BYTES || shape == SHAPE_OPTION_LIST ||
           shape == SHAPE_PARAMETER_SET;
}

std::string KeyAnchor(uint16_t key, const KeySymbol* symbol) {
    return symbol != nullptr ? AnchorPart(symbol->name) : "key-" + Hex(key);
}

/* The anchor of a table row: the key's, then each parameter and value. */
std::string RowAnchor(const KeyPage& k, const Table::Row& row, size_t axes = SIZE_MAX) {
    std::string id = k.anchor;
    for (size_t a = 0; a < k.table.axes.size() && a < axes; a++) {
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

/* The table of a key, every combination asked (those without an answer
** too); a key whose trees test no parameter is asked once instead. */
void AskKey(const Database& db, KeyPage& k) {
    TableOptions opt;
    opt.all = true;
    opt.maxRows = kMaxReportRows;
    Query none;
    try {
        // BuildTable throws ToolError when the key cannot be tabulated. Its message is kept, and
        // WriteAnswers chooses its wording from it.
        k.table = BuildTable(db, k.entry.key, none, opt);
        k.tabled = true;
    } catch (const ToolError& e) {
        k.tableNote = e.what();
        Query q;
        // All 64 integer parameters are set to 0, so an option-list handler that sets one of them
        // has a slot.
        q.ints.resize(kSingleIntParams, 0);
        k.single = Ask(db, k.entry.family, k.entry.key, q);
    }
}

/* The key's decision trees: the whole, or folded to the depth whose
** picture fits. */
void DrawKey(const Database& db, KeyPage& k, std::vector<std::string>* graphs) {
    TreeOptions opt;
    try {
        k.tree = DrawKeyTree(db, k.entry.key, opt, kPictureFont);
    } catch (const ToolError&) {
        return; /* no tree: the section says what the key is instead */
    }
    // The node count of the whole tree decides everything below: one node means no picture, and up
    // to 60 nodes means the whole tree is drawn.
    k.treeNodes = DotNodeCount(k.tree.dot);
    if (k.treeNodes <= 1) return; /* a single leaf: its value says it all */
    std::string dot = k.tree.dot;
    k.pictureNodes = k.treeNodes;
    if (k.treeNodes > kMaxPictureNodes) {
        dot.clear();
        // Tries deeper cuts and keeps the deepest one of at most 60 nodes. The first depth is kept
        // even above 60 nodes when it has no more than 400. For example, cuts of 5, 40 and 90
        // nodes keep depth 2 with 40 nodes.
        for (int depth = 1; depth < MAX_RENDER_DEPTH; depth++) {
            opt.depth = depth;
            const KeyTreeViews cut = DrawKeyTree(db, k.entry.key, opt, kPictureFont);
            const size_t nodes = DotNodeCount(cut.dot);
            // Once a cut has been kept, a larger one ends the search.
            if (!dot.empty() && nodes > kMaxPictureNodes) break;
            if (nodes > kMaxPictureNodesAtAll) break;
            dot = cut.dot;
            k.pictureDepth = depth;
            k.pictureNodes = nodes;
            // A cut as large as the whole tree has nothing more to unfold.
            if (nodes >= k.treeNodes) break;
        }
        // Even depth 1 had more than 400 nodes, so no picture is drawn and WriteTree says the tree
        // is too large.
        if (dot.empty()) return;
    }
    // Graphs are collected for all keys first and drawn in one run later, so the index is the
    // graph's position in that run.
    k.picture = static_cast<int64_t>(graphs->size());
    graphs->push_back(dot);
}

/* ---- writing ---- */

void WriteFacts(HtmlWriter& w, const KeyPage& k, const Database& db) {
    const Names& names = db.GetNames();
    w.Open("dl", {{"class", "facts"}});
    if (k.symbol != nullptr && !k.symbol->unit.empty()) {
        w.Element("dt", "unit");
        w.Element("dd", k.symbol->unit);
    }
    if (k.symbol != nullptr && !k.symbol->file.empty()) {
        w.Element("dt", "named at");
        w.Element("dd", k.symbol->file + ":" + std::to_string(k.symbol->line));
    }
    w.Element("dt", "root");
    if (k.entry.root >= 0)
        w.Element("dd", names.Node(static_cast<uint32_t>(k.entry.root)) + ": " + k.entry.what);
    else
        w.Element("dd", "no directory entry: " + k.entry.what);
    if (!k.entry.route.empty()) {
        w.Element("dt", "answered as");
        w.Element("dd", k.entry.route + ", by the driver family's handler");
    }
    w.Close("dl");
}

/* The answer as a table cell: the summary the table command prints (and
** the unit), and for a value shown apart a link to it. */
void WriteAnswerCell(HtmlWriter& w, KeyPage& k, const Database& db, const Answer& a,
                     const std::string& rowAnchor) {
    w.Open("td", {{"class", "answer"}});
    std::string summary = SummariseValue(db, a);
    if (a.rc == DBR_OK && ValuesShownApart(k, a.shape)) {
        // A value is known by its result and bytes, so two rows giving the same bytes share one
        // value number.
        const auto id = std::make_pair(a.rc, a.bytes);
        auto it = k.valueIndex.find(id);
        if (it == k.valueIndex.end()) {
            it = k.valueIndex.emplace(id, k.values.size()).first;
            k.values.push_back({&a, rowAnchor});
        }
        // A summary of more than 72 characters is cut to 69 characters plus "...", which is 72 in
        // all.
        if (summary.size() > 72) summary = summary.substr(0, 69) + "...";
        w.Text(summary + " ");
        w.Element("a", "value " + std::to_string(it->second + 1),
                  {{"href", "#" + k.anchor + "--value-" + std::to_string(it->second + 1)}});
    } else {
        w.Text(summary);
        if (a.rc == DBR_OK && k.symbol != nullptr && !k.symbol->unit.empty())
            w.Element("span", " " + k.symbol->unit, {{"class", "note"}});
    }
    w.Close("td");
}

/* Rows of a table, folded behind a summary when long. */
void OpenFold(HtmlWriter& w, size_t rows, const std::string& what) {
    if (rows > kFoldRows) {
        w.Open("details");
        w.Element("summary", "show the " + Grouped(rows) + " " + what);
    }
}
void CloseFold(HtmlWriter& w, size_t rows) {
    if (rows > kFoldRows) w.Close("details");
}

void WriteTableHead(HtmlWriter& w, const KeyPage& k, const Database& db, const char* last) {
    const Names& names = db.GetNames();
    w.Open("thead");
    w.Open("tr");
    for (const Axis& a : k.table.axes) {
        // The tooltip names the parameter's kind and index, plus its description when the names
        // give one.
        const ParamSymbol* p = names.Param(a.isString, a.index);
        std::string title =
            (a.isString ? "string parameter " : "integer parameter ") + std::to_string(a.index);
        if (p != nullptr && !p->description.empty()) title += ": " + p->description;
        w.Element("th", a.name, {{"title", title}});
    }
    w.Element("th", last);
    w.Close("tr");
    w.Close("thead");
}

void WriteRowCells(HtmlWriter& w, const KeyPage& k, const Table::Row& row) {
    for (size_t a = 0; a < k.table.axes.size(); a++) {
        const Axis& axis = k.table.axes[a];
        const bool other = axis.IsOther(row.pos[a]);
        w.Element("td", axis.ValueText(row.pos[a]),
                  {{"class", other ? "none" : (axis.isString ? "" : "num")}});
    }
}

void WriteAnswers(HtmlWriter& w, KeyPage& k, const Database& db) {
    const Names& names = db.GetNames();
    w.Element("h3", "Answers", {{"id", k.anchor + "--answers"}});
    if (!k.tabled) {
        w.Open("p", {{"class", "note"}});
        // Chooses the wording by matching text in the ToolError message that BuildTable threw.
        const bool none = k.tableNote.find("test no parameter") != std::string::npos;
        const bool many = k.tableNote.rfind("more than ", 0) == 0;
        w.Text(none   ? "Its trees test no parameter that a caller sets: one answer"
               : many ? "More than " + Grouped(kMaxReportRows) +
                            " settings: too many for a table; the tree below shows the choices. "
                            "One answer"
                      : "No table (" + k.tableNote + "). One answer");
        // Reports the question that AskKey actually asked, with integer parameters 0 to 63.
        w.Text(" (asked with integer parameters 0 to " + std::to_string(kSingleIntParams - 1) +
               ", all 0):");
        w.Close("p");
        w.Open("table");
        w.Open("tbody");
        w.Open("tr", {{"id", k.anchor + "--answer"}});
        WriteAnswerCell(w, k, db, k.single, k.anchor + "--answer");
        w.Close("tr");
        w.Close("tbody");
        w.Close("table");
        return;
    }
    const Table& t = k.table;
    size_t answered = 0;
    // Rows without an answer are counted here and listed only by WriteNoAnswer.
    for (const Table::Row& r : t.rows) answered += NoAnswer(r.answer.rc) ? 0 : 1;
    std::string varied;
    for (const Axis& a : t.axes) varied += (varied.empty() ? "" : ", ") + a.name;
    // For example: "3 of 8 settings of paper, media answer".
    std::string note = Grouped(answered) + " of " +
                       Plural64(t.combinations, "setting", "settings") + " of " + varied +
                       " answer";
    if (answered < t.rows.size()) note += "; the others are listed under No answer";
    note += ".";
    if (!t.leftOut.empty()) {
        std::string list;
        for (const auto& [isString, index] : t.leftOut)
            list += (list.empty() ? "" : ", ") + names.ParamText(isString, index);
        note += " Its trees also test " + list +
                " on branches that lead to none of its leaves; they are left out (0, or absent).";
    }
    w.Element("p", note, {{"class", "note"}});
    // With no answered row the note stands alone and no empty table is written.
    if (answered == 0) return;
    OpenFold(w, answered, "answers");
    w.Open("div", {{"class", "wide"}});
    w.Open("table", {{"class", "answers"}});
    WriteTableHead(w, k, db, "answer");
    w.Open("tbody");
    for (const Table::Row& r : t.rows) {
        if (NoAnswer(r.answer.rc)) continue;
        const std::string id = RowAnchor(k, r);
        w.Open("tr", {{"id", id}});
        WriteRowCells(w, k, r);
        WriteAnswerCell(w, k, db, r.answer, id);
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    w.Close("div");
    CloseFold(w, answered);
}

/* Settings without an answer, as rows of the inverse view: where every
** setting under the first `fixed` values has no answer, with one result,
** one row stands for them all ("any" in the other columns). */
struct NoAnswerRow {
    // Its anchor and its shown values come from this row's first fixed parameters.
    size_t row;   /* the first setting's row */
    size_t fixed; /* the values it shares with the others */
    // How many settings the row stands for.
    uint64_t count;
};

/* rows[begin, end) are the settings under one prefix of `fixed` values, in
** the table's order (the last parameter varying fastest). */
void CollectNoAnswer(const Table& t, size_t begin, size_t end, size_t fixed,
                     std::vector<NoAnswerRow>* out) {
    const int32_t rc = t.rows[begin].answer.rc;
    bool uniform = true;
    for (size_t r = begin; r < end && uniform; r++)
        uniform = NoAnswer(t.rows[r].answer.rc) && t.rows[r].answer.rc == rc;
    if (uniform) {
        out->push_back({begin, fixed, end - begin});
        return;
    }
    if (fixed == t.axes.size()) return; /* one setting, which answers */
    // Relies on the last axis varying fastest, so each value of axis fixed covers an equal block
    // of rows.
    const size_t block = (end - begin) / t.axes[fixed].Size();
    for (size_t b = begin; b < end; b += block) CollectNoAnswer(t, b, b + block, fixed + 1, out);
}

/* The inverse view: the settings under which the key answers nothing. */
void WriteNoAnswer(HtmlWriter& w, const KeyPage& k) {
    if (!k.tabled) return;
    const Table& t = k.table;
    // Counted per result in a std::map, so the results are listed in ascending numeric order.
    std::map<int32_t, size_t> byResult;
    size_t none = 0;
    for (const Table::Row& r : t.rows)
        if (NoAnswer(r.answer.rc)) byResult[r.answer.rc]++, none++;
    w.Element("h3", "No answer", {{"id", k.anchor + "--none"}});
    if (none == 0) {
        w.Element("p", "Every setting tested answers.", {{"class", "note"}});
        return;
    }
    std::string counts;
    for (const auto& [rc, n] : byResult)
        counts += (counts.empty() ? "" : ", ") + ResultName(rc) + " " + Grouped(n);
    std::vector<NoAnswerRow> rows;
    // Grouping needs every combination present. A partial table leaves rows empty, and only the
    // note is shown above an empty table.
    if (t.rows.size() == t.combinations) CollectNoAnswer(t, 0, t.rows.size(), 0, &rows);
    std::string note =
        Plural64(none, "setting answers", "settings answer") + " nothing: " + counts + ".";
    // Fewer rows than settings means at least one row stands for several settings and shows "any".
    if (rows.size() < none) note += " \"any\" stands for every value of its parameter.";
    w.Element("p", note, {{"class", "note"}});
    OpenFold(w, rows.size(), "rows of settings without an answer");
    w.Open("div", {{"class", "wide"}});
    w.Open("table", {{"class", "none"}});
    w.Open("thead");
    w.Open("tr");
    for (const Axis& a : t.axes) w.Element("th", a.name);
    w.Element("th", "result");
    w.Element("th", "settings", {{"class", "num"}});
    w.Close("tr");
    w.Close("thead");
    w.Open("tbody");
    for (const NoAnswerRow& n : rows) {
        const Table::Row& r = t.rows[n.row];
        // The anchor uses only the fixed prefix, because the other parameters are "any".
        w.Open("tr", {{"id", RowAnchor(k, r, n.fixed)}});
        for (size_t a = 0; a < t.axes.size(); a++) {
            const Axis& axis = t.axes[a];
            if (a >= n.fixed)
                w.Element("td", "any", {{"class", "none"}});
            else
                w.Element(
                    "td", axis.ValueText(r.pos[a]),
                    {{"class", axis.IsOther(r.pos[a]) ? "none" : (axis.isString ? "" : "num")}});
        }
        w.Element("td", ResultName(r.answer.rc), {{"class", "answer"}});
        w.Element("td", Grouped(n.count), {{"class", "num"}});
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    w.Close("div");
    CloseFold(w, rows.size());
}

/* A byte value: the printer commands it holds, then its hex dump. */
void WriteBytes(HtmlWriter& w, const std::vector<uint8_t>& bytes) {
    // The command table is written only when the bytes split into more than one piece, or into one
    // piece that is not plain "data". The hex dump is always written.
    const Json commands = CommandsJson(bytes);
    if (commands.size() > 1 ||
        (commands.size() == 1 && commands[0].value("command", "") != "data")) {
        w.Open("table", {{"class", "commands"}});
        w.Raw("<thead><tr><th class=\"num\">offset</th><th>command</th><th>data</th></tr></thead>");
        w.Open("tbody");
        for (const Json& c : commands) {
            w.Open("tr");
            w.Element("td", std::to_string(c.value("offset", 0)), {{"class", "num"}});
            w.Element("td", c.value("command", ""), {{"class", "mono"}});
            w.Element("td", c.value("data", ""), {{"class", "mono"}});
            w.Close("tr");
        }
        w.Close("tbody");
        w.Close("table");
    }
    w.Open("pre", {{"class", "hex"}});
    w.Raw(HexDumpHtml(bytes));
    w.Close("pre");
}

void WriteOptionRecords(HtmlWriter& w, const Json& records) {
    w.Open("table", {{"class", "records"}});
    w.Raw("<thead><tr><th class=\"num\">#</th><th class=\"num\">item</th><th class=\"num\">info1"
          "</th><th class=\"num\">info2</th><th class=\"num\">info3</th><th class=\"num\">default"
          "</th></tr></thead>");
    w.Open("tbody");
    size_t n = 0;
    for (const Json& r : records) {
        w.Open("tr");
        w.Element("td", std::to_string(n++), {{"class", "num"}});
        for (const char* f : {"item", "info1", "info2", "info3", "default"})
            w.Element("td", r.contains(f) ? r[f].dump() : "", {{"class", "num"}});
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
}

void WriteParameterSet(HtmlWriter& w, const Json& parts, const Answer& a) {
    for (const auto& [part, info] : parts.items()) {
        // Each part's offset and size locate its bytes within the whole answer.
        const size_t offset = info.value("offset", size_t{0}), size = info.value("size", size_t{0});
        std::string head = "part " + part + ", bytes " + std::to_string(offset) + "-" +
                           std::to_string(offset + size - 1) + ": ";
        head += info.contains("record") && !info["record"].is_null()
                    ? "record " + info["record"].dump() + " of its table"
                    : std::string("no record of its table");
        w.Element("p", head);
        // The hex dump is shown only when the part lies wholly inside the answer's bytes.
        if (offset + size <= a.bytes.size()) {
            w.Open("pre", {{"class", "hex"}});
            w.Raw(HexDumpHtml(
                std::vector<uint8_t>(a.bytes.begin() + static_cast<long>(offset),
                                     a.bytes.begin() + static_cast<long>(offset + size))));
            w.Close("pre");
        }
    }
}

/* A composite's parts, each on its own: the parameters its tree tests,
** and every value it gives, with the leaf that gives it and the settings
** under which it does. */
void WriteParts(HtmlWriter& w, const KeyPage& k, const Database& db) {
    // Only composite keys have parts. Each tree root of the key is evaluated on its own, as the
    // composite handler evaluates a part.
    if (k.route != ROUTE_COMPOSITE) return;
    const Names& names = db.GetNames();
    const std::vector<TreeRoot> roots = TreesOfKey(db.img, k.entry.family, k.entry.key);
    w.Element("h3", "Parts", {{"id", k.anchor + "--parts"}});
    w.Element("p",
              "The sequence is its parts' bytes back to back; each part is the tree below "
              "evaluated for key " +
                  Hex(DRV_KEY_COMMAND_PART) + ".",
              {{"class", "note"}});
    for (size_t l = 0; l < roots.size(); l++) {
        const std::vector<Axis> axes =
            TestedAxes(CollectTestedValues(db.img, {roots[l]}, true), names);
        std::string tests;
        for (const Axis& a : axes) tests += (tests.empty() ? "" : ", ") + a.name;
        const std::string id = k.anchor + "--part-" + std::to_string(l);
        w.Open("div", {{"class", "value-block"}, {"id", id}});
        w.Open("p");
        w.Element("strong", "part " + std::to_string(l));
        w.Text(": " + names.Node(roots[l].node) +
               (tests.empty() ? "; it tests no parameter" : "; it tests " + tests));
        w.Close("p");
        uint64_t settings = 1;
        // The product is capped at 100,001 at each step, so many large axes cannot overflow it and
        // any total over the limit still compares as too many.
        for (const Axis& a : axes)
            settings = std::min<uint64_t>(settings * a.Size(), kMaxReportRows + 1);
        if (settings > kMaxReportRows) {
            w.Element("p",
                      "More than " + Grouped(kMaxReportRows) +
                          " settings: the tree below shows them.",
                      {{"class", "note"}});
            w.Close("div");
            continue;
        }
        /* every setting of its parameters, grouped by the value given */
        struct Given {
            PartValue value;
            std::vector<std::string> settings;
            uint64_t count = 0;
        };
        std::vector<Given> given;
        // Asks the part under every combination of its tested parameters, grouping equal results
        // by result, bytes and leaf in the order first met.
        ForEachCombination(axes, [&](const std::vector<size_t>& pos) {
            Query q;
            q.ints.resize(kSingleIntParams, 0);
            std::string setting;
            for (size_t a = 0; a < axes.size(); a++) {
                axes[a].Apply(q, pos[a]);
                setting +=
                    (setting.empty() ? "" : " ") + axes[a].name + "=" + axes[a].ValueText(pos[a]);
            }
            PartValue v = AskPart(db, roots[l].node, q);
            auto it = std::find_if(given.begin(), given.end(), [&](const Given& g) {
                return g.value.rc == v.rc && g.value.bytes == v.bytes && g.value.leaf == v.leaf;
            });
            if (it == given.end()) {
                given.push_back({std::move(v), {}, 0});
                it = given.end() - 1;
            }
            // Keeps up to three settings as examples; count still includes every setting.
            if (it->settings.size() < 3) it->settings.push_back(setting);
            it->count++;
        });
        // Each value counts as four rows, so the values fold when there are more than 10 of them.
        OpenFold(w, given.size() * 4, "values of part " + std::to_string(l));
        w.Open("table", {{"class", "parts"}});
        w.Raw("<thead><tr><th>settings</th><th>leaf</th><th>bytes</th></tr></thead>");
        w.Open("tbody");
        for (const Given& g : given) {
            w.Open("tr");
            w.Open("td", {{"class", "mono"}});
            // A part that tests no parameter has one group, shown as holding for any setting.
            if (axes.empty()) w.Text("any");
            for (size_t i = 0; i < g.settings.size(); i++) {
                if (i) w.Raw("<br>");
                w.Text(g.settings[i]);
            }
            if (g.count > g.settings.size()) {
                w.Raw("<br>");
                w.Element("span", "and " + Grouped(g.count - g.settings.size()) + " more",
                          {{"class", "note"}});
            }
            w.Close("td");
            // The leaf is blank when LeafTracer saw no successful leaf.
            w.Element("td", g.value.leaf >= 0 ? names.Node(static_cast<uint32_t>(g.value.leaf))
                                              : std::string(""));
            w.Open("td");
            if (g.value.rc == DBR_OK) {
                w.Open("pre", {{"class", "hex"}});
                w.Raw(HexDumpHtml(g.value.bytes));
                w.Close("pre");
            } else {
                w.Element("span", ResultName(g.value.rc), {{"class", "mono"}});
            }
            w.Close("td");
            w.Close("tr");
        }
        w.Close("tbody");
        w.Close("table");
        CloseFold(w, given.size() * 4);
        w.Close("div");
    }
}

// Writes the blocks that WriteAnswerCell numbered, decoding each one by its shape. Option lists
// and parameter sets are decoded only when ValueJson gives the expected JSON kind; anything else
// falls back to commands and hex.
void WriteValues(HtmlWriter& w, const KeyPage& k, const Database& db) {
    if (k.values.empty()) return;
    w.Element("h3", "Values", {{"id", k.anchor + "--values"}});
    const size_t n = k.values.size();
    OpenFold(w, n, "values");
    w.Open("div", {{"class", "values"}});
    for (size_t i = 0; i < n; i++) {
        const Answer& a = *k.values[i].first;
        w.Open("div",
               {{"class", "value-block"}, {"id", k.anchor + "--value-" + std::to_string(i + 1)}});
        w.Open("p");
        w.Element("strong", "value " + std::to_string(i + 1));
        w.Text(", " + std::string(ShapeName(a.shape)) + ", " +
               Plural64(a.bytes.size(), "byte", "bytes") + "; first given at ");
        w.Element("a", "#" + k.values[i].second, {{"href", "#" + k.values[i].second}});
        w.Close("p");
        const Json value = ValueJson(db, a);
        if (a.shape == SHAPE_OPTION_LIST && value.is_array()) {
            WriteOptionRecords(w, value);
        } else if (a.shape == SHAPE_PARAMETER_SET && value.is_object()) {
            WriteParameterSet(w, value, a);
        } else {
            WriteBytes(w, a.bytes);
        }
        w.Close("div");
    }
    w.Close("div");
    CloseFold(w, n);
}

/* The parameter set's selector rows, as the image holds them. */
void WriteSelectorRows(HtmlWriter& w, const KeyPage& k, const Database& db) {
    // Only the parameter-set key gets this section, and only when the image holds selector rows.
    const DataBaseImage* img = db.img;
    if (k.route != ROUTE_PARAMETER_SET || img->parameterSetSelectors == nullptr) return;
    const Names& names = db.GetNames();
    const uint32_t rows = img->parameterSetSelectorCount;
    w.Element("h3", "Selector rows", {{"id", k.anchor + "--selectors"}});
    w.Element("p",
              "The first row whose five values equal the parameters gives the record of each part.",
              {{"class", "note"}});
    OpenFold(w, rows, "selector rows");
    w.Open("table", {{"class", "selectors"}});
    w.Open("thead");
    w.Open("tr");
    w.Element("th", "row", {{"class", "num"}});
    // The first PARAMETER_SET_SELECTOR_KEYS fields are compared with parameters; the next four
    // hold the records of parts A to D.
    for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS; f++)
        w.Element("th", names.ParamText(false, kParameterSetSelectorParams[f]), {{"class", "num"}});
    for (const char* part : {"A", "B", "C", "D"}) w.Element("th", part, {{"class", "num"}});
    w.Close("tr");
    w.Close("thead");
    w.Open("tbody");
    for (uint32_t r = 0; r < rows; r++) {
        const uint8_t* row = SelectorRow(img, r);
        // Row anchors let a parameter-set value's record be found by row number.
        w.Open("tr", {{"id", k.anchor + "--row-" + std::to_string(r)}});
        w.Element("td", std::to_string(r), {{"class", "num"}});
        for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS; f++)
            w.Element("td", std::to_string(SelectorKeyField(row, f)), {{"class", "num"}});
        for (uint32_t f = PARAMETER_SET_SELECTOR_KEYS; f < PARAMETER_SET_SELECTOR_KEYS + 4; f++)
            w.Element("td", std::to_string(SelectorField(row, f)), {{"class", "num"}});
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    CloseFold(w, rows);
}

void WriteTree(HtmlWriter& w, const KeyPage& k, const std::vector<std::string>& svgs,
               const std::string& problem) {
    // A key that DrawKeyTree could not draw has neither a picture nor a note, and gets no section.
    if (k.tree.dot.empty() && k.tree.note.empty()) return;
    w.Element("h3", "Decision tree", {{"id", k.anchor + "--tree"}});
    if (!k.tree.note.empty()) {
        // Drops the two-character comment prefix of the note and its trailing newlines.
        std::string note = k.tree.note.substr(2); /* "# key ...\n" */
        while (!note.empty() && note.back() == '\n') note.pop_back();
        w.Element("p", note, {{"class", "note"}});
    }
    if (k.tree.dot.empty()) return;
    // The picture cases are checked in order: a single leaf, too large for any cut, a failed
    // Graphviz run, and finally the drawing.
    if (k.treeNodes <= 1) {
        w.Element("p", "A single leaf: the value above.", {{"class", "note"}});
    } else if (k.picture < 0) {
        w.Element("p",
                  "Too large to draw (" + Grouped(k.treeNodes) +
                      " nodes); the text below shows it whole.",
                  {{"class", "note"}});
    } else if (!problem.empty()) {
        w.Element("p", "The picture is not drawn: " + problem + ".", {{"class", "warn"}});
    } else {
        w.Open("figure", {{"class", "tree"}});
        std::string caption = "Only the branches that reach a leaf of the key; ";
        caption += k.pictureDepth >= 0
                       ? "folded to " + std::to_string(k.pictureDepth) + " level" +
                             (k.pictureDepth == 1 ? "" : "s") + " (" + Grouped(k.pictureNodes) +
                             " of " + Grouped(k.treeNodes) +
                             " nodes): the text below shows every level."
                       : Grouped(k.treeNodes) + " nodes.";
        w.Element("figcaption", caption);
        w.Raw(FitSvg(svgs[static_cast<size_t>(k.picture)], 0.7));
        w.Close("figure");
    }
    if (k.treeNodes > 1) {
        // The text starts opened only when it stands in for a picture that was too large. After a
        // failed drawing, or beside a picture, it starts closed.
        const bool open = k.picture < 0 && problem.empty();
        if (open)
            w.Open("details", {{"open", ""}});
        else
            w.Open("details");
        w.Element("summary", "the tree as text (" + Grouped(k.treeNodes) + " nodes)");
        w.Element("pre", k.tree.text, {{"class", "tree"}});
        w.Close("details");
    }
}

// The sections are written in a fixed order. WriteAnswers must come before WriteValues, which
// reads the values that WriteAnswers collects.
void WriteKey(HtmlWriter& w, KeyPage& k, const Database& db, const std::vector<std::string>& svgs,
              const std::string& problem) {
    w.Open("section", {{"class", "key"}, {"id", k.anchor}});
    w.Open("div", {{"class", "keyhead"}});
    w.Open("h2");
    w.Element("a", k.name, {{"class", "self"}, {"href", "#" + k.anchor}});
    w.Close("h2");
    w.Element("span", Hex(k.entry.key), {{"class", "badge"}});
    w.Element("span", FamilyName(k.entry.family), {{"class", "badge"}});
    if (!k.entry.route.empty()) w.Element("span", k.entry.route, {{"class", "badge"}});
    w.Close("div");
    if (k.symbol != nullptr && !k.symbol->description.empty())
        w.Element("p", k.symbol->description, {{"class", "desc"}});
    WriteFacts(w, k, db);
    WriteAnswers(w, k, db);
    WriteValues(w, k, db);
    WriteParts(w, k, db);
    WriteSelectorRows(w, k, db);
    WriteNoAnswer(w, k);
    WriteTree(w, k, svgs, problem);
    w.Close("section");
}

void WriteContents(HtmlWriter& w, const std::vector<KeyPage>& keys) {
    w.Open("nav", {{"class", "toc"}, {"aria-label", "contents"}});
    w.Element("div", "zeldb report", {{"class", "brand"}});
    w.Raw("<ul><li><a href=\"#sec-overview\">Overview</a></li><li><a href=\"#sec-families\">"
          "Families</a></li><li><a href=\"#sec-index\">Index of keys</a></li></ul>");
    // Starts at -2 so that the first key's family differs and opens the first group. The keys
    // arrive sorted by family, so each family forms one group.
    int family = -2;
    bool open = false;
    for (const KeyPage& k : keys) {
        if (k.entry.family != family) {
            if (open) w.Close("ul");
            family = k.entry.family;
            // A family outside 0 to 5 has no entry in kFamilyTitles and is grouped as internal.
            const bool internal = family < 0 || family > 5;
            w.Element("div",
                      internal ? std::string("internal") : std::string(kFamilyTitles[family]),
                      {{"class", "navgroup"}});
            w.Open("ul");
            open = true;
        }
        w.Open("li", {{"data-key", Hex(k.entry.key)}});
        w.Open("a", {{"href", "#" + k.anchor}});
        w.Text(k.name + " ");
        // The number is added only when a name is shown, since otherwise the name is already the
        // number.
        if (k.symbol != nullptr) w.Element("code", Hex(k.entry.key));
        w.Close("a");
        w.Close("li");
    }
    if (open) w.Close("ul");
    w.Close("nav");
}

void Card(HtmlWriter& w, uint64_t n, const std::string& label) {
    w.Open("div", {{"class", "card"}});
    w.Element("div", Grouped(n), {{"class", "n"}});
    w.Element("div", label, {{"class", "l"}});
    w.Close("div");
}

void WriteOverview(HtmlWriter& w, const Database& db, const std::vector<KeyPage>& keys) {
    const ImageStats st = ComputeStats(*db.img);
    uint64_t pools = 0;
    // Sums every count whose label contains "Pool" into one card.
    for (const TableCount& c : TableCounts(st))
        if (std::string(c.label).find("Pool") != std::string::npos) pools += c.value;
    w.Open("section", {{"class", "part"}, {"id", "sec-overview"}});
    w.Element("h2", "Overview");
    w.Open("div", {{"class", "cards"}});
    Card(w, keys.size(), "keys");
    Card(w, st.distinctRoots, "roots");
    Card(w, st.nodeCount, "nodes");
    Card(w, pools, "pool elements");
    Card(w, st.maxDepth, "deepest nesting");
    w.Close("div");
    w.Open("details");
    w.Element("summary", "every table of the image");
    w.Open("table");
    w.Raw("<thead><tr><th>table</th><th class=\"num\">count</th></tr></thead>");
    w.Open("tbody");
    for (const TableCount& c : TableCounts(st)) {
        w.Open("tr");
        w.Element("td", c.label);
        w.Element("td", Grouped(c.value), {{"class", "num"}});
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    w.Close("details");
    w.Close("section");
}

void WriteFamilies(HtmlWriter& w, const std::vector<KeyPage>& keys) {
    std::map<int, size_t> perFamily;
    // operator[] below gives 0 for a family without keys, so every one of the six families has a
    // row.
    for (const KeyPage& k : keys) perFamily[k.entry.family]++;
    w.Open("section", {{"class", "part"}, {"id", "sec-families"}});
    w.Element("h2", "Families");
    w.Open("table");
    w.Raw("<thead><tr><th>family</th><th>keys it takes</th><th class=\"num\">keys</th>"
          "<th>asked by</th></tr></thead>");
    w.Open("tbody");
    for (int f = 0; f < 6; f++) {
        w.Open("tr", {{"id", std::string("fam-") + FamilyName(f)}});
        w.Element("td", kFamilyTitles[f]);
        w.Element("td", Hex(kFamilyRanges[f].first) + " to " + Hex(kFamilyRanges[f].last),
                  {{"class", "mono nowrap"}});
        w.Element("td", Grouped(perFamily[f]), {{"class", "num"}});
        w.Element("td", kFamilyPurposes[f]);
        w.Close("tr");
    }
    // The internal row appears only when some key falls outside every family range.
    if (perFamily.count(FAMILY_INTERNAL) != 0) {
        w.Open("tr", {{"id", "fam-internal"}});
        w.Element("td", "internal");
        w.Element("td", "outside every range", {{"class", "mono"}});
        w.Element("td", Grouped(perFamily[FAMILY_INTERNAL]), {{"class", "num"}});
        w.Element("td",
                  "no entry point: the driver family's handlers read them for their lists and "
                  "sequences");
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    w.Close("section");
}

/* Where the description defines the key: its root's place, or where it
** names the key. */
std::string DefinedAt(const KeyPage& k, const Names& names) {
    // The root node's recorded place comes first, then the file and line of the key's name. The
    // result is empty when neither is known.
    if (k.entry.root >= 0 && !names.Where(static_cast<uint32_t>(k.entry.root)).empty())
        return names.Where(static_cast<uint32_t>(k.entry.root));
    if (k.symbol != nullptr && !k.symbol->file.empty())
        return k.symbol->file + ":" + std::to_string(k.symbol->line);
    return "";
}

void WriteIndex(HtmlWriter& w, const std::vector<KeyPage>& keys, const Database& db) {
    w.Open("section", {{"class", "part"}, {"id", "sec-index"}});
    w.Element("h2", "Index of keys");
    w.Open("div", {{"class", "search"}, {"id", "key-filter-box"}, {"hidden", ""}});
    w.Void("input", {{"type", "search"},
                     {"id", "key-filter"},
                     {"placeholder", "filter: number, name, description, unit, file"},
                     {"aria-label", "filter the keys"},
                     {"autocomplete", "off"}});
    w.Element("span", "", {{"class", "count"}, {"id", "key-filter-count"}});
    w.Close("div");
    w.Open("div", {{"class", "wide"}});
    w.Open("table", {{"id", "key-index"}});
    w.Raw("<thead><tr><th>key</th><th>family</th><th>name</th><th>description</th><th>unit</th>"
          "<th>defined at</th></tr></thead>");
    w.Open("tbody");
    for (const KeyPage& k : keys) {
        w.Open("tr", {{"data-key", Hex(k.entry.key)}});
        w.Open("td", {{"class", "mono"}});
        w.Element("a", Hex(k.entry.key), {{"href", "#" + k.anchor}});
        w.Close("td");
        w.Element("td", FamilyName(k.entry.family));
        w.Open("td");
        if (k.symbol != nullptr) w.Element("a", k.symbol->name, {{"href", "#" + k.anchor}});
        w.Close("td");
        w.Element("td", k.symbol != nullptr ? k.symbol->description : "");
        w.Element("td", k.symbol != nullptr ? k.symbol->unit : "");
        w.Element("td", DefinedAt(k, db.GetNames()), {{"class", "mono"}});
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    w.Close("div");
    w.Close("section");
}

/* What the database calls itself: the text of Root key 0x0002. */
std::string VersionOf(const Database& db) {
    Query q;
    // Asks Root key 0x0002 with an empty query. Any result other than DBR_OK text gives an empty
    // string, which the header shows as "no version text".
    const Answer a = Ask(db, FAMILY_ROOT, 0x0002, q);
    if (a.rc != DBR_OK || a.shape != SHAPE_TEXT) return "";
    const Json v = ValueJson(db, a);
    return v.is_string() ? v.get<std::string>() : "";
}

} // namespace

void BeginPage(HtmlWriter& w, const std::string& title) {
    w.Raw("<!DOCTYPE html>\n");
    w.Open("html", {{"lang", "en"}});
    w.Open("head");
    w.Void("meta", {{"charset", "utf-8"}});
    w.Void("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
    // This policy blocks every fetch and allows only inline style, inline script and data: images,
    // so the page needs nothing besides itself.
    w.Void("meta", {{"http-equiv", "Content-Security-Policy"},
                    {"content", "default-src 'none'; style-src 'unsafe-inline'; "
                                "script-src 'unsafe-inline'; img-src data:"}});
    w.Void("meta", {{"name", "generator"}, {"content", "zeldb " ZELDB_VERSION}});
    // An empty data: icon stops the browser from requesting a favicon.
    w.Void("link", {{"rel", "icon"}, {"href", "data:,"}});
    w.Element("title", title);
    w.Open("style");
    w.Raw(kPageStyle);
    w.Close("style");
    w.Close("head");
    w.Newline();
    w.Open("body");
}

void EndPage(HtmlWriter& w) {
    w.Open("script");
    w.Raw(kPageScript);
    w.Close("script");
    w.Close("body");
    w.Close("html");
    w.Newline();
}

// The report takes only the output option; the flag is ignored.
void DeclareReport(CLI::App& sub, CommandLine& line, bool) { AddOutputOption(sub, line); }

int RunReportCommand(Session& session, CommandLine& line) {
    WriteResult(line.output, ReportPage(session.Db()));
    return EXIT_ANSWER;
}

// Claims the page's own ids first, so that no key anchor takes them. It then builds a page per
// key, sorts the pages, asks and draws every key, and renders all graphs in one Graphviz run
// before writing anything. A drawing problem is reported once on stderr and passed to every key's
// tree section.
std::string ReportPage(const Database& db) {
    const Names& names = db.GetNames();
    Anchors anchors;
    for (const char* fixed : {"sec-overview", "sec-families", "sec-index", "key-filter",
                              "key-filter-box", "key-filter-count", "key-index"})
        anchors.Claim(fixed);
    std::vector<KeyPage> keys;
    for (const auto& [key, entry] : KeyEntries(db.img, names)) {
        KeyPage k;
        k.entry = entry;
        k.symbol = names.Key(key);
        k.name = k.symbol != nullptr ? k.symbol->name : Hex(key);
        // Anchors.Claim is given each key's wanted anchor and returns the one the section uses.
        k.anchor = anchors.Claim(KeyAnchor(key, k.symbol));
        k.route = RouteOf(entry.family, key);
        keys.push_back(std::move(k));
    }
    /* Keys in family order (internal keys after Drv, whose handlers read
    ** them), each family by number. */
    std::stable_sort(keys.begin(), keys.end(), [](const KeyPage& x, const KeyPage& y) {
        // Drv ranks 10 and LM 20, so internal keys at 15 fall between them. stable_sort keeps the
        // map's ascending key order within a family.
        auto rank = [](int f) { return f == FAMILY_INTERNAL ? 15 : f * 10; };
        return rank(x.entry.family) < rank(y.entry.family);
    });
    std::vector<std::string> graphs;
    for (KeyPage& k : keys) {
        AskKey(db, k);
        DrawKey(db, k, &graphs);
    }
    std::string problem;
    const std::vector<std::string> svgs = DrawGraphs(graphs, &problem);
    if (!problem.empty())
        std::fprintf(stderr, "zeldb: report: the trees are not drawn: %s\n", problem.c_str());

    const std::string version = VersionOf(db);
    HtmlWriter w;
    BeginPage(w, "zeldb report: " + db.name);
    w.Open("div", {{"class", "layout"}});
    WriteContents(w, keys);
    w.Open("main");
    w.Open("header", {{"class", "page"}});
    std::string title = db.name.empty() ? std::string("the database") : db.name;
    // Title is never empty here, thanks to the fallback above, so an ASCII lowercase first letter
    // can be capitalized safely.
    if (title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
    w.Element("h1", title);
    w.Element("p",
              (version.empty() ? std::string("no version text") : "database version " + version) +
                  " \xC2\xB7 " + Plural64(keys.size(), "key", "keys") +
                  " \xC2\xB7 every answer below is the library's own",
              {{"class", "sub"}});
    w.Close("header");
    WriteOverview(w, db, keys);
    WriteFamilies(w, keys);
    WriteIndex(w, keys, db);
    w.Open("section", {{"class", "part"}, {"id", "sec-keys"}});
    // The same svgs and problem go to every key; each key uses its own picture index.
    for (KeyPage& k : keys) WriteKey(w, k, db, svgs, problem);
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
