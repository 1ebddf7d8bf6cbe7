/*
** table.h - a key's table, as `zeldb table` works it out and `zeldb
** report` shows it: the parameters varied (each with the values its trees
** test, sorted, and one that no case names), every combination asked with
** a real call of the library, and the parameters tested but left out.
*/
#ifndef ZELDB_TOOLS_CLI_TABLE_H
#define ZELDB_TOOLS_CLI_TABLE_H

#include <string>
#include <utility>
#include <vector>

#include "tools/cli/commands/commands.h"
#include "tools/cli/shared/tree_read.h"

namespace zel::cli {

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
        if (isString)
            q.SetString(index, strings[k]);
        else
            q.SetInt(index, ints[k]);
    }
};

/* No answer: the key has no leaf for the combination, or a parameter that
** a walk reads is not in the query. */
bool NoAnswer(int32_t rc);

/* A key's table: its axes, the rows asked, and what the hint line says. */
struct Table {
    int family = FAMILY_INTERNAL;
    uint16_t key = 0;
    int64_t handled = -1; /* the parameter the option-list handler varies itself, or -1 */
    std::vector<Axis> axes;
    /* tested, but neither varied nor given: (is a string parameter, index) */
    std::vector<std::pair<bool, uint32_t>> leftOut;
    uint64_t combinations = 0;
    uint64_t hidden = 0; /* rows without an answer, left out */
    struct Row {
        std::vector<size_t> pos; /* each axis's value */
        Answer answer;
    };
    std::vector<Row> rows;
};

/* Calls f(position) for every combination, the last axis varying fastest. */
template <class F>
inline void ForEachCombination(const std::vector<Axis>& axes, F f) {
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

/* The axes of every parameter the values name, each with its values
** sorted and one that no case names, as a table varies them. */
std::vector<Axis> TestedAxes(const TestedValues& tv, const Names& names);

/* The table of a key under the query (the values -i and -s give); throws
** ToolError when the key has no table: it is not in the directory, its
** trees test no parameter, or it has more than opt.maxRows combinations. */
Table BuildTable(const Database& db, uint16_t key, const Query& query, const TableOptions& opt);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_TABLE_H */
