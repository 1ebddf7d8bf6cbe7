/*
** excluded_cases.cpp - cases and guards that an enclosing switch or guard on
** the same integer parameter has already ruled out.
**
** The trees are walked from every place the library starts a walk (the list
** of roots, each directory entry, each composite part) carrying, for each
** integer parameter, the values that the cases and guards passed on the way
** leave possible.  A case of a switch on that parameter matches only values
** in that set and not taken by an earlier case (the first matching case is
** final): when none is left, the case, a range or a default alike, can
** never be chosen and its branch is never taken.  A guard tests its
** parameter for equality, so a guard whose value is not in the set is never
** passed.  Only what no walk reaches is reported: a node shared under
** several enclosing cases is live if one of them lets a value through.
** Cases that earlier cases of their own switch cover are left to the
** unreachable-case warning; mask, string, printer-data and locale switches
** narrow nothing here and are walked through.
*/
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/dsl/ast.h"
#include "tools/dsl/text_report.h"

namespace zel {
namespace dsl {

namespace {

const int64_t kLow = INT32_MIN, kHigh = INT32_MAX;

/* Values of a signed 32-bit parameter: disjoint closed intervals, ordered. */
class ValueSet {
public:
    ValueSet() = default;
    static ValueSet All() { return ValueSet({{kLow, kHigh}}); }
    static ValueSet Of(int64_t lo, int64_t hi) {
        return lo <= hi ? ValueSet({{lo, hi}}) : ValueSet();
    }

    bool Empty() const { return iv_.empty(); }
    bool operator<(const ValueSet& o) const { return iv_ < o.iv_; }

    ValueSet Intersect(const ValueSet& o) const {
        ValueSet out;
        for (const auto& a : iv_)
            for (const auto& b : o.iv_) {
                const int64_t lo = std::max(a.first, b.first), hi = std::min(a.second, b.second);
                if (lo <= hi) out.iv_.push_back({lo, hi});
            }
        return out;
    }
    ValueSet Minus(const ValueSet& o) const { return Intersect(o.Complement()); }
    ValueSet Complement() const {
        ValueSet out;
        int64_t next = kLow;
        for (const auto& a : iv_) {
            if (a.first > next) out.iv_.push_back({next, a.first - 1});
            next = a.second + 1;
        }
        if (next <= kHigh) out.iv_.push_back({next, kHigh});
        return out;
    }

    /* "1", "1..10, 12", or "any value but 3 and 5" where that is shorter. */
    std::string Text() const {
        const ValueSet c = Complement();
        if (c.iv_.size() < iv_.size() && !c.Empty()) return "any value but " + c.List(" and ");
        return List(" or ");
    }

private:
    explicit ValueSet(std::vector<std::pair<int64_t, int64_t>> iv) : iv_(std::move(iv)) {}
    std::string List(const char* last) const {
        std::string s;
        const size_t shown = std::min<size_t>(iv_.size(), 4);
        for (size_t i = 0; i < shown; ++i) {
            const auto& a = iv_[i];
            s += i == 0 ? "" : i + 1 == shown && shown == iv_.size() ? last : ", ";
            s += a.first == a.second ? std::to_string(a.first)
                                     : std::to_string(a.first) + ".." + std::to_string(a.second);
        }
        if (shown < iv_.size())
            s += Fmt(" and %llu more ranges", static_cast<unsigned long long>(iv_.size() - shown));
        return s;
    }
    std::vector<std::pair<int64_t, int64_t>> iv_;
};

/* What the walk knows of one parameter: its possible values, and the case
** or guard that narrowed them last. */
struct Known {
    ValueSet values;
    uint32_t cause = 0;
    /* walks that know the same values walk alike, whatever narrowed them */
    bool operator<(const Known& o) const { return values < o.values; }
};
using Knowledge = std::map<uint32_t, Known>; /* parameter -> what is known */

/* Past this many (node, knowledge) visits the walk gives up and reports
** nothing: a case it has not seen live might be live on a path not walked. */
const size_t kVisitLimit = 250000;

class CaseExcluder : TextReport {
public:
    CaseExcluder(const AstDescription& d, const CompiledImage& ci, const std::string& file,
                 DiagnosticList* diags)
        : TextReport(d, ci, file, diags) {
        for (const AstParamSymbol& p : d.paramSymbols)
            if (!p.isString) paramNames_[p.index] = p.name;
    }

    void Run() {
        if (img_.nodeCount == 0) return;
        Walk(0);
        for (uint32_t i = 0; i < img_.directoryCount; ++i) Walk(img_.directoryNodes[i]);
        for (uint32_t i = 0; i < img_.compositePartCount; ++i) Walk(img_.compositeParts[i]);
        if (gaveUp_) return;
        for (const auto& e : excluded_)
            if (!live_.count(e.first)) Report(e.first, e.second);
    }

private:
    struct Exclusion {
        uint32_t param = 0, cause = 0;
        ValueSet values; /* what the enclosing cases let through */
    };

    void Walk(uint32_t root) {
        std::vector<std::pair<uint32_t, Knowledge>> stack{{root, Knowledge()}};
        while (!stack.empty() && !gaveUp_) {
            auto top = std::move(stack.back());
            stack.pop_back();
            if (top.first >= img_.nodeCount) continue;
            Forget(top.first, &top.second);
            if (!seen_.insert(top).second) continue;
            if (seen_.size() > kVisitLimit) gaveUp_ = true;
            Enter(top.first, top.second, &stack);
        }
    }

    /* What is known of a parameter that nothing at or below the node tests
    ** is dropped, so that the walks that differ only in it meet. */
    void Forget(uint32_t n, Knowledge* k) {
        const std::vector<uint32_t>& tested = TestedBelow(n);
        for (auto it = k->begin(); it != k->end();)
            it = std::binary_search(tested.begin(), tested.end(), it->first) ? std::next(it)
                                                                             : k->erase(it);
    }

    /* The integer parameters that the switches and guarded lists at or
    ** below a node test, sorted; worked out once per node, children first. */
    const std::vector<uint32_t>& TestedBelow(uint32_t root) {
        if (tested_.empty()) tested_.resize(img_.nodeCount);
        if (done_.empty()) done_.assign(img_.nodeCount, 0);
        std::vector<std::pair<uint32_t, bool>> stack{{root, false}};
        while (!stack.empty()) {
            const auto [n, childrenDone] = stack.back();
            stack.pop_back();
            if (done_[n] == 2 || (done_[n] == 1 && !childrenDone)) continue;
            const Node node = img_.nodes[n];
            if (!childrenDone) {
                done_[n] = 1;
                stack.push_back({n, true});
                ForEachChildNode(&img_, node, [&](uint32_t c) {
                    if (done_[c] == 0) stack.push_back({c, false});
                });
                continue;
            }
            std::set<uint32_t> params;
            const uint32_t kind = NodeKindOf(node);
            if (kind == NODE_SWITCH || kind == NODE_GUARDED_LIST) params.insert(NodeTag(node));
            ForEachChildNode(&img_, node, [&](uint32_t c) {
                params.insert(tested_[c].begin(), tested_[c].end());
            });
            tested_[n].assign(params.begin(), params.end());
            done_[n] = 2;
        }
        return tested_[root];
    }

    void Enter(uint32_t n, const Knowledge& k, std::vector<std::pair<uint32_t, Knowledge>>* stack) {
        const Node node = img_.nodes[n];
        const uint32_t kind = NodeKindOf(node);
        if (kind == NODE_SWITCH) return Cases(node, k, stack);
        if (kind == NODE_GUARDED_LIST) return Guards(node, k, stack);
        ForEachChildNode(&img_, node, [&](uint32_t c) { stack->push_back({c, k}); });
    }

    void Cases(Node sw, const Knowledge& k, std::vector<std::pair<uint32_t, Knowledge>>* stack) {
        const uint32_t p = NodeTag(sw);
        const auto it = k.find(p);
        const ValueSet known = it != k.end() ? it->second.values : ValueSet::All();
        ValueSet left = known, leftAlone = ValueSet::All(); /* with and without the walk's */
        for (uint32_t c = NodeIndex(sw); c < NodeIndex(sw) + NodeCount(sw) && c < img_.nodeCount;
             ++c) {
            const ValueSet matched = CaseValues(img_.nodes[c]);
            const ValueSet taken = matched.Intersect(left);
            const bool ownCasesCover = matched.Intersect(leftAlone).Empty();
            left = left.Minus(matched);
            leftAlone = leftAlone.Minus(matched);
            if (taken.Empty()) {
                if (!ownCasesCover && it != k.end() && !excluded_.count(c))
                    excluded_[c] = Exclusion{p, it->second.cause, known};
                continue;
            }
            live_.insert(c);
            Knowledge inner = k;
            inner[p] = Known{taken, c};
            stack->push_back({NodeIndex(img_.nodes[c]), std::move(inner)});
        }
    }

    /* The values a case of a plain switch matches. */
    ValueSet CaseValues(Node c) const {
        switch (NodeKindOf(c)) {
        case NODE_CASE: {
            const int64_t v = static_cast<int32_t>(c.info);
            return ValueSet::Of(v, v);
        }
        case NODE_RANGE_CASE:
            if (img_.int32Pool == nullptr || uint64_t(c.info) + 1 >= img_.int32Count) break;
            return ValueSet::Of(img_.int32Pool[c.info], img_.int32Pool[c.info + 1]);
        case NODE_DEFAULT: return ValueSet::All();
        default: break;
        }
        return ValueSet();
    }

    void Guards(Node list, const Knowledge& k, std::vector<std::pair<uint32_t, Knowledge>>* stack) {
        const uint32_t p = NodeTag(list);
        const auto it = k.find(p);
        for (uint32_t c = NodeIndex(list);
             c < NodeIndex(list) + NodeCount(list) && c < img_.nodeCount; ++c) {
            const Node g = img_.nodes[c];
            if (NodeKindOf(g) != NODE_GUARD) {
                stack->push_back({c, k});
                continue;
            }
            const ValueSet value = ValueSet::Of(NodeTag(g), NodeTag(g));
            const ValueSet passing = it != k.end() ? value.Intersect(it->second.values) : value;
            if (passing.Empty()) {
                if (!excluded_.count(c))
                    excluded_[c] = Exclusion{p, it->second.cause, it->second.values};
                continue;
            }
            live_.insert(c);
            Knowledge inner = k;
            inner[p] = Known{passing, c};
            ForEachChildNode(&img_, g, [&](uint32_t child) { stack->push_back({child, inner}); });
        }
    }

    std::string ParamText(uint32_t p) const {
        const auto it = paramNames_.find(p);
        return Fmt("parameter %u", p) +
               (it != paramNames_.end() ? " (" + EchoText(it->second) + ")" : std::string());
    }

    /* "case 2", "range 1..5", "the default", "guard 9" */
    std::string What(Node n) const {
        switch (NodeKindOf(n)) {
        case NODE_CASE: return "case " + std::to_string(static_cast<int32_t>(n.info));
        case NODE_RANGE_CASE:
            return "range " + std::to_string(img_.int32Pool[n.info]) + ".." +
                   std::to_string(img_.int32Pool[n.info + 1]);
        case NODE_DEFAULT: return "the default";
        case NODE_GUARD: return "guard " + std::to_string(NodeTag(n));
        default: return "this case";
        }
    }

    void Report(uint32_t c, const Exclusion& e) {
        const Node n = img_.nodes[c];
        const bool guard = NodeKindOf(n) == NODE_GUARD;
        const Node cause = img_.nodes[e.cause];
        const std::string head =
            What(n) + (guard ? " is never passed: " : " can never be chosen: ");
        const std::string why = NodeKindOf(n) == NODE_DEFAULT
                                    ? "the cases before it take every value of "
                                    : "it matches no value of ";
        Diagnose(WARN_EXCLUDED_CASE, c,
                 head + why + ParamText(e.param) + " that " + What(cause) + " of an enclosing " +
                     (NodeKindOf(cause) == NODE_GUARD ? "guarded list" : "switch") +
                     " on it lets through (" + e.values.Text() + "), so its branch is never taken",
                 DIAG_WARNING);
        Diagnose(WARN_NONE, e.cause, What(cause) + " decides " + ParamText(e.param) + " here",
                 DIAG_NOTE);
    }

    void Diagnose(WarningKind kind, uint32_t node, const std::string& m, Severity s) {
        const NodeOrigin* o = node < ci_.origins.size() ? &ci_.origins[node] : nullptr;
        Add(std::string(), o ? o->line : 0, o ? o->column : 0, m, s, kind);
    }

    std::map<uint32_t, std::string> paramNames_;
    std::set<std::pair<uint32_t, Knowledge>> seen_;
    std::vector<std::vector<uint32_t>> tested_; /* node -> TestedBelow */
    std::vector<uint8_t> done_;                 /* 0 not yet, 1 its children pending, 2 done */
    std::map<uint32_t, Exclusion> excluded_;    /* case or guard node -> its first exclusion */
    std::set<uint32_t> live_;
    bool gaveUp_ = false;
};

} // namespace

void WarnExcludedCases(const AstDescription& d, const CompiledImage& img, const std::string& file,
                       DiagnosticList* diags) {
    CaseExcluder(d, img, file, diags).Run();
}

} // namespace dsl
} // namespace zel
