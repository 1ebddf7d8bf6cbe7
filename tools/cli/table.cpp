/*
** table.cpp - `zeldb table` (a key's answer for every combination of the
** parameter values its trees test) and `zeldb diff` (two descriptions
** compared by their answers).
**
** The values come from the trees themselves: guard values, case values and
** range bounds per integer parameter, labels per string parameter (and, for
** the parameter-set key, the selector table's columns).  Every answer is a
** real call of the library on the database, so what is shown is what a
** caller would receive.  The number of combinations is bounded by a limit
** that the user can raise; beyond it nothing is run.
*/
#include <algorithm>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/evaluate_walk.h"
#include "tools/cli/commands.h"

namespace zeldb_cli {

namespace {

/* One varied parameter and the values it takes. */
struct Axis {
    bool isString = false;
    uint32_t index = 0;
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
    size_t Size() const { return isString ? strings.size() : ints.size(); }
    std::string Name() const { return (isString ? "s" : "i") + std::to_string(index); }
    std::string ValueText(size_t k) const {
        return isString ? "\"" + strings[k] + "\"" : std::to_string(ints[k]);
    }
    void Apply(Query& q, size_t k) const {
        if (isString) q.SetString(index, strings[k]);
        else q.SetInt(index, ints[k]);
    }
};

/* "4,9,s1" -> axes without values. */
std::vector<Axis> ParseVary(const std::string& text) {
    std::vector<Axis> axes;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                          : comma - start);
        Axis a;
        if (!item.empty() && (item[0] == 's' || item[0] == 'S')) {
            a.isString = true;
            item.erase(0, 1);
        } else if (!item.empty() && (item[0] == 'i' || item[0] == 'I')) {
            item.erase(0, 1);
        }
        a.index = static_cast<uint32_t>(ParseNumber(item, 0, 0xFFFF, "--vary parameter"));
        for (const Axis& b : axes)
            if (b.isString == a.isString && b.index == a.index)
                throw ToolError("--vary names " + a.Name() + " twice");
        axes.push_back(a);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return axes;
}

/* The number of combinations, or max + 1 when it exceeds max. */
uint64_t Combinations(const std::vector<Axis>& axes, uint64_t max) {
    uint64_t n = 1;
    for (const Axis& a : axes) {
        n *= a.Size();
        if (n > max) return max + 1;
    }
    return n;
}

/* Calls f(position) for every combination, the last axis varying fastest. */
template <class F>
void ForEachCombination(const std::vector<Axis>& axes, F f) {
    std::vector<size_t> pos(axes.size(), 0);
    for (const Axis& a : axes)
        if (a.Size() == 0) return;
    for (;;) {
        f(pos);
        size_t k = axes.size();
        while (k > 0) {
            if (++pos[k - 1] < axes[k - 1].Size()) break;
            pos[k - 1] = 0;
            k--;
        }
        if (k == 0) return;
    }
}

std::string Pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

} // namespace

int RunTable(const Database& db, uint16_t key, const std::string& vary, Query& query, bool json,
             uint64_t maxRows) {
    const int family = FamilyOfKey(key);
    if (family == FAMILY_INTERNAL && RootOf(db.img, key) < 0)
        throw ToolError("key " + Hex(key) + " is not in the directory of " + db.name);
    const TestedValues tv = TestedValuesOfKey(db.img, family, key);
    std::vector<Axis> axes = ParseVary(vary);
    for (Axis& a : axes) {
        if (a.isString) {
            auto it = tv.strings.find(a.index);
            if (it != tv.strings.end()) a.strings = it->second;
        } else {
            auto it = tv.ints.find(a.index);
            if (it != tv.ints.end()) a.ints = it->second;
        }
        if (a.Size() == 0)
            throw ToolError("the trees of key " + Hex(key) + " test no value of " + a.Name());
    }
    const uint64_t rows = Combinations(axes, maxRows);
    if (rows > maxRows)
        throw ToolError("more than " + std::to_string(maxRows) +
                        " combinations; vary fewer parameters or raise --max-rows");

    std::vector<std::vector<std::string>> cells;
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    ForEachCombination(axes, [&](const std::vector<size_t>& pos) {
        Query q = query;
        std::vector<std::string> row;
        nlohmann::ordered_json jr;
        for (size_t k = 0; k < axes.size(); k++) {
            axes[k].Apply(q, pos[k]);
            row.push_back(axes[k].ValueText(pos[k]));
            if (axes[k].isString) jr[axes[k].Name()] = axes[k].strings[pos[k]];
            else jr[axes[k].Name()] = axes[k].ints[pos[k]];
        }
        const Answer a = Ask(db, family, key, q);
        row.push_back(SummariseValue(db, a));
        jr["result"] = ResultName(a.rc);
        if (a.rc == DBR_OK) jr["answer"] = SummariseValue(db, a);
        cells.push_back(row);
        j.push_back(jr);
    });
    if (json) {
        std::printf("%s\n", j.dump(2).c_str());
        return EXIT_ANSWER;
    }
    std::vector<std::string> header;
    for (const Axis& a : axes) header.push_back(a.Name());
    header.push_back("answer");
    std::vector<size_t> width(header.size(), 0);
    for (size_t c = 0; c < header.size(); c++) width[c] = header[c].size();
    for (const auto& row : cells)
        for (size_t c = 0; c + 1 < row.size(); c++) width[c] = std::max(width[c], row[c].size());
    auto print = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t c = 0; c < row.size(); c++)
            line += c + 1 < row.size() ? Pad(row[c], width[c]) + "  " : row[c];
        std::printf("%s\n", line.c_str());
    };
    print(header);
    for (const auto& row : cells) print(row);
    return EXIT_ANSWER;
}

/* ------------------------------------------------------------------- diff */

namespace {

/* Records, in the order first read, the integer and string parameters that
** a walk reads to choose its branches. */
struct ReadTracer {
    std::vector<Node> open;
    std::vector<uint32_t>* ints = nullptr;
    std::vector<uint32_t>* strings = nullptr;

    void Enter(uint32_t, Node n) { open.push_back(n); }
    void Leave(int32_t) { open.pop_back(); }
    void Guard(uint32_t, Node, int32_t, bool) { AddOnce(*ints, zel::NodeTag(open.back())); }
    void Selected(int32_t, uint32_t) {
        const uint32_t kind = zel::NodeKindOf(open.back());
        if (kind == zel::NODE_SWITCH || kind == zel::NODE_MASK_SWITCH)
            AddOnce(*ints, zel::NodeTag(open.back()));
    }
    void Case(uint32_t, Node c, bool) {
        if (zel::NodeKindOf(open.back()) == zel::NODE_STRING_SWITCH &&
            zel::NodeKindOf(c) == zel::NODE_STRING_CASE)
            AddOnce(*strings, zel::NodeTag(open.back()));
    }
    static void AddOnce(std::vector<uint32_t>& v, uint32_t x) {
        if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
    }
};

/* The parameters that a key's answer reads under a query: every tree of
** the key walked with the library's evaluator.  The trees that the option
** lists walk per item (with the varied parameter set by the handler) count
** with every parameter they test, and the parameter set with its five. */
void ParamsRead(const Database& db, int family, uint16_t key, Query& query,
                std::vector<uint32_t>* ints, std::vector<uint32_t>* strings) {
    if (RouteOf(family, key) == ROUTE_PARAMETER_SET) {
        for (uint32_t p : {4u, 9u, 5u, 8u, 6u}) ReadTracer::AddOnce(*ints, p);
        return;
    }
    const OptionListRow* row = RouteOf(family, key) == ROUTE_OPTION_LIST ? FindOptionListRow(key)
                                                                         : nullptr;
    const DataBaseQuery q = query.Record();
    for (const TreeRoot& r : TreesOfKey(db.img, family, key)) {
        const bool perItem = row != nullptr &&
                             std::find(row->perItemKeys.begin(), row->perItemKeys.end(),
                                       r.evaluatedFor) != row->perItemKeys.end();
        if (perItem) {
            const TestedValues tv = CollectTestedValues(db.img, {r});
            for (const auto& entry : tv.ints)
                if (static_cast<int>(entry.first) != row->variedParam)
                    ReadTracer::AddOnce(*ints, entry.first);
            for (const auto& entry : tv.strings) ReadTracer::AddOnce(*strings, entry.first);
            continue;
        }
        Node node;
        if (!zel::NodeAt(db.img, r.node, &node)) continue;
        ReadTracer t;
        t.ints = ints;
        t.strings = strings;
        zel::LeafNode leaf;
        t.Enter(r.node, node);
        zel::Walk(db.img, r.evaluatedFor, &q, node, &leaf, t);
    }
}

/* A value that none of the listed ones equals: it stands for "any other". */
int32_t OtherInt(const std::vector<int32_t>& values) {
    int32_t v = 0;
    while (std::find(values.begin(), values.end(), v) != values.end()) v++;
    return v;
}

std::string OtherString(const std::vector<std::string>& values) {
    std::string s;
    while (std::find(values.begin(), values.end(), s) != values.end()) s += '?';
    return s;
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
    std::vector<std::string> lines;

    /* Fixes one more parameter that either database reads, value by value,
    ** until both answers depend only on fixed parameters; then compares. */
    void Explore(Query& q, std::vector<std::pair<std::string, std::string>>& fixed) {
        if (overLimit) return;
        std::vector<uint32_t> ints, strings;
        ParamsRead(*a, family, key, q, &ints, &strings);
        ParamsRead(*b, family, key, q, &ints, &strings);
        auto isFixed = [&](const std::string& name) {
            for (const auto& f : fixed)
                if (f.first == name) return true;
            return false;
        };
        for (uint32_t p : ints) {
            const std::string name = "i" + std::to_string(p);
            if (isFixed(name)) continue;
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
            return;
        }
        for (uint32_t s : strings) {
            const std::string name = "s" + std::to_string(s);
            if (isFixed(name)) continue;
            std::vector<std::string>& values = stringValues[s];
            if (values.empty()) values.push_back(OtherString(values));
            const Query saved = q;
            for (const std::string& v : values) {
                q.SetString(s, v);
                fixed.push_back({name, "\"" + v + "\""});
                Explore(q, fixed);
                fixed.pop_back();
                q = saved;
            }
            return;
        }
        if (++combinations > limit) {
            overLimit = true;
            return;
        }
        Answer x = Ask(*a, family, key, q, -1, false);
        Answer y = Ask(*b, family, key, q, -1, false);
        if (x.rc == y.rc && x.bytes == y.bytes) return;
        differing++;
        if (lines.size() >= show) return;
        x.shape = ShapeOfAnswer(*a, family, key, q);
        y.shape = ShapeOfAnswer(*b, family, key, q);
        std::vector<std::pair<std::string, std::string>> sorted = fixed;
        std::sort(sorted.begin(), sorted.end(), [](const auto& l, const auto& r) {
            /* i before s, then by number */
            if (l.first[0] != r.first[0]) return l.first[0] < r.first[0];
            return std::stoul(l.first.substr(1)) < std::stoul(r.first.substr(1));
        });
        std::string desc;
        for (const auto& f : sorted) desc += (desc.empty() ? "" : " ") + f.first + "=" + f.second;
        lines.push_back("  " + (desc.empty() ? std::string("(any parameters)") : desc) + ": " +
                        SummariseValue(*a, x) + "  ->  " + SummariseValue(*b, y));
    }
};

} // namespace

int RunDiff(const std::string& pathA, const std::string& pathB, const Query& base,
            uint64_t maxCombinations, uint64_t show) {
    const Database a = CompileDatabase(pathA);
    const Database b = CompileDatabase(pathB);
    const std::vector<uint16_t> keysA = AnswerableKeys(a.img), keysB = AnswerableKeys(b.img);
    std::set<uint16_t> all(keysA.begin(), keysA.end());
    all.insert(keysB.begin(), keysB.end());

    bool differ = false, incomplete = false;
    std::string out;
    for (uint16_t key : all) {
        const bool inA = std::find(keysA.begin(), keysA.end(), key) != keysA.end();
        const bool inB = std::find(keysB.begin(), keysB.end(), key) != keysB.end();
        if (!inA || !inB) {
            out += (inA ? "removed key " : "added key ") + Hex(key) + "\n";
            differ = true;
            continue;
        }
        KeyDiff d;
        d.a = &a;
        d.b = &b;
        d.family = FamilyOfKey(key);
        d.key = key;
        d.limit = maxCombinations;
        d.show = show;
        for (const Database* db : {&a, &b}) {
            const TestedValues tv = TestedValuesOfKey(db->img, d.family, key);
            for (const auto& [p, values] : tv.ints)
                for (int32_t v : values)
                    if (std::find(d.intValues[p].begin(), d.intValues[p].end(), v) ==
                        d.intValues[p].end())
                        d.intValues[p].push_back(v);
            for (const auto& [s, labels] : tv.strings)
                for (const std::string& l : labels)
                    if (std::find(d.stringValues[s].begin(), d.stringValues[s].end(), l) ==
                        d.stringValues[s].end())
                        d.stringValues[s].push_back(l);
        }
        /* Every parameter a walk can read has a tested value or is a computed
        ** value's input; each also takes one value that no tree tests. */
        for (auto& [p, values] : d.intValues) values.push_back(OtherInt(values));
        for (auto& [s, labels] : d.stringValues) labels.push_back(OtherString(labels));

        Query q = base;
        if (q.ints.size() < 64) q.ints.resize(64, 0);
        for (const auto& entry : d.stringValues)
            if (q.strings.size() <= entry.first) q.SetString(entry.first, OtherString(entry.second));
        std::vector<std::pair<std::string, std::string>> fixed;
        d.Explore(q, fixed);
        if (d.overLimit) {
            out += "key " + Hex(key) + ": more than " + std::to_string(maxCombinations) +
                   " combinations; not compared (raise --max-combinations)\n";
            incomplete = true;
            continue;
        }
        if (d.differing == 0) continue;
        differ = true;
        out += "key " + Hex(key) + ": " + std::to_string(d.differing) + " of " +
               std::to_string(d.combinations) + " combination" +
               (d.combinations == 1 ? "" : "s") + " differ\n";
        for (const std::string& l : d.lines) out += l + "\n";
        if (d.differing > d.lines.size())
            out += "  ... and " + std::to_string(d.differing - d.lines.size()) + " more\n";
    }
    std::fputs(out.c_str(), stdout);
    if (incomplete) {
        std::fprintf(stderr, "zeldb: diff: some keys were not compared\n");
        return EXIT_USAGE;
    }
    return differ ? EXIT_RESULT : EXIT_ANSWER;
}

} // namespace zeldb_cli
