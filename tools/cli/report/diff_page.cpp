/*
** diff_page.cpp - `zeldb diff A B --format html`: the review page of a
** change between two descriptions.
**
** It shows what the text diff finds (diff.cpp does the comparing and hands
** over a DiffPageData): a summary line to paste into a review, the keys
** added, removed and not compared, and for each changed key the groups of
** settings whose answer moved, with the leaf that answered in each file
** and both values, the changed bytes (or, for numbers and texts, the
** changed words) in <mark>.  A changed key's anchor is the one its section
** has in `zeldb report`.
*/
#include "tools/cli/report/report.h"

#include <algorithm>

#include "tools/cli/commands/commands.h"

namespace zel::cli {

using zel::KeySymbol;

namespace {

std::string KeyLabel(const DiffPageData& d, uint16_t key) {
    const KeySymbol* k = d.a->GetNames().Key(key);
    if (k == nullptr) k = d.b->GetNames().Key(key);
    return k != nullptr ? k->name : Hex(key);
}

// This uses the same A-then-B lookup as KeyLabel, so a key's link text and its anchor come from
// the same symbol.
std::string KeyAnchorOf(const DiffPageData& d, uint16_t key) {
    const KeySymbol* k = d.a->GetNames().Key(key);
    if (k == nullptr) k = d.b->GetNames().Key(key);
    return k != nullptr ? AnchorPart(k->name) : "key-" + Hex(key);
}

/* Words split at spaces. */
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> words;
    size_t start = 0;
    // Only the space character splits words. The end > start test drops the empty pieces that runs
    // of spaces make, so "a  b" gives {"a", "b"} and an empty string gives no words.
    while (start < s.size()) {
        size_t end = s.find(' ', start);
        if (end == std::string::npos) end = s.size();
        if (end > start) words.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

/* The words of `mine`, those that differ from `theirs` at the same place in
** <mark>. */
std::string MarkWords(const std::string& mine, const std::string& theirs) {
    // Words are compared by position, not aligned. For mine "1 2 3" against theirs "1 3", the
    // output is "1 <mark>2</mark> <mark>3</mark>", because one inserted word marks everything
    // after it. Words that only theirs has are left out here; they show up marked on the other
    // side. The output rejoins with single spaces, and each word is escaped before it is wrapped.
    const std::vector<std::string> m = Words(mine), t = Words(theirs);
    std::string out;
    for (size_t i = 0; i < m.size(); i++) {
        const bool changed = i >= t.size() || t[i] != m[i];
        out += (i ? " " : "") + (changed ? "<mark>" + Esc(m[i]) + "</mark>" : Esc(m[i]));
    }
    return out;
}

/* One side of a group: the leaf and the value, changes marked. */
void WriteSide(HtmlWriter& w, const char* cls, const char* label, const std::string& path,
               const std::string& leaf, const std::string& answer, const std::string& otherAnswer,
               const std::vector<uint8_t>* bytes, const std::vector<uint8_t>* otherBytes) {
    w.Open("div", {{"class", cls}});
    w.Element("div", std::string(label) + " \xE2\x80\x94 " + path, {{"class", "lbl"}});
    if (!leaf.empty()) {
        w.Open("div");
        w.Text("leaf ");
        w.Element("code", leaf);
        w.Close("div");
    }
    // A non-null bytes chooses the hex dump. Then otherBytes is dereferenced too, so callers must
    // pass it whenever they pass bytes, as WriteGroup does.
    if (bytes != nullptr) {
        w.Open("pre", {{"class", "hex"}});
        w.Raw(HexDumpHtml(*bytes, ChangedBytes(*otherBytes, *bytes)));
        w.Close("pre");
    } else {
        w.Open("div", {{"class", "mono"}});
        // An answer that starts with "DBR_" (rfind at 0 is a prefix test) is marked whole rather
        // than word by word.
        w.Raw(answer.rfind("DBR_", 0) == 0 ? "<mark>" + Esc(answer) + "</mark>"
                                           : MarkWords(answer, otherAnswer));
        w.Close("div");
    }
    w.Close("div");
}

void WriteGroup(HtmlWriter& w, const DiffPageData& d, const DiffPageGroup& g,
                const std::string& id) {
    w.Open("div", {{"class", "group"}, {"id", id}});
    w.Open("p");
    w.Element("strong", Grouped(g.count) + (g.count == 1 ? " setting" : " settings"));
    if (g.answersVary) w.Text("; the values shown are the first setting's");
    w.Close("p");
    w.Open("div", {{"class", "side"}});
    // Each side gets the other side's answer to compare against. The marks on the before side are
    // its words that differ from the after side, and the reverse for the after side. Byte vectors
    // are passed only when g.bytes is set.
    WriteSide(w, "a", "before", d.pathA, g.leafA, g.answerA, g.answerB,
              g.bytes ? &g.bytesA : nullptr, &g.bytesB);
    WriteSide(w, "b", "after", d.pathB, g.leafB, g.answerB, g.answerA,
              g.bytes ? &g.bytesB : nullptr, &g.bytesA);
    w.Close("div");
    // A group of three settings or fewer shows its list open; a larger one is folded.
    if (g.count <= 3)
        w.Open("details", {{"open", ""}});
    else
        w.Open("details");
    w.Element("summary", "settings");
    w.Open("ul", {{"class", "mono"}});
    for (const std::string& c : g.combinations) w.Element("li", c);
    // combinations holds only the first few settings, so the rest are counted. For count 250 with
    // 5 listed, the line reads "... and 245 more".
    if (g.count > g.combinations.size())
        w.Element("li", "... and " + Grouped(g.count - g.combinations.size()) + " more");
    w.Close("ul");
    w.Close("details");
    w.Close("div");
}

void WriteKeyList(HtmlWriter& w, const DiffPageData& d, const std::vector<uint16_t>& keys,
                  const char* id, const std::string& title, const char* badge) {
    // An empty list writes no section. WriteDiffNav also skips empty lists, so no contents link
    // points at a missing id.
    if (keys.empty()) return;
    w.Open("section", {{"class", "part"}, {"id", id}});
    w.Element("h2", title);
    w.Open("ul");
    for (uint16_t key : keys) {
        w.Open("li");
        w.Element("span", Hex(key), {{"class", std::string("badge ") + badge}});
        w.Text(" " + KeyLabel(d, key));
        const KeySymbol* k = d.a->GetNames().Key(key);
        if (k == nullptr) k = d.b->GetNames().Key(key);
        if (k != nullptr && !k->description.empty())
            w.Element("span", " \xE2\x80\x94 " + k->description, {{"class", "note"}});
        w.Close("li");
    }
    w.Close("ul");
    w.Close("section");
}

/* "zeldb diff a.zdl b.zdl: 2 keys changed (x, y), 1 added (z), ..." */
std::string SummaryLine(const DiffPageData& d) {
    auto names = [&](const std::vector<uint16_t>& keys) {
        std::string s;
        // At most eight names are listed; for ten keys, the first eight are shown, then ", ...".
        for (size_t i = 0; i < keys.size() && i < 8; i++)
            s += (i ? ", " : "") + KeyLabel(d, keys[i]);
        if (keys.size() > 8) s += ", ...";
        return " (" + s + ")";
    };
    // The setting counts are summed over every changed key for the single "N of M settings differ"
    // phrase.
    std::vector<uint16_t> changed;
    uint64_t differing = 0, combinations = 0;
    for (const DiffPageKey& k : d.changed) {
        changed.push_back(k.key);
        differing += k.differing;
        combinations += k.combinations;
    }
    std::string s = "zeldb diff " + d.pathA + " " + d.pathB + ": ";
    // This is reached only when all four lists are empty. Otherwise the present parts are joined
    // with "; ".
    if (changed.empty() && d.added.empty() && d.removed.empty() && d.skipped.empty())
        return s + "no differences";
    std::vector<std::string> parts;
    if (!changed.empty())
        parts.push_back(Grouped(changed.size()) + (changed.size() == 1 ? " key" : " keys") +
                        " changed" + names(changed) + ", " + Grouped(differing) + " of " +
                        Grouped(combinations) + " settings differ");
    if (!d.added.empty()) parts.push_back(Grouped(d.added.size()) + " added" + names(d.added));
    if (!d.removed.empty())
        parts.push_back(Grouped(d.removed.size()) + " removed" + names(d.removed));
    if (!d.skipped.empty())
        parts.push_back(Grouped(d.skipped.size()) + " not compared" + names(d.skipped));
    for (size_t i = 0; i < parts.size(); i++) s += (i ? "; " : "") + parts[i];
    return s;
}

/* The contents column: the changed keys, then the added, removed and not
** compared ones, each linking to its place. */
void WriteDiffNav(HtmlWriter& w, const DiffPageData& d, const std::vector<std::string>& anchors) {
    w.Open("nav", {{"class", "toc"}, {"aria-label", "contents"}});
    w.Element("div", "zeldb diff", {{"class", "brand"}});
    const struct {
        const std::vector<uint16_t>* keys;
        const char* id;
        const char* title;
    } lists[] = {{&d.added, "sec-added", "Added"},
                 {&d.removed, "sec-removed", "Removed"},
                 {&d.skipped, "sec-skipped", "Not compared"}};
    if (!d.changed.empty()) {
        w.Element("div", "Changed", {{"class", "navgroup"}});
        w.Open("ul");
        for (size_t i = 0; i < d.changed.size(); i++) {
            w.Open("li");
            // anchors[i] belongs to d.changed[i]; DiffPage builds both in the same order.
            w.Element("a", KeyLabel(d, d.changed[i].key), {{"href", "#" + anchors[i]}});
            w.Close("li");
        }
        w.Close("ul");
    }
    for (const auto& l : lists) {
        if (l.keys->empty()) continue;
        w.Element("div", l.title, {{"class", "navgroup"}});
        w.Open("ul");
        for (uint16_t key : *l.keys) {
            w.Open("li");
            w.Element("a", KeyLabel(d, key), {{"href", std::string("#") + l.id}});
            w.Close("li");
        }
        w.Close("ul");
    }
    w.Close("nav");
}

/* One changed key: its head, how many settings differ, and its groups. */
void WriteChangedKey(HtmlWriter& w, const DiffPageData& d, const DiffPageKey& k,
                     const std::string& anchor) {
    w.Open("section", {{"class", "key"}, {"id", anchor}});
    w.Open("div", {{"class", "keyhead"}});
    w.Open("h2");
    w.Element("a", KeyLabel(d, k.key), {{"class", "self"}, {"href", "#" + anchor}});
    w.Close("h2");
    w.Element("span", Hex(k.key), {{"class", "badge"}});
    w.Element("span", FamilyName(FamilyOfKey(k.key)), {{"class", "badge"}});
    w.Close("div");
    // Unlike KeyLabel, the description here comes only from A's names.
    const KeySymbol* sym = d.a->GetNames().Key(k.key);
    if (sym != nullptr && !sym->description.empty())
        w.Element("p", sym->description, {{"class", "desc"}});
    w.Element("p",
              Grouped(k.differing) + " of " + Grouped(k.combinations) + " settings differ, in " +
                  Grouped(k.groups.size()) + (k.groups.size() == 1 ? " group" : " groups") +
                  " by the leaves that answer.",
              {{"class", "note"}});
    // Group ids are numbered from 1 under the key's anchor, such as "x--group-1". They are not
    // claimed through Anchors.
    for (size_t g = 0; g < k.groups.size(); g++)
        WriteGroup(w, d, k.groups[g], anchor + "--group-" + std::to_string(g + 1));
    w.Close("section");
}

} // namespace

std::string DiffPage(const DiffPageData& d) {
    /* every id of the page claimed from one set: the page's own first */
    Anchors ids;
    // The section ids are claimed before any key anchor, and their results are ignored. This keeps
    // them the exact literals that WriteKeyList and the contents write.
    for (const char* fixed : {"sec-changed", "sec-added", "sec-removed", "sec-skipped"})
        ids.Claim(fixed);
    std::vector<std::string> anchors;
    // Anchors are claimed in d.changed order, and before the nav is written, since both the nav
    // and the sections index this vector.
    for (const DiffPageKey& k : d.changed) anchors.push_back(ids.Claim(KeyAnchorOf(d, k.key)));
    HtmlWriter w;
    BeginPage(w, "zeldb diff: " + d.pathA + " \xE2\x86\x92 " + d.pathB);
    w.Open("div", {{"class", "layout"}});
    WriteDiffNav(w, d, anchors);
    w.Open("main");
    w.Open("header", {{"class", "page"}});
    w.Element("h1", "Review of a change");
    w.Element("p",
              d.pathA + " \xE2\x86\x92 " + d.pathB + " \xC2\xB7 compared by the answers of every key",
              {{"class", "sub"}});
    w.Close("header");
    w.Element("p", SummaryLine(d), {{"class", "summary-line"}});
    if (!d.changed.empty()) {
        w.Open("section", {{"class", "part"}, {"id", "sec-changed"}});
        w.Element("h2", "Changed keys");
        for (size_t i = 0; i < d.changed.size(); i++) WriteChangedKey(w, d, d.changed[i], anchors[i]);
        w.Close("section");
    }
    WriteKeyList(w, d, d.added, "sec-added", "Added keys", "added");
    WriteKeyList(w, d, d.removed, "sec-removed", "Removed keys", "removed");
    // The empty badge leaves the class "badge " with no variant. The title quotes the limit that
    // put the keys in this list.
    WriteKeyList(w, d, d.skipped, "sec-skipped",
                 "Not compared: more than " + Grouped(d.maxCombinations) +
                     " settings (raise --max-combinations)",
                 "");
    w.Close("main");
    w.Close("div");
    EndPage(w);
    return w.Finish();
}

} // namespace zel::cli
