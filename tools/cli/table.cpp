/*
** table.cpp - `zeldb table`: a key's answer for every combination of the
** parameter values its trees test.
**
** The values come from the trees themselves: guard values, case values and
** range bounds per integer parameter, labels per string parameter (and, for
** the parameter-set key, the selector table's columns), sorted, plus one
** value that no case names ("other").  Without --vary every parameter
** tested on a branch that can reach one of the key's leaves is varied.
** Every answer is a real call of the library on the database, so what is
** shown is what a caller would receive.  The number of combinations is
** bounded by a limit that the user can raise; beyond it nothing is run.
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

namespace {

/* One varied parameter and the values it takes; the last value is the
** "other" one when hasOther. */
struct Axis {
    bool isString = false;
    uint32_t index = 0;
    std::string name; /* "i28", or the description's name for it */
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
    bool hasOther = false;
    size_t Size() const { return isString ? strings.size() : ints.size(); }
    bool IsOther(size_t k) const { return hasOther && k + 1 == Size(); }
    std::string ValueText(size_t k) const {
        if (IsOther(k)) return "other";
        return isString ? QuoteText(strings[k]) : std::to_string(ints[k]);
    }
    void Apply(Query& q, size_t k) const {
        if (isString) q.SetString(index, strings[k]);
        else q.SetInt(index, ints[k]);
    }
};

/* "4,9,s1,paper_code" -> axes without values. */
std::vector<Axis> ParseVary(const std::string& text, const Names& names) {
    std::vector<Axis> axes;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Axis a;
        a.index = ParamArg(item, names, false, &a.isString, "--vary parameter");
        a.name = names.ParamText(a.isString, a.index);
        for (const Axis& b : axes)
            if (b.isString == a.isString && b.index == a.index)
                throw ToolError("--vary names " + a.name + " twice");
        axes.push_back(a);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return axes;
}

/* A value that no listed value or range names: it stands for "any other". */
int32_t OtherInt(const std::vector<int32_t>& values,
                 const std::vector<std::pair<int32_t, int32_t>>& ranges) {
    auto named = [&](int32_t v) {
        if (std::find(values.begin(), values.end(), v) != values.end()) return true;
        for (const auto& r : ranges)
            if (v >= r.first && v <= r.second) return true;
        return false;
    };
    int32_t v = 0;
    while (named(v) && v < INT32_MAX) v++;
    if (named(v)) {
        v = -1;
        while (named(v) && v > INT32_MIN) v--;
    }
    return v;
}

std::string OtherString(const std::vector<std::string>& values) {
    std::string s = "?";
    while (std::find(values.begin(), values.end(), s) != values.end()) s += '?';
    return s;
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

/* No answer: the key has no leaf for the combination, or a parameter that
** a walk reads is not in the query. */
bool NoAnswer(int32_t rc) {
    return rc == DBR_NOT_FOUND || rc == DBR_NO_PARAM || rc == DBR_NO_STRING_PARAM;
}

} // namespace

int RunTable(const Database& db, uint16_t key, Query& query, const TableOptions& opt) {
    const int family = FamilyOfKey(key);
    if (family == FAMILY_INTERNAL && RootOf(db.img, key) < 0)
        throw ToolError("key " + Hex(key) + " is not in the directory of " + db.name);
    const Names& names = db.GetNames();
    /* the option-list handler sets its varied parameter itself */
    const OptionListRow* row = RouteOf(family, key) == ROUTE_OPTION_LIST ? OptionListRowOf(key)
                                                                         : nullptr;
    const int64_t handled = row != nullptr && HasVariedParam(*row) ? row->variedParam : -1;
    const TestedValues toLeaves = TestedValuesOfKey(db.img, family, key, true);
    const TestedValues everywhere = TestedValuesOfKey(db.img, family, key, false);

    std::vector<Axis> axes;
    if (!opt.vary.empty()) {
        axes = ParseVary(opt.vary, names);
    } else {
        for (const auto& entry : toLeaves.ints)
            if (static_cast<int64_t>(entry.first) != handled) {
                Axis a;
                a.index = entry.first;
                axes.push_back(a);
            }
        for (const auto& entry : toLeaves.strings) {
            Axis a;
            a.isString = true;
            a.index = entry.first;
            axes.push_back(a);
        }
        if (axes.empty())
            throw ToolError("the trees of key " + Hex(key) + " test no parameter; ask it with query");
    }
    for (Axis& a : axes) {
        a.name = names.ParamText(a.isString, a.index);
        /* the values on the branches to the key's leaves; for a parameter
        ** asked for that tests nothing there, every value it is tested for */
        const TestedValues& tv =
            (a.isString ? toLeaves.strings.count(a.index) : toLeaves.ints.count(a.index))
                ? toLeaves
                : everywhere;
        if (a.isString) {
            auto it = tv.strings.find(a.index);
            if (it != tv.strings.end()) a.strings = it->second;
            std::sort(a.strings.begin(), a.strings.end());
            if (!a.strings.empty()) a.strings.push_back(OtherString(a.strings));
        } else {
            auto it = tv.ints.find(a.index);
            if (it != tv.ints.end()) a.ints = it->second;
            std::sort(a.ints.begin(), a.ints.end());
            const auto r = tv.ranges.find(a.index);
            if (!a.ints.empty() && RouteOf(family, key) != ROUTE_PARAMETER_SET)
                a.ints.push_back(OtherInt(a.ints, r == tv.ranges.end()
                                                     ? std::vector<std::pair<int32_t, int32_t>>()
                                                     : r->second));
        }
        a.hasOther = a.Size() > 0 && RouteOf(family, key) != ROUTE_PARAMETER_SET;
        if (a.Size() == 0)
            throw ToolError("the trees of key " + Hex(key) + " test no value of " + a.name);
    }
    const uint64_t rows = Combinations(axes, opt.maxRows);
    if (rows > opt.maxRows)
        throw ToolError("more than " + std::to_string(opt.maxRows) +
                        " combinations; vary fewer parameters or raise --max-rows");

    /* parameters the trees test that the table neither varies nor takes from -i/-s */
    std::vector<std::string> leftOut;
    for (const auto& entry : everywhere.ints) {
        const bool varied = std::any_of(axes.begin(), axes.end(), [&](const Axis& a) {
            return !a.isString && a.index == entry.first;
        });
        if (!varied && static_cast<int64_t>(entry.first) != handled &&
            entry.first >= query.ints.size())
            leftOut.push_back(names.ParamText(false, entry.first));
    }
    for (const auto& entry : everywhere.strings) {
        const bool varied = std::any_of(axes.begin(), axes.end(), [&](const Axis& a) {
            return a.isString && a.index == entry.first;
        });
        if (!varied && (entry.first >= query.strings.size() || query.isNull[entry.first]))
            leftOut.push_back(names.ParamText(true, entry.first));
    }

    std::vector<std::vector<std::string>> cells;
    nlohmann::ordered_json j;
    nlohmann::ordered_json jrows = nlohmann::ordered_json::array();
    uint64_t hidden = 0;
    ForEachCombination(axes, [&](const std::vector<size_t>& pos) {
        Query q = query;
        for (size_t k = 0; k < axes.size(); k++) axes[k].Apply(q, pos[k]);
        const Answer a = Ask(db, family, key, q);
        if (!opt.all && NoAnswer(a.rc)) {
            hidden++;
            return;
        }
        std::vector<std::string> cellRow;
        nlohmann::ordered_json jr;
        for (size_t k = 0; k < axes.size(); k++) {
            cellRow.push_back(axes[k].ValueText(pos[k]));
            if (axes[k].IsOther(pos[k])) jr[axes[k].name] = "other";
            else if (axes[k].isString) jr[axes[k].name] = axes[k].strings[pos[k]];
            else jr[axes[k].name] = axes[k].ints[pos[k]];
        }
        cellRow.push_back(SummariseValue(db, a));
        jr["result"] = ResultName(a.rc);
        if (a.rc == DBR_OK) jr["answer"] = SummariseValue(db, a);
        cells.push_back(cellRow);
        jrows.push_back(jr);
    });
    std::string hint;
    if (hidden > 0)
        hint = std::to_string(hidden) + " of " + std::to_string(rows) + " combinations have no answer" +
               (opt.json ? "" : " (--all shows them)");
    if (!leftOut.empty()) {
        std::string list;
        for (const std::string& p : leftOut) list += (list.empty() ? "" : ", ") + p;
        hint += (hint.empty() ? "its trees also test " : "; its trees also test ") + list;
    }
    if (opt.json) {
        j["key"] = Hex(key);
        if (const KeySymbol* k = names.Key(key)) j["name"] = k->name;
        j["rows"] = jrows;
        j["hidden"] = hidden;
        nlohmann::ordered_json lo = nlohmann::ordered_json::array();
        for (const std::string& p : leftOut) lo.push_back(p);
        j["alsoTested"] = lo;
        std::printf("%s\n", j.dump(2).c_str());
        return EXIT_ANSWER;
    }
    std::vector<std::string> header;
    for (const Axis& a : axes) header.push_back(a.name);
    header.push_back("answer");
    std::vector<size_t> width(header.size(), 0);
    for (size_t c = 0; c < header.size(); c++) width[c] = header[c].size();
    for (const auto& r : cells)
        for (size_t c = 0; c + 1 < r.size(); c++) width[c] = std::max(width[c], r[c].size());
    std::string out;
    auto print = [&](const std::vector<std::string>& r) {
        std::string line;
        for (size_t c = 0; c < r.size(); c++)
            line += c + 1 < r.size() ? Pad(r[c], width[c]) + "  " : r[c];
        out += line + "\n";
    };
    print(header);
    for (const auto& r : cells) print(r);
    if (!hint.empty()) out += hint + "\n";
    std::fputs(out.c_str(), stdout);
    return EXIT_ANSWER;
}

} // namespace zeldb_cli
