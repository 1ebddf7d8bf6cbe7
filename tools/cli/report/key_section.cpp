/*
** key_section.cpp - one key's section of the report page: its head, its
** facts, its tables and values (key_tables.cpp, key_values.cpp) and its
** decision tree, drawn, linked to the key that draws a shared one, or
** said why not (key_page.h).
*/
#include "tools/cli/report/dot.h"
#include "tools/cli/report/key_page.h"

namespace zel::cli {

namespace {

// Writes the key's facts as a definition list; unit and "named at" appear only when the key has a
// symbol with that text, "answered as" only for a routed key, and root is always written, as the
// node's name when entry.root is not negative and as "no directory entry" otherwise.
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

/* Why a key that has a tree shows no picture of it; "" when it does. */
std::string NoPictureNote(const KeyPage& k, const PageState& page) {
    // The command offered for a tree left undrawn by the picture budget; only the first case below
    // uses it.
    const std::string dot = "`zeldb tree " + Hex(k.entry.key) + " --format dot | dot -Tsvg`";
    if (k.overPictureBudget)
        return "Not drawn: the page draws at most " + Grouped(kPagePictures) + " pictures; " + dot +
               " draws it.";
    // WriteTree calls this only for a tree of more than one node that is not over budget, so a
    // negative picture here means FittedDot found no level that fits.
    if (k.picture < 0)
        return "Too large to draw (" + Grouped(k.treeNodes) + " nodes); the text below shows it whole.";
    // page.problems holds one entry per graph that DrawKey pushed, indexed like page.svgs; an
    // empty entry means the picture was drawn.
    const std::string& problem = page.problems[static_cast<size_t>(k.picture)];
    return problem.empty() ? "" : "The picture is not drawn: " + problem + ".";
}

// Called only when NoPictureNote gives "", so k.picture is a valid index into page.svgs.
void WriteFigure(HtmlWriter& w, const KeyPage& k, const std::vector<KeyPage>& keys,
                 const PageState& page) {
    w.Open("figure", {{"class", "tree"}});
    // A key with sharers was drawn with opt.all set, so its picture is the shared root's whole
    // tree; with 2 sharers the caption reads "3 keys share".
    std::string caption = k.sharers.empty() ? "Only the branches that reach a leaf of the key; "
                                            : "The whole tree of the root that " +
                                                  Plural64(k.sharers.size() + 1, "key", "keys") +
                                                  " share; ";
    // pictureDepth stays -1 when FittedDot kept the whole tree; with depth 2, 58 of 900 nodes, the
    // caption reads "folded to 2 levels (58 of 900 nodes)".
    caption += k.pictureDepth >= 0
                   ? "folded to " + std::to_string(k.pictureDepth) + " level" +
                         (k.pictureDepth == 1 ? "" : "s") + " (" + Grouped(k.pictureNodes) + " of " +
                         Grouped(k.treeNodes) + " nodes): the text below shows every level."
                   : Grouped(k.treeNodes) + " nodes.";
    w.Element("figcaption", caption);
    w.Raw(FitSvg(page.svgs[static_cast<size_t>(k.picture)], 0.7));
    w.Close("figure");
    if (k.sharers.empty()) return;
    w.Open("p", {{"class", "note"}});
    w.Text("The same tree answers ");
    // Joins the sharers' links as "A, B and C": the last one is preceded by " and ", every other
    // later one by ", ".
    for (size_t i = 0; i < k.sharers.size(); i++) {
        const KeyPage& s = keys[k.sharers[i]];
        if (i > 0) w.Text(i + 1 == k.sharers.size() ? " and " : ", ");
        w.Element("a", s.name, {{"href", "#" + s.anchor}});
    }
    w.Text(".");
    w.Close("p");
}

/* A key whose root another key draws: a link to that drawing. */
void WriteSharedTree(HtmlWriter& w, const KeyPage& k, const std::vector<KeyPage>& keys) {
    // sharedWith is the index DrawKey set to the first key with the same root; that key has no
    // sharedWith of its own, so WriteTree writes its "--tree" heading and this link has a target.
    const KeyPage& first = keys[static_cast<size_t>(k.sharedWith)];
    w.Element("h3", "Decision tree", {{"id", k.anchor + "--tree"}});
    w.Open("p", {{"class", "note"}});
    w.Text("Its root is shared with other keys; it is drawn once, at ");
    w.Element("a", first.name, {{"href", "#" + first.anchor + "--tree"}});
    w.Text(" (`zeldb tree " + Hex(k.entry.key) + "` shows only its own branches).");
    w.Close("p");
}

void WriteTree(HtmlWriter& w, const KeyPage& k, const std::vector<KeyPage>& keys,
               const PageState& page) {
    // A shared key never gets a tree of its own (DrawKey returns before drawing), so this case
    // must come before the checks on k.tree.
    if (k.sharedWith >= 0) return WriteSharedTree(w, k, keys);
    // Neither dot nor note: DrawKeyTree threw, and the section shows no tree heading.
    if (k.tree.dot.empty() && k.tree.note.empty()) return;
    w.Element("h3", "Decision tree", {{"id", k.anchor + "--tree"}});
    if (!k.tree.note.empty()) {
        // Drops the first two characters and every trailing newline, so the note is one plain line
        // of text.
        std::string note = k.tree.note.substr(2); /* "# key ...\n" */
        while (!note.empty() && note.back() == '\n') note.pop_back();
        w.Element("p", note, {{"class", "note"}});
    }
    if (k.tree.dot.empty()) return;
    // DrawKey stops at a single leaf before spending the picture budget, so such a key has no
    // picture.
    if (k.treeNodes <= 1) {
        w.Element("p", "A single leaf: the value above.", {{"class", "note"}});
        return;
    }
    const std::string missing = NoPictureNote(k, page);
    if (missing.empty())
        WriteFigure(w, k, keys, page);
    else
        w.Element("p", missing, {{"class", k.picture >= 0 ? "warn" : "note"}});
    // The text is folded when a picture exists or was attempted; it is opened at once only when
    // the picture was skipped for size or for the page's budget, since the text is then the only
    // view of the tree.
    if (missing.empty() || k.picture >= 0)
        w.Open("details");
    else
        w.Open("details", {{"open", ""}});
    w.Element("summary", "the tree as text (" + Grouped(k.treeNodes) + " nodes)");
    w.Open("pre", {{"class", "tree"}});
    w.Lines(k.tree.text);
    w.Close("pre");
    w.Close("details");
}

} // namespace

// The order of the writers matters: WriteAnswers fills k.values and k.rowsShown, which WriteValues
// then reads, and it takes its rows from page.rows before WriteNoAnswer takes what is left.
void WriteKey(HtmlWriter& w, KeyPage& k, const Database& db, const std::vector<KeyPage>& keys,
              PageState& page) {
    w.Open("section", {{"class", "key"}, {"id", k.anchor}});
    w.Open("div", {{"class", "keyhead"}});
    w.Open("h2");
    // The key's name links to its own section.
    w.Element("a", k.name, {{"class", "self"}, {"href", "#" + k.anchor}});
    w.Close("h2");
    w.Element("span", Hex(k.entry.key), {{"class", "badge"}});
    w.Element("span", FamilyName(k.entry.family), {{"class", "badge"}});
    if (!k.entry.route.empty()) w.Element("span", k.entry.route, {{"class", "badge"}});
    w.Close("div");
    if (k.symbol != nullptr && !k.symbol->description.empty())
        w.Element("p", k.symbol->description, {{"class", "desc"}});
    WriteFacts(w, k, db);
    WriteAnswers(w, k, db, page);
    WriteValues(w, k, db);
    WriteParts(w, k, db, page);
    WriteSelectorRows(w, k, db);
    WriteNoAnswer(w, k, db, page);
    WriteTree(w, k, keys, page);
    w.Close("section");
}

} // namespace zel::cli
