/*
** diff.cpp - `zeldb diff`: two descriptions compared by their answers.
**
** For each key both databases answer, both are asked through the library's
** own steps with a tracer (step_trace.h) that records the parameters read
** on the way; those are fixed one at a time, each to every value that
** either database's trees test for it and to one value that no tree tests,
** until both answers depend only on fixed parameters; then the two answers
** are compared.  The differing combinations are grouped by the leaves that
** answered in each database (for a composite, by the parts that changed,
** as its handler assembled them), named by the author's names and lines,
** and a byte value marks the bytes that changed.  Parameters no step reads
** are never varied, so a key costs the paths through its trees, not the
** product of their values.
**
** A key whose trees and tables are the same in both images (compared node
** by node: same_answers.h) answers alike under every query and is skipped
** without a query.  The walks search the images' indexes as the library
** does, so a key costs time linear in its cases; --key limits the diff to
** some keys.
*/
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "tools/cli/shared/command_table.h"
#include "tools/cli/commands/commands.h"
#include "tools/cli/shared/json.h"
#include "tools/cli/shared/same_answers.h"
#include "tools/cli/shared/step_trace.h"
#include "tools/cli/shared/tree_read.h"
#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

std::vector<bool> ChangedBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<bool> changed(b.size());
    for (size_t i = 0; i < b.size(); i++) changed[i] = i >= a.size() || a[i] != b[i];
    return changed;
}

namespace {

/* Records what one database's answer to one query read and reached, from
** the library's steps: the integer and string parameters read to choose
** its branches or its row (in the order first read; in an option list's
** per-item walks not the parameter the handler sets to each item), and,
** through LeafRecorder, the leaf its last walk answered with and each part
** of a composite as far as the handler got.  A block searched through its
** index reads what the scan would: a guarded list its parameter
** (GuardSearch), a switch its value. */
class DiffTracer : public LeafRecorder {
public:
    DiffTracer(int family, uint16_t key) {
        const OptionListRow* row =
            RouteOf(family, key) == ROUTE_OPTION_LIST ? OptionListRowOf(key) : nullptr;
        if (row != nullptr && HasVariedParam(*row)) varied_ = row->variedParam;
    }

    std::vector<uint32_t> ints, strings;

    void Guard(uint32_t, Node, int32_t, bool) override { ReadListParam(); }
    void GuardSearch(uint32_t, uint32_t, int32_t) override { ReadListParam(); }
    void Selected(int32_t, uint32_t) override {
        const Node* sw = OpenNode();
        if (sw == nullptr) return;
        const uint32_t kind = zel::NodeKindOf(*sw);
        if (kind == zel::NODE_SWITCH || kind == zel::NODE_MASK_SWITCH) ReadInt(zel::NodeTag(*sw));
    }
    void Case(uint32_t, Node c, bool) override {
        const Node* sw = OpenNode();
        if (sw != nullptr && zel::NodeKindOf(*sw) == zel::NODE_STRING_SWITCH &&
            zel::NodeKindOf(c) == zel::NODE_STRING_CASE)
            AddOnce(strings, zel::NodeTag(*sw));
    }
    void OptionStep(uint32_t) override { perItem_ = false; }
    void ItemKey(uint32_t, uint16_t, const DataBaseQuery*) override { perItem_ = true; }
    void SelectorParam(uint32_t param, bool, int32_t) override { AddOnce(ints, param); }

    static void AddOnce(std::vector<uint32_t>& v, uint32_t x) {
        if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
    }

private:
    void ReadListParam() {
        if (const Node* list = OpenNode()) ReadInt(zel::NodeTag(*list));
    }
    void ReadInt(uint32_t param) {
        if (!perItem_ || param != varied_) AddOnce(ints, param);
    }

    bool perItem_ = false;
    uint32_t varied_ = zel::OPTION_LIST_NO_PARAM;
};

/* One database's answer to one query, with what its steps recorded. */
struct Probe {
    Answer answer;
    DiffTracer trace;
};

Probe AskRecorded(const Database& db, int family, uint16_t key, Query& query) {
    Probe p{Answer(), DiffTracer(family, key)};
    p.answer = AskTraced(db, family, key, query, p.trace);
    return p;
}

/* The least value from 0 up that none of the listed ones equals: it stands
** for "any other". */
int32_t OtherInt(const std::vector<int32_t>& values) {
    const std::unordered_set<int32_t> listed(values.begin(), values.end());
    int32_t v = 0;
    while (listed.count(v) != 0) v++;
    return v;
}

std::string OtherString(const std::vector<std::string>& values) {
    std::string s;
    while (std::find(values.begin(), values.end(), s) != values.end()) s += '?';
    return s;
}

/* The bytes of b in hex, those that differ from a (or that a lacks) in
** brackets: "1B 28 [71] 08". */
std::string MarkBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const std::vector<bool> changed = ChangedBytes(a, b);
    std::string s;
    for (size_t i = 0; i < b.size(); i++) {
        const std::string h = HexBytes(&b[i], 1);
        s += (i ? " " : "") + (changed[i] ? "[" + h + "]" : h);
    }
    if (a.size() > b.size())
        s += " (" + std::to_string(a.size() - b.size()) + " byte" +
             (a.size() - b.size() == 1 ? "" : "s") + " fewer)";
    return s;
}

/* Differing combinations that the same pair of leaves (or, for the special
** routes, the same pair of answers) gave. */
struct Group {
    std::string leafA, leafB; /* "paper (a.zdl:48)", or "" */
    std::string answerA, answerB;
    /* the same for JSON: the answers, and the leaves (part -1: not a composite's) */
    Answer a, b;
    struct Leaves {
        int64_t part, leafA, leafB;
    };
    std::vector<Leaves> leaves;
    std::string marked; /* B's bytes, changes marked; "" unless both are bytes */
    std::vector<std::string> combinations;
    Json jCombinations = Json::array();
    uint64_t count = 0;
    bool answersVary = false; /* the answers are the first combination's only */
};

using Fixed = std::vector<std::pair<std::string, std::string>>; /* "i4" -> "2" */

bool IsFixed(const Fixed& fixed, const std::string& name) {
    for (const auto& f : fixed)
        if (f.first == name) return true;
    return false;
}

std::string LeafName(const Database& db, int64_t leaf) {
    return leaf >= 0 ? db.GetNames().Node(static_cast<uint32_t>(leaf)) : std::string("no leaf");
}

/* The combination in the author's names, integer parameters first, each
** kind by number; as JSON its parameters with the values q holds, the
** value each takes last (one that no tree tests) marked "other". */
void DescribeCombination(const Database& a, const Fixed& fixed, const Query& q,
                         const std::map<uint32_t, std::vector<int32_t>>& intValues,
                         const std::map<uint32_t, std::vector<std::string>>& stringValues,
                         std::string* text, Json* json) {
    Fixed sorted = fixed;
    std::sort(sorted.begin(), sorted.end(), [](const auto& l, const auto& r) {
        if (l.first[0] != r.first[0]) return l.first[0] < r.first[0];
        return std::stoul(l.first.substr(1)) < std::stoul(r.first.substr(1));
    });
    const Names& names = a.GetNames();
    Json params = Json::array();
    for (const auto& f : sorted) {
        const bool isString = f.first[0] == 's';
        const uint32_t index = static_cast<uint32_t>(std::stoul(f.first.substr(1)));
        *text += (text->empty() ? "" : " ") + names.ParamText(isString, index) + "=" + f.second;
        if (isString) {
            const auto it = stringValues.find(index);
            const std::string& v = q.strings[index];
            params.push_back(StringParamJson(index, &v, names,
                                             it != stringValues.end() && v == it->second.back()));
        } else {
            const auto it = intValues.find(index);
            const int32_t v = q.ints[index];
            params.push_back(
                IntParamJson(index, v, names, it != intValues.end() && v == it->second.back()));
        }
    }
    *json = Json{{"params", params}};
    if (text->empty()) *text = "(any parameters)";
}

/* A composite's parts that changed, each by the leaves that gave it, and
** the first changed part's own bytes in place of the whole sequence.  A
** part that one side's handler never reached (an earlier part failed) is
** left out. */
void NameChangedParts(const Database& a, const Database& b, const DiffTracer& ta,
                      const DiffTracer& tb, Group* g) {
    const std::vector<PartRecord>& pa = ta.parts;
    const std::vector<PartRecord>& pb = tb.parts;
    bool first = true;
    for (size_t l = 0; l < std::max(pa.size(), pb.size()); l++) {
        if ((l >= pa.size() && !ta.AllPartsEvaluated()) ||
            (l >= pb.size() && !tb.AllPartsEvaluated()))
            continue;
        const PartRecord none;
        const PartRecord& u = l < pa.size() ? pa[l] : none;
        const PartRecord& v = l < pb.size() ? pb[l] : none;
        if (u == v) continue;
        const std::string part = "part " + std::to_string(l) + " ";
        g->leafA += (g->leafA.empty() ? "" : ", ") + part + LeafName(a, u.leaf);
        g->leafB += (g->leafB.empty() ? "" : ", ") + part + LeafName(b, v.leaf);
        g->leaves.push_back({static_cast<int64_t>(l), u.leaf, v.leaf});
        if (!first) continue;
        first = false;
        g->answerA = u.rc == DBR_OK ? HexBytes(u.bytes.data(), u.bytes.size()) : ResultName(u.rc);
        g->answerB = v.rc == DBR_OK ? HexBytes(v.bytes.data(), v.bytes.size()) : ResultName(v.rc);
        for (auto [answer, p] : {std::make_pair(&g->a, &u), std::make_pair(&g->b, &v)}) {
            *answer = Answer();
            answer->rc = p->rc;
            answer->shape = SHAPE_BYTES;
            if (p->rc == DBR_OK) answer->bytes = p->bytes;
        }
        g->marked = u.rc == DBR_OK && v.rc == DBR_OK ? MarkBytes(u.bytes, v.bytes) : "";
    }
}

struct KeyDiff {
    const Database* a = nullptr;
    const Database* b = nullptr;
    int family = 0;
    uint16_t key = 0;
    std::map<uint32_t, std::vector<int32_t>> intValues;
    std::map<uint32_t, std::vector<std::string>> stringValues;
    uint64_t limit = 0, show = 0;
    uint64_t combinations = 0, differing = 0;
    bool overLimit = false;
    std::vector<Group> groups;
    std::map<std::vector<std::string>, size_t> groupAt; /* a group's identity -> position */

    /* Asks both databases; while either read a parameter not yet fixed, fixes
    ** it value by value and goes on; then compares the two answers. */
    void Explore(Query& q, Fixed& fixed) {
        if (overLimit) return;
        Probe x = AskRecorded(*a, family, key, q);
        Probe y = AskRecorded(*b, family, key, q);
        std::vector<uint32_t> ints = x.trace.ints, strings = x.trace.strings;
        for (uint32_t p : y.trace.ints) DiffTracer::AddOnce(ints, p);
        for (uint32_t s : y.trace.strings) DiffTracer::AddOnce(strings, s);
        if (FixInt(q, fixed, ints) || FixString(q, fixed, strings)) return;
        if (++combinations > limit) {
            overLimit = true;
            return;
        }
        if (x.answer.rc == y.answer.rc && x.answer.bytes == y.answer.bytes) return;
        differing++;
        Record(q, fixed, x, y);
    }

    /* The first integer parameter read and not fixed, each value in turn. */
    bool FixInt(Query& q, Fixed& fixed, const std::vector<uint32_t>& ints) {
        for (uint32_t p : ints) {
            const std::string name = "i" + std::to_string(p);
            if (IsFixed(fixed, name)) continue;
            std::vector<int32_t>& values = intValues[p];
            if (values.empty()) values.push_back(OtherInt(values)); /* read, never tested */
            const size_t count = q.ints.size();
            const int32_t old = p < count ? q.ints[p] : 0;
            for (int32_t v : values) {
                q.SetInt(p, v);
                fixed.push_back({name, std::to_string(v)});
                Explore(q, fixed);
                fixed.pop_back();
            }
            q.ints.resize(std::max(count, static_cast<size_t>(p) + 1));
            q.ints[p] = old;
            q.ints.resize(count);
            return true;
        }
        return false;
    }

    /* The first string parameter read and not fixed, each label in turn. */
    bool FixString(Query& q, Fixed& fixed, const std::vector<uint32_t>& strings) {
        for (uint32_t s : strings) {
            const std::string name = "s" + std::to_string(s);
            if (IsFixed(fixed, name)) continue;
            std::vector<std::string>& values = stringValues[s];
            if (values.empty()) values.push_back(OtherString(values));
            const Query saved = q;
            for (const std::string& v : values) {
                q.SetString(s, v);
                fixed.push_back({name, QuoteText(v)});
                Explore(q, fixed);
                fixed.pop_back();
                q = saved;
            }
            return true;
        }
        return false;
    }

    /* A differing combination joins the group of the same leaves (or, without
    ** leaves, of the same two answers). */
    void Record(Query& q, const Fixed& fixed, Probe& x, Probe& y) {
        x.answer.shape = ShapeOfAnswer(*a, family, key, q);
        y.answer.shape = ShapeOfAnswer(*b, family, key, q);
        Group g;
        g.answerA = SummariseValue(*a, x.answer);
        g.answerB = SummariseValue(*b, y.answer);
        g.a = x.answer;
        g.b = y.answer;
        if (x.answer.rc == DBR_OK && y.answer.rc == DBR_OK && x.answer.shape == SHAPE_BYTES &&
            y.answer.shape == SHAPE_BYTES)
            g.marked = MarkBytes(x.answer.bytes, y.answer.bytes);
        if (RouteOf(family, key) == ROUTE_ORDINARY && (x.trace.leaf >= 0 || y.trace.leaf >= 0)) {
            g.leafA = LeafName(*a, x.trace.leaf);
            g.leafB = LeafName(*b, y.trace.leaf);
            g.leaves.push_back({-1, x.trace.leaf, y.trace.leaf});
        } else if (RouteOf(family, key) == ROUTE_COMPOSITE) {
            NameChangedParts(*a, *b, x.trace, y.trace, &g);
        }
        Group& group = GroupOf(g);
        group.count++;
        if (group.answerA != g.answerA || group.answerB != g.answerB) group.answersVary = true;
        if (group.combinations.size() >= show) return;
        std::string text;
        Json json;
        DescribeCombination(*a, fixed, q, intValues, stringValues, &text, &json);
        group.combinations.push_back(text);
        group.jCombinations.push_back(json);
    }

    /* Groups are told apart by their leaves, or (without leaves) by their
    ** two answers. */
    Group& GroupOf(const Group& g) {
        std::vector<std::string> identity{g.leafA, g.leafB};
        if (g.leafA.empty() && g.leafB.empty()) identity = {"", "", g.answerA, g.answerB};
        const auto [it, added] = groupAt.emplace(std::move(identity), groups.size());
        if (added) groups.push_back(g);
        return groups[it->second];
    }
};

/* The values each parameter takes: every value either database's trees
** (and selector rows) test for it, and one that none tests. */
void SeedValues(KeyDiff& d) {
    std::map<uint32_t, std::set<int32_t>> intsSeen;
    std::map<uint32_t, std::set<std::string>> stringsSeen;
    for (const Database* db : {d.a, d.b}) {
        const TestedValues tv = TestedValuesOfKey(db->img, d.family, d.key);
        for (const auto& [p, values] : tv.ints)
            for (int32_t v : values)
                if (intsSeen[p].insert(v).second) d.intValues[p].push_back(v);
        for (const auto& [s, labels] : tv.strings)
            for (const std::string& l : labels)
                if (stringsSeen[s].insert(l).second) d.stringValues[s].push_back(l);
    }
    for (auto& [p, values] : d.intValues) values.push_back(OtherInt(values));
    for (auto& [s, labels] : d.stringValues) labels.push_back(OtherString(labels));
}

/* Both databases' answers to one key compared over the combinations. */
KeyDiff CompareKey(const Database& a, const Database& b, uint16_t key, const Query& base,
                   const DiffOptions& opt) {
    KeyDiff d;
    d.a = &a;
    d.b = &b;
    d.family = FamilyOfKey(key);
    d.key = key;
    d.limit = opt.maxCombinations;
    d.show = opt.show;
    SeedValues(d);
    /* Every integer parameter a walk can read is present; a string one is
    ** present with a label that no tree tests. */
    Query q = base;
    if (q.ints.size() < 64) q.ints.resize(64, 0);
    for (const auto& entry : d.stringValues)
        if (q.strings.size() <= entry.first) q.SetString(entry.first, OtherString(entry.second));
    Fixed fixed;
    d.Explore(q, fixed);
    return d;
}

/* What a diff found: its text, and the same as JSON. */
struct DiffReport {
    bool differ = false, incomplete = false;
    std::string text;
    Json keys = Json::array(), added = Json::array(), removed = Json::array(),
         skipped = Json::array();
    DiffPageData page; /* the same for the review page */
};

/* A changed key as the review page shows it: byte values whole, for their
** changed bytes to be marked. */
DiffPageKey PageKey(const KeyDiff& d) {
    DiffPageKey k;
    k.key = d.key;
    k.combinations = d.combinations;
    k.differing = d.differing;
    for (const Group& g : d.groups) {
        DiffPageGroup pg;
        pg.leafA = g.leafA;
        pg.leafB = g.leafB;
        pg.answerA = g.answerA;
        pg.answerB = g.answerB;
        pg.bytes = g.a.rc == DBR_OK && g.b.rc == DBR_OK && g.a.shape == SHAPE_BYTES &&
                   g.b.shape == SHAPE_BYTES;
        if (pg.bytes) {
            pg.bytesA = g.a.bytes;
            pg.bytesB = g.b.bytes;
        }
        pg.combinations = g.combinations;
        pg.count = g.count;
        pg.answersVary = g.answersVary;
        k.groups.push_back(std::move(pg));
    }
    return k;
}

std::string KeyText(const KeyDiff& d) {
    std::string out = "key " + d.a->GetNames().KeyText(d.key) + ": " + std::to_string(d.differing) +
                      " of " + std::to_string(d.combinations) + " combination" +
                      (d.combinations == 1 ? "" : "s") + " differ\n";
    for (const Group& g : d.groups) {
        std::string head = "  ";
        if (!g.leafA.empty() || !g.leafB.empty()) head += g.leafA + " -> " + g.leafB + ": ";
        head += g.answerA + "  ->  " + g.answerB;
        if (g.answersVary) head += "  (the first combination's)";
        out += head + "\n";
        if (!g.marked.empty()) out += "    changed bytes: " + g.marked + "\n";
        for (const std::string& c : g.combinations) out += "    " + c + "\n";
        if (g.count > g.combinations.size())
            out += "    ... and " + std::to_string(g.count - g.combinations.size()) + " more\n";
    }
    return out;
}

/* One side of a group: the leaves that answered (for a composite the
** parts that changed, each with its leaf; null: no leaf) and the answer. */
Json SideJson(const Database& db, const Group& g, bool sideA) {
    const Names& names = db.GetNames();
    auto node = [&](int64_t leaf) {
        return leaf >= 0 ? NodeJson(static_cast<uint32_t>(leaf), names) : Json(nullptr);
    };
    Json j = Json::object();
    if (!g.leaves.empty() && g.leaves[0].part < 0) {
        j["leaf"] = node(sideA ? g.leaves[0].leafA : g.leaves[0].leafB);
    } else if (!g.leaves.empty()) {
        Json parts = Json::array();
        for (const Group::Leaves& l : g.leaves)
            parts.push_back({{"part", l.part}, {"leaf", node(sideA ? l.leafA : l.leafB)}});
        j["parts"] = parts;
    }
    j.update(AnswerJson(db, sideA ? g.a : g.b));
    return j;
}

/* A key that differs: its fields, and each group with both sides, the bytes
** that changed, how many combinations it holds and those shown. */
Json KeyDiffJson(const KeyDiff& d) {
    Json jk = KeyJson(d.key, d.a->GetNames());
    jk["combinations"] = d.combinations;
    jk["differing"] = d.differing;
    Json jg = Json::array();
    for (const Group& g : d.groups) {
        Json j;
        j["a"] = SideJson(*d.a, g, true);
        j["b"] = SideJson(*d.b, g, false);
        j["answersVary"] = g.answersVary;
        j["changedBytes"] = g.marked.empty() ? Json(nullptr) : Json(g.marked);
        j["count"] = g.count;
        j["shown"] = g.jCombinations;
        jg.push_back(j);
    }
    jk["groups"] = jg;
    return jk;
}

std::string DiffJsonText(const std::string& pathA, const std::string& pathB, const DiffReport& r) {
    Json j;
    j["a"] = {{"file", pathA}};
    j["b"] = {{"file", pathB}};
    j["differ"] = r.differ;
    j["keys"] = r.keys;
    j["removed"] = r.removed;
    j["added"] = r.added;
    j["notCompared"] = r.skipped;
    return JsonText(j);
}

/* One key into the report: added, removed, the same in both (nothing),
** not compared, or its groups. */
void ReportKey(const Database& a, const Database& b, uint16_t key, bool inA, bool inB,
               const Query& base, const DiffOptions& opt, SameAnswers& same, DiffReport* r) {
    if (!inA || !inB) {
        r->text +=
            (inA ? "removed key " : "added key ") + (inA ? a : b).GetNames().KeyText(key) + "\n";
        (inA ? r->removed : r->added).push_back(KeyJson(key, (inA ? a : b).GetNames()));
        (inA ? r->page.removed : r->page.added).push_back(key);
        r->differ = true;
        return;
    }
    if (same.Key(FamilyOfKey(key), key)) return;
    const KeyDiff d = CompareKey(a, b, key, base, opt);
    if (d.overLimit) {
        r->text += "key " + a.GetNames().KeyText(key) + ": more than " +
                   std::to_string(opt.maxCombinations) +
                   " combinations; not compared (raise --max-combinations)\n";
        r->skipped.push_back(KeyJson(key, a.GetNames()));
        r->page.skipped.push_back(key);
        r->incomplete = true;
        return;
    }
    if (d.differing == 0) return;
    r->differ = true;
    r->text += KeyText(d);
    r->keys.push_back(KeyDiffJson(d));
    r->page.changed.push_back(PageKey(d));
}

/* The keys --key names (by number, or by a name either description gives),
** each answered by at least one of them. */
std::set<uint16_t> ChosenKeys(const DiffOptions& opt, const Database& a, const Database& b,
                              const std::set<uint16_t>& inA, const std::set<uint16_t>& inB) {
    std::set<uint16_t> chosen;
    for (const std::string& text : opt.keys) {
        uint16_t key = 0;
        try {
            key = KeyArg(text, a);
        } catch (const ToolError&) {
            if (b.GetNames().KeyNamed(text) == nullptr) throw;
            key = KeyArg(text, b);
        }
        if (inA.count(key) == 0 && inB.count(key) == 0)
            throw ToolError("--key " + EchoText(text) + ": neither " + EchoText(a.name) + " nor " +
                            EchoText(b.name) + " answers key " + Hex(key));
        chosen.insert(key);
    }
    return chosen;
}

} // namespace

int RunDiff(const std::string& pathA, const std::string& pathB, const QueryArgs& args,
            const DiffOptions& opt) {
    if (pathA == "-" && pathB == "-")
        throw ToolError("diff: A and B are both '-', and standard input can be read only once");
    const Database a = CompileDatabase(pathA, false, opt.compiling);
    const Database b = CompileDatabase(pathB, false, opt.compiling);
    const Query base = Query::FromArgs(args, &a.GetNames());
    const std::vector<uint16_t> keysA = AnswerableKeys(a.img), keysB = AnswerableKeys(b.img);
    const std::set<uint16_t> inA(keysA.begin(), keysA.end()), inB(keysB.begin(), keysB.end());
    std::set<uint16_t> all(inA);
    all.insert(inB.begin(), inB.end());
    if (!opt.keys.empty()) all = ChosenKeys(opt, a, b, inA, inB);

    DiffReport report;
    SameAnswers same(a.img, b.img);
    for (uint16_t key : all)
        ReportKey(a, b, key, inA.count(key) != 0, inB.count(key) != 0, base, opt, same, &report);
    if (opt.format == "html") {
        report.page.pathA = pathA;
        report.page.pathB = pathB;
        report.page.a = &a;
        report.page.b = &b;
        report.page.maxCombinations = opt.maxCombinations;
        WriteResult(opt.output, opt.htmlPage(report.page));
    } else {
        WriteResult(opt.output,
                    opt.format == "json" ? DiffJsonText(pathA, pathB, report) : report.text);
    }
    if (report.incomplete) {
        std::fprintf(stderr, "zeldb: diff: some keys were not compared\n");
        return EXIT_USAGE;
    }
    return report.differ ? EXIT_RESULT : EXIT_ANSWER;
}

} // namespace zel::cli
