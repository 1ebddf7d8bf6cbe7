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

/* A value that none of the listed ones equals: it stands for "any other". */
static int32_t OtherInt(const std::vector<int32_t>& values) {
    int32_t v = 0;
    while (std::find(values.begin(), values.end(), v) != values.end()) v++;
    return v;
}

static std::string OtherString(const std::vector<std::string>& values) {
    std::string s;
    while (std::find(values.begin(), values.end(), s) != values.end()) s += '?';
    return s;
}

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
        const int family = FamilyOfKey(key);
        const TestedValues ta = TestedValuesOfKey(a.img, family, key);
        const TestedValues tb = TestedValuesOfKey(b.img, family, key);
        std::map<uint32_t, Axis> byInt, byString;
        for (const TestedValues* t : {&ta, &tb}) {
            for (const auto& [p, values] : t->ints) {
                Axis& ax = byInt[p];
                ax.index = p;
                for (int32_t v : values)
                    if (std::find(ax.ints.begin(), ax.ints.end(), v) == ax.ints.end())
                        ax.ints.push_back(v);
            }
            for (const auto& [s, labels] : t->strings) {
                Axis& ax = byString[s];
                ax.isString = true;
                ax.index = s;
                for (const std::string& l : labels)
                    if (std::find(ax.strings.begin(), ax.strings.end(), l) == ax.strings.end())
                        ax.strings.push_back(l);
            }
        }
        std::vector<Axis> axes;
        for (auto& [p, ax] : byInt) {
            ax.ints.push_back(OtherInt(ax.ints));
            axes.push_back(ax);
        }
        for (auto& [s, ax] : byString) {
            ax.strings.push_back(OtherString(ax.strings));
            axes.push_back(ax);
        }
        const uint64_t n = Combinations(axes, maxCombinations);
        if (n > maxCombinations) {
            out += "key " + Hex(key) + ": more than " + std::to_string(maxCombinations) +
                   " combinations; not compared (raise --max-combinations)\n";
            incomplete = true;
            continue;
        }
        std::vector<std::string> lines;
        uint64_t differing = 0;
        ForEachCombination(axes, [&](const std::vector<size_t>& pos) {
            Query q = base;
            if (q.ints.size() < 64) q.ints.resize(64, 0);
            std::string desc;
            for (size_t k = 0; k < axes.size(); k++) {
                axes[k].Apply(q, pos[k]);
                desc += (k ? " " : "") + axes[k].Name() + "=" + axes[k].ValueText(pos[k]);
            }
            const Answer x = Ask(a, family, key, q);
            const Answer y = Ask(b, family, key, q);
            if (x.rc == y.rc && x.bytes == y.bytes) return;
            differing++;
            if (lines.size() < show)
                lines.push_back("  " + (desc.empty() ? std::string("(no parameters)") : desc) +
                                ": " + SummariseValue(a, x) + "  ->  " + SummariseValue(b, y));
        });
        if (differing == 0) continue;
        differ = true;
        out += "key " + Hex(key) + ": " + std::to_string(differing) + " of " + std::to_string(n) +
               " combination" + (n == 1 ? "" : "s") + " differ\n";
        for (const std::string& l : lines) out += l + "\n";
        if (differing > lines.size())
            out += "  ... and " + std::to_string(differing - lines.size()) + " more\n";
    }
    std::fputs(out.c_str(), stdout);
    if (incomplete) {
        std::fprintf(stderr, "zeldb: diff: some keys were not compared\n");
        return EXIT_USAGE;
    }
    return differ ? EXIT_RESULT : EXIT_ANSWER;
}

} // namespace zeldb_cli
