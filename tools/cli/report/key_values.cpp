/*
** key_values.cpp - the values a key gives, shown apart from its table: a
** byte value's commands and hex dump, an option list's records, a
** parameter set's parts, a composite's parts each on their own, and the
** parameter set's selector rows (key_page.h).
*/
#include <algorithm>

#include "drv/drv.h"
#include "tools/cli/shared/json.h"
#include "tools/cli/report/key_page.h"
#include "tools/cli/shared/step_trace.h"
#include "tools/cli/shared/tree_read.h"

namespace zel::cli {

using namespace zel;

namespace {

/* What one part of a composite gives under a query, as the composite
** handler took it in the library's own run of the key (LeafRecorder): its
** result, the leaf its walk answered with, its bytes.  A part the handler
** never reached (an earlier part failed) gives the key's answer, no leaf. */
PartRecord AskPart(const Database& db, uint16_t key, size_t l, Query& query) {
    // The recorder collects one PartRecord for each part the composite handler reached during this
    // real run of the key, in the handler's order, so index l picks this part's result, leaf and
    // bytes.
    LeafRecorder trace;
    const Answer a = AskTraced(db, FAMILY_DRV, key, query, trace);
    // When the handler stopped before part l (an earlier part failed), the recorder holds fewer
    // records; the part then reports the key's own result code in an otherwise default record,
    // which carries no bytes.
    if (l < trace.parts.size()) return trace.parts[l];
    PartRecord v;
    v.rc = a.rc;
    return v;
}

/* A byte value: the printer commands it holds, then its hex dump. */
void WriteBytes(HtmlWriter& w, const std::vector<uint8_t>& bytes) {
    // The commands table appears only when the decode finds more than one command, or a single
    // command that is not "data"; a lone data command would only repeat the hex dump. The hex dump
    // is always written, even for an empty value.
    const Json commands = CommandsJson(bytes);
    if (commands.size() > 1 ||
        (commands.size() == 1 && commands[0].value("command", "") != "data")) {
        w.Open("table", {{"class", "commands"}});
        w.Raw("<thead><tr><th class=\"num\">offset</th><th>command</th><th>data</th></tr></thead>");
        w.Open("tbody");
        for (const Json& c : commands) {
            w.Open("tr");
            // Fields missing from a decoded command print as offset 0 or an empty cell instead of
            // failing.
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

// One row per record, in the array's order, numbered from 0; each of the five fields is printed as
// its JSON text.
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

// Each named part gives a heading with its inclusive byte range and its record; for example offset
// 4 and size 4 read "bytes 4-7".
void WriteParameterSet(HtmlWriter& w, const Json& parts, const Answer& a) {
    for (const auto& [part, info] : parts.items()) {
        const size_t offset = info.value("offset", size_t{0}), size = info.value("size", size_t{0});
        std::string head = "part " + part + ", bytes " + std::to_string(offset) + "-" +
                           std::to_string(offset + size - 1) + ": ";
        // A missing or null "record" both read as having no record of its table.
        head += info.contains("record") && !info["record"].is_null()
                    ? "record " + info["record"].dump() + " of its table"
                    : std::string("no record of its table");
        w.Element("p", head);
        // The dump is written only when the part's range lies inside the answer; offset 8 and size
        // 4 on a 10-byte answer give 12 > 10, so only the heading appears.
        if (offset + size <= a.bytes.size()) {
            w.Open("pre", {{"class", "hex"}});
            w.Raw(HexDumpHtml(
                std::vector<uint8_t>(a.bytes.begin() + static_cast<long>(offset),
                                     a.bytes.begin() + static_cast<long>(offset + size))));
            w.Close("pre");
        }
    }
}

/* Every setting of a part's parameters, grouped by the value given. */
struct PartGiven {
    // The distinct result that this group stands for; groups differ in at least one of result
    // code, bytes or leaf.
    PartRecord value;
    // At most three settings are kept as examples; count holds the full number.
    std::vector<std::string> settings; /* the first few */
    uint64_t count = 0;
};

// Walks every combination of the axes' positions and asks the part under each one. Results are
// grouped by equal result code, bytes and leaf, in the order each is first seen. The linear search
// makes the cost combinations times distinct groups.
std::vector<PartGiven> AskPartSettings(const Database& db, uint16_t key, size_t l,
                                       const std::vector<Axis>& axes) {
    std::vector<PartGiven> given;
    ForEachCombination(axes, [&](const std::vector<size_t>& pos) {
        Query q;
        // Every parameter slot starts at 0, so parameters that no axis sets are asked as 0.
        q.ints.resize(kSingleIntParams, 0);
        std::string setting;
        for (size_t a = 0; a < axes.size(); a++) {
            axes[a].Apply(q, pos[a]);
            // The setting reads like "a=1 b=2", with each axis name and value text joined by
            // spaces.
            setting +=
                (setting.empty() ? "" : " ") + axes[a].name + "=" + axes[a].ValueText(pos[a]);
        }
        PartRecord v = AskPart(db, key, l, q);
        auto it = std::find_if(given.begin(), given.end(), [&](const PartGiven& g) {
            // The leaf is compared too, so two leaves that give the same bytes stay separate rows.
            return g.value.rc == v.rc && g.value.bytes == v.bytes && g.value.leaf == v.leaf;
        });
        if (it == given.end()) {
            // A new group starts with count 0, and it is pointed at it so the two lines below fill
            // it like an existing one.
            given.push_back({std::move(v), {}, 0});
            it = given.end() - 1;
        }
        // Only three examples are kept, while count still rises; with 10 settings WritePartRow
        // shows three and "and 7 more".
        if (it->settings.size() < 3) it->settings.push_back(setting);
        it->count++;
    });
    return given;
}

// Writes one row: the example settings (preceded by "any" when the part tests no parameter), the
// leaf's node name (empty when leaf is negative), and the bytes on DBR_OK or otherwise the
// result's name.
void WritePartRow(HtmlWriter& w, const Names& names, bool anySetting, const PartGiven& g) {
    w.Open("tr");
    w.Open("td", {{"class", "mono"}});
    if (anySetting) w.Text("any");
    for (size_t i = 0; i < g.settings.size(); i++) {
        if (i) w.Raw("<br>");
        w.Text(g.settings[i]);
    }
    // count exceeds the kept examples only after the three-example cap; the remainder is written
    // in grouped digits.
    if (g.count > g.settings.size()) {
        w.Raw("<br>");
        w.Element("span", "and " + Grouped(g.count - g.settings.size()) + " more",
                  {{"class", "note"}});
    }
    w.Close("td");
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

/* One part: what it tests, then every value it gives, within the budgets. */
void WritePart(HtmlWriter& w, const KeyPage& k, const Database& db, size_t l, const TreeRoot& tree,
               PageState& page) {
    const uint32_t root = tree.node;
    const Names& names = db.GetNames();
    // Axes come from the values tested in this part's tree alone, so each part is expanded only
    // over its own parameters.
    const std::vector<Axis> axes = TestedAxes(CollectTestedValues(db.img, {tree}, true), names);
    std::string tests;
    for (const Axis& a : axes) tests += (tests.empty() ? "" : ", ") + a.name;
    w.Open("div", {{"class", "value-block"}, {"id", k.anchor + "--part-" + std::to_string(l)}});
    w.Open("p");
    w.Element("strong", "part " + std::to_string(l));
    w.Text(": " + names.Node(root) +
           (tests.empty() ? "; it tests no parameter" : "; it tests " + tests));
    w.Close("p");
    // page.asked is shared by every part of every key on the page. The budget is the per-key cap
    // or what is left of the page cap, whichever is smaller. Because settings never exceeds the
    // budget, this function keeps page.asked at or below kPageAsked.
    const uint64_t budget = std::min<uint64_t>(kKeyAsked, kPageAsked - page.asked);
    uint64_t settings = 1;
    // The product is clamped at budget + 1 so that it cannot overflow; reaching one past the
    // budget is enough to refuse. For example, sizes 100, 100, 100 with a budget of 50000 go 100,
    // 10000, 50001 and are refused. With no axes, settings stays 1.
    for (const Axis& a : axes) settings = std::min<uint64_t>(settings * a.Size(), budget + 1);
    if (settings > budget) {
        w.Element("p",
                  "More settings than the page asks for one part (" + Grouped(budget) +
                      "): the tree below shows them.",
                  {{"class", "note"}});
        w.Close("div");
        return;
    }
    // The settings are charged to the page before they are asked, so later parts see a smaller
    // budget.
    page.asked += settings;
    const std::vector<PartGiven> given = AskPartSettings(db, k.entry.key, l, axes);
    // The same measure, given.size() * 4, goes to CloseFold below so the two calls match.
    OpenFold(w, given.size() * 4, "values of part " + std::to_string(l));
    w.Open("table", {{"class", "parts"}});
    w.Raw("<thead><tr><th>settings</th><th>leaf</th><th>bytes</th></tr></thead>");
    w.Open("tbody");
    for (const PartGiven& g : given) WritePartRow(w, names, axes.empty(), g);
    w.Close("tbody");
    w.Close("table");
    CloseFold(w, given.size() * 4);
    w.Close("div");
}

} // namespace

/* A composite's parts, each on its own: the parameters its tree tests,
** and every value it gives, with the leaf that gives it and the settings
** under which it does. */
void WriteParts(HtmlWriter& w, const KeyPage& k, const Database& db, PageState& page) {
    // Only composite keys have parts; every other route writes nothing here.
    if (k.route != ROUTE_COMPOSITE) return;
    const std::vector<TreeRoot> roots = TreesOfKey(db.img, k.entry.family, k.entry.key);
    w.Element("h3", "Parts", {{"id", k.anchor + "--parts"}});
    w.Element("p",
              "The sequence is its parts' bytes back to back; each part is the tree below "
              "evaluated for key " +
                  Hex(DRV_KEY_COMMAND_PART) + ".",
              {{"class", "note"}});
    // l is both the number in the part's anchor and the index AskPart reads from the recorder, so
    // the order of the roots must be the handler's.
    for (size_t l = 0; l < roots.size(); l++) WritePart(w, k, db, l, roots[l], page);
}

// Each entry of k.values pairs an answer with the anchor where it is first given; values are
// numbered from 1 in that order.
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
        // The decoded view is used only when ValueJson returns the JSON kind the shape expects;
        // any other case falls back to commands and hex.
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
    // Only a parameter-set key whose image holds a selector table gets this section. The rows are
    // listed in the image's order, each with the anchor row-N counted from 0.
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
    for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS; f++)
        w.Element("th", names.ParamText(false, kParameterSetSelectorParams[f]), {{"class", "num"}});
    for (const char* part : {"A", "B", "C", "D"}) w.Element("th", part, {{"class", "num"}});
    w.Close("tr");
    w.Close("thead");
    w.Open("tbody");
    for (uint32_t r = 0; r < rows; r++) {
        const uint8_t* row = SelectorRow(img, r);
        w.Open("tr", {{"id", k.anchor + "--row-" + std::to_string(r)}});
        w.Element("td", std::to_string(r), {{"class", "num"}});
        for (uint32_t f = 0; f < PARAMETER_SET_SELECTOR_KEYS; f++)
            w.Element("td", std::to_string(SelectorKeyField(row, f)), {{"class", "num"}});
        // Field indexes continue after the key fields, so the four part columns A to D read the
        // fields that follow them.
        for (uint32_t f = PARAMETER_SET_SELECTOR_KEYS; f < PARAMETER_SET_SELECTOR_KEYS + 4; f++)
            w.Element("td", std::to_string(SelectorField(row, f)), {{"class", "num"}});
        w.Close("tr");
    }
    w.Close("tbody");
    w.Close("table");
    CloseFold(w, rows);
}

} // namespace zel::cli
