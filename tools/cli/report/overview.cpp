/*
** overview.cpp - the report page's own parts: the contents beside it, the
** overview of the image, the families and the index of keys with its
** search box (key_page.h).
*/
#include <map>

#include "tools/cli/report/key_page.h"

namespace zel::cli {

namespace {

// A summary box: the number in grouped digits above its label.
void Card(HtmlWriter& w, uint64_t n, const std::string& label) {
    w.Open("div", {{"class", "card"}});
    w.Element("div", Grouped(n), {{"class", "n"}});
    w.Element("div", label, {{"class", "l"}});
    w.Close("div");
}

/* Where the description defines the key: its root's place, or where it
** names the key. */
std::string DefinedAt(const KeyPage& k, const Names& names) {
    // A negative root means the key has none, so it must not be cast and looked up.
    if (k.entry.root >= 0 && !names.Where(static_cast<uint32_t>(k.entry.root)).empty())
        return names.Where(static_cast<uint32_t>(k.entry.root));
    if (k.symbol != nullptr && !k.symbol->file.empty())
        return k.symbol->file + ":" + std::to_string(k.symbol->line);
    return "";
}

} // namespace

// Lists the fixed section links, then one group of keys for each run of consecutive keys with the
// same family. This relies on the keys arriving sorted by family; a family split across runs would
// get two headings.
void WriteContents(HtmlWriter& w, const std::vector<KeyPage>& keys) {
    w.Open("nav", {{"class", "toc"}, {"aria-label", "contents"}});
    w.Element("div", "zeldb report", {{"class", "brand"}});
    w.Raw("<ul><li><a href=\"#sec-overview\">Overview</a></li><li><a href=\"#sec-families\">"
          "Families</a></li><li><a href=\"#sec-index\">Index of keys</a></li></ul>");
    // The starting value makes the first key open a group, as long as no key carries family -2;
    // open tracks whether a list must be closed.
    int family = -2;
    bool open = false;
    for (const KeyPage& k : keys) {
        if (k.entry.family != family) {
            if (open) w.Close("ul");
            family = k.entry.family;
            // Any family outside 0 to kFamilyCount - 1 is labelled internal, which also keeps
            // kFamilyTexts from being indexed out of range.
            const bool internal = family < 0 || family >= kFamilyCount;
            w.Element("div",
                      internal ? std::string("internal") : std::string(kFamilyTexts[family].title),
                      {{"class", "navgroup"}});
            w.Open("ul");
            open = true;
        }
        w.Open("li", {{"data-key", Hex(k.entry.key)}});
        w.Open("a", {{"href", "#" + k.anchor}});
        w.Text(k.name + " ");
        // The hex number is added only for named keys; an unnamed key's name is already its hex.
        if (k.symbol != nullptr) w.Element("code", Hex(k.entry.key));
        w.Close("a");
        w.Close("li");
    }
    if (open) w.Close("ul");
    w.Close("nav");
}

// Shows five summary cards and, folded below them, every table count. The pool card sums each
// table whose label contains "Pool".
void WriteOverview(HtmlWriter& w, const Database& db, const std::vector<KeyPage>& keys) {
    const ImageStats st = ComputeStats(*db.img);
    uint64_t pools = 0;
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

// One row per family number with its key range and the count of its keys, plus an internal row
// when any key is internal.
void WriteFamilies(HtmlWriter& w, const std::vector<KeyPage>& keys) {
    std::map<int, size_t> perFamily;
    // operator[] counts each key; the later lookups of perFamily[f] insert 0 for families without
    // keys, so such a family shows 0.
    for (const KeyPage& k : keys) perFamily[k.entry.family]++;
    w.Open("section", {{"class", "part"}, {"id", "sec-families"}});
    w.Element("h2", "Families");
    w.Open("table");
    w.Raw("<thead><tr><th>family</th><th>keys it takes</th><th class=\"num\">keys</th>"
          "<th>asked by</th></tr></thead>");
    w.Open("tbody");
    for (int f = 0; f < kFamilyCount; f++) {
        w.Open("tr", {{"id", std::string("fam-") + FamilyName(f)}});
        w.Element("td", kFamilyTexts[f].title);
        w.Element("td", Hex(kFamilyRanges[f].first) + " to " + Hex(kFamilyRanges[f].last),
                  {{"class", "mono nowrap"}});
        w.Element("td", Grouped(perFamily[f]), {{"class", "num"}});
        w.Element("td", kFamilyTexts[f].askedBy);
        w.Close("tr");
    }
    // The internal row is written only when some key is internal, so count is checked before
    // operator[] would create the entry.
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

// The filter box is written with the hidden attribute, and each row carries the key's hex in
// data-key, as the contents list does.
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
        // Unnamed keys leave the name, description and unit cells empty; only the key cell links
        // to the section.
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

} // namespace zel::cli
