/*
** diff.cpp - `zeldb diff`: two descriptions compared by their answers.
**
** For each key both databases answer, the parameters that either walk
** reads are fixed one at a time, each to every value that either
** database's trees test for it and to one value that no tree tests, until
** both answers depend only on fixed parameters; then both are asked.  The
** differing combinations are grouped by the leaves that answered in each
** database, named by the author's names and lines, and a byte value marks
** the bytes that changed.  Parameters no walk reads are never varied, so a
** key costs the paths through its trees, not the product of their values.
*/
#include <algorithm>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/evaluate_walk.h"
#include "tools/cli/commands.h"
#include "tools/cli/tree_read.h"

namespace zeldb_cli {

using namespace zel;

using Json = nlohmann::ordered_json;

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

/* Records the number of the leaf that answered. */
struct LeafTracer {
    std::vector<std::pair<uint32_t, Node>> open;
    int64_t leaf = -1;

    void Enter(uint32_t number, Node n) { open.push_back({number, n}); }
    void Leave(int32_t rc) {
        if (rc == DBR_OK && leaf < 0 && IsLeafKind(zel::NodeKindOf(open.back().second)))
            leaf = open.back().first;
        open.pop_back();
    }
    void Guard(uint32_t, Node, int32_t, bool) {}
    void Selected(int32_t, uint32_t) {}
    void Case(uint32_t, Node, bool) {}
};

/* The node number of the leaf that answers an ordinary key, or -1. */
int64_t AnsweringLeaf(const Database& db, uint16_t key, Query& query) {
    uint32_t root = 0;
    if (zel::FindDirectoryEntry(db.img, key, &root) != DBR_OK) return -1;
    Node node;
    if (!zel::NodeAt(db.img, root, &node)) return -1;
    const DataBaseQuery q = query.Record();
    LeafTracer t;
    zel::LeafNode leaf;
    t.Enter(root, node);
    const int32_t rc = zel::Walk(db.img, key, &q, node, &leaf, t);
    t.Leave(rc);
    return rc == DBR_OK ? t.leaf : -1;
}

/* What one part of a composite gave: the leaf that answered and its bytes. */
struct PartAnswer {
    int64_t leaf = -1;
    int32_t rc = DBR_NOT_FOUND;
    std::vector<uint8_t> bytes;
    bool operator==(const PartAnswer& o) const { return rc == o.rc && bytes == o.bytes; }
};

/* Each part of a composite key evaluated for key 0x5008 and read, as the
** composite handler does it. */
std::vector<PartAnswer> CompositeParts(const Database& db, uint16_t key, Query& query) {
    std::vector<PartAnswer> parts;
    const DataBaseImage* img = db.img;
    const int64_t row = CompositeRow(img, key);
    if (row < 0 || img->compositeParts == nullptr) return parts;
    const DataBaseQuery q = query.Record();
    for (uint32_t l = 0; l < img->compositePartCounts[row]; l++) {
        PartAnswer pa;
        const uint32_t pos = img->compositeFirstParts[row] + l;
        Node node;
        if (pos < img->compositePartCount && zel::NodeAt(img, img->compositeParts[pos], &node)) {
            LeafTracer t;
            zel::LeafNode leaf;
            t.Enter(img->compositeParts[pos], node);
            pa.rc = zel::Walk(img, 0x5008, &q, node, &leaf, t);
            t.Leave(pa.rc);
            pa.leaf = t.leaf;
            DWORD size = 0;
            if (pa.rc == DBR_OK &&
                zel::ReadLeafValue(img, &q, 0, nullptr, &size, &leaf) == DBR_MORE_DATA) {
                pa.bytes.assign(size, 0);
                DWORD got = 0;
                pa.rc = zel::ReadLeafValue(img, &q, size, pa.bytes.data(), &got, &leaf);
                pa.bytes.resize(pa.rc == DBR_OK ? std::min<DWORD>(got, size) : 0);
            }
        } else {
            pa.rc = DBR_FAILED;
        }
        parts.push_back(pa);
    }
    return parts;
}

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
    const OptionListRow* row = RouteOf(family, key) == ROUTE_OPTION_LIST ? OptionListRowOf(key)
                                                                         : nullptr;
    const std::vector<uint16_t> perItem = row != nullptr ? PerItemKeys(*row) : std::vector<uint16_t>();
    const DataBaseQuery q = query.Record();
    for (const TreeRoot& r : TreesOfKey(db.img, family, key)) {
        if (std::find(perItem.begin(), perItem.end(), r.evaluatedFor) != perItem.end()) {
            const TestedValues tv = CollectTestedValues(db.img, {r});
            for (const auto& entry : tv.ints)
                if (entry.first != row->variedParam) ReadTracer::AddOnce(*ints, entry.first);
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

/* The bytes of b in hex, those that differ from a (or that a lacks) in
** brackets: "1B 28 [71] 08". */
std::string MarkBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::string s;
    for (size_t i = 0; i < b.size(); i++) {
        const std::string h = HexBytes(&b[i], 1);
        s += (i ? " " : "") + (i < a.size() && a[i] == b[i] ? h : "[" + h + "]");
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
    std::string marked;       /* B's bytes, changes marked; "" unless both are bytes */
    std::vector<std::string> combinations;
    Json jCombinations = Json::array();
    uint64_t count = 0;
    bool answersVary = false; /* the answers are the first combination's only */
};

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

    std::string ParamName(const std::string& fixedName) const {
        const bool isString = fixedName[0] == 's';
        const uint32_t index = static_cast<uint32_t>(std::stoul(fixedName.substr(1)));
        return a->GetNames().ParamText(isString, index);
    }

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
                fixed.push_back({name, QuoteText(v)});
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
        x.shape = ShapeOfAnswer(*a, family, key, q);
        y.shape = ShapeOfAnswer(*b, family, key, q);
        Group g;
        g.answerA = SummariseValue(*a, x);
        g.answerB = SummariseValue(*b, y);
        if (x.rc == DBR_OK && y.rc == DBR_OK && x.shape == SHAPE_BYTES && y.shape == SHAPE_BYTES)
            g.marked = MarkBytes(x.bytes, y.bytes);
        auto leafName = [](const Database& db, int64_t leaf) {
            return leaf >= 0 ? db.GetNames().Node(static_cast<uint32_t>(leaf)) : std::string("no leaf");
        };
        if (RouteOf(family, key) == ROUTE_ORDINARY) {
            const int64_t la = AnsweringLeaf(*a, key, q), lb = AnsweringLeaf(*b, key, q);
            if (la >= 0 || lb >= 0) {
                g.leafA = leafName(*a, la);
                g.leafB = leafName(*b, lb);
            }
        } else if (RouteOf(family, key) == ROUTE_COMPOSITE) {
            /* the parts that changed, each by the leaves that gave it */
            const std::vector<PartAnswer> pa = CompositeParts(*a, key, q), pb = CompositeParts(*b, key, q);
            bool first = true;
            for (size_t l = 0; l < std::max(pa.size(), pb.size()); l++) {
                const PartAnswer none;
                const PartAnswer& u = l < pa.size() ? pa[l] : none;
                const PartAnswer& v = l < pb.size() ? pb[l] : none;
                if (u == v) continue;
                const std::string part = "part " + std::to_string(l) + " ";
                g.leafA += (g.leafA.empty() ? "" : ", ") + part + leafName(*a, u.leaf);
                g.leafB += (g.leafB.empty() ? "" : ", ") + part + leafName(*b, v.leaf);
                if (!first) continue;
                first = false;
                /* the first changed part's own bytes, not the whole sequence */
                g.answerA = u.rc == DBR_OK ? HexBytes(u.bytes.data(), u.bytes.size()) : ResultName(u.rc);
                g.answerB = v.rc == DBR_OK ? HexBytes(v.bytes.data(), v.bytes.size()) : ResultName(v.rc);
                g.marked = u.rc == DBR_OK && v.rc == DBR_OK ? MarkBytes(u.bytes, v.bytes) : "";
            }
        }
        /* combinations group by the leaves that answered; without leaves
        ** (option lists, the parameter set) by the two answers */
        auto same = [&](const Group& o) {
            if (!g.leafA.empty() || !g.leafB.empty()) return o.leafA == g.leafA && o.leafB == g.leafB;
            return o.leafA.empty() && o.leafB.empty() && o.answerA == g.answerA &&
                   o.answerB == g.answerB;
        };
        auto it = std::find_if(groups.begin(), groups.end(), same);
        if (it == groups.end()) {
            groups.push_back(g);
            it = groups.end() - 1;
        }
        it->count++;
        if (it->answerA != g.answerA || it->answerB != g.answerB) it->answersVary = true;
        if (it->combinations.size() >= show) return;
        std::vector<std::pair<std::string, std::string>> sorted = fixed;
        std::sort(sorted.begin(), sorted.end(), [](const auto& l, const auto& r) {
            /* i before s, then by number */
            if (l.first[0] != r.first[0]) return l.first[0] < r.first[0];
            return std::stoul(l.first.substr(1)) < std::stoul(r.first.substr(1));
        });
        std::string desc;
        Json jc = Json::object();
        for (const auto& f : sorted) {
            desc += (desc.empty() ? "" : " ") + ParamName(f.first) + "=" + f.second;
            jc[ParamName(f.first)] = f.second;
        }
        it->combinations.push_back(desc.empty() ? std::string("(any parameters)") : desc);
        it->jCombinations.push_back(jc);
    }
};

std::string KeyLabel(const Database& a, uint16_t key) { return a.GetNames().KeyText(key); }

} // namespace

int RunDiff(const std::string& pathA, const std::string& pathB, const QueryArgs& args,
            const DiffOptions& opt) {
    const Database a = CompileDatabase(pathA);
    const Database b = CompileDatabase(pathB);
    const Query base = Query::FromArgs(args, &a.GetNames());
    const std::vector<uint16_t> keysA = AnswerableKeys(a.img), keysB = AnswerableKeys(b.img);
    std::set<uint16_t> all(keysA.begin(), keysA.end());
    all.insert(keysB.begin(), keysB.end());

    bool differ = false, incomplete = false;
    std::string out;
    Json jKeys = Json::array(), jAdded = Json::array(), jRemoved = Json::array(),
         jSkipped = Json::array();
    for (uint16_t key : all) {
        const bool inA = std::find(keysA.begin(), keysA.end(), key) != keysA.end();
        const bool inB = std::find(keysB.begin(), keysB.end(), key) != keysB.end();
        if (!inA || !inB) {
            const std::string label = KeyLabel(inA ? a : b, key);
            out += (inA ? "removed key " : "added key ") + label + "\n";
            (inA ? jRemoved : jAdded).push_back(Hex(key));
            differ = true;
            continue;
        }
        KeyDiff d;
        d.a = &a;
        d.b = &b;
        d.family = FamilyOfKey(key);
        d.key = key;
        d.limit = opt.maxCombinations;
        d.show = opt.show;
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
        const std::string label = KeyLabel(a, key);
        if (d.overLimit) {
            out += "key " + label + ": more than " + std::to_string(opt.maxCombinations) +
                   " combinations; not compared (raise --max-combinations)\n";
            jSkipped.push_back(Hex(key));
            incomplete = true;
            continue;
        }
        if (d.differing == 0) continue;
        differ = true;
        out += "key " + label + ": " + std::to_string(d.differing) + " of " +
               std::to_string(d.combinations) + " combination" +
               (d.combinations == 1 ? "" : "s") + " differ\n";
        Json jk;
        jk["key"] = Hex(key);
        if (const KeySymbol* k = a.GetNames().Key(key)) jk["name"] = k->name;
        jk["combinations"] = d.combinations;
        jk["differing"] = d.differing;
        Json jg = Json::array();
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
            Json j;
            j["leafA"] = g.leafA.empty() ? Json(nullptr) : Json(g.leafA);
            j["leafB"] = g.leafB.empty() ? Json(nullptr) : Json(g.leafB);
            j["a"] = g.answerA;
            j["b"] = g.answerB;
            if (!g.marked.empty()) j["changedBytes"] = g.marked;
            j["count"] = g.count;
            j["shown"] = g.jCombinations;
            jg.push_back(j);
        }
        jk["groups"] = jg;
        jKeys.push_back(jk);
    }
    if (opt.json) {
        Json j;
        j["a"] = pathA;
        j["b"] = pathB;
        j["differ"] = differ;
        j["keys"] = jKeys;
        j["removed"] = jRemoved;
        j["added"] = jAdded;
        j["notCompared"] = jSkipped;
        std::printf("%s\n", j.dump(2).c_str());
    } else {
        std::fputs(out.c_str(), stdout);
    }
    if (incomplete) {
        std::fprintf(stderr, "zeldb: diff: some keys were not compared\n");
        return EXIT_USAGE;
    }
    return differ ? EXIT_RESULT : EXIT_ANSWER;
}

} // namespace zeldb_cli
