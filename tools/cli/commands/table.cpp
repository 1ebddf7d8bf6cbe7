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
** bounded by a limit that the user can raise; beyond it nothing is run,
** and the refusal gives the count and the axes that multiply to it.
**
** `zeldb table` streams its rows: each is asked, printed and forgotten, so
** its memory does not grow with the table.  The aligned text needs its
** columns' widths before the first row: a first pass asks rows only until
** every column has met its widest value in a row that is shown (at once
** with --all, where every row is shown).  The JSON document is written
** piece by piece in exactly the layout JsonText gives the whole.
*/
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>

#include "engine/image.h"
#include "tools/cli/commands/commands.h"
#include "tools/cli/shared/json.h"
#include "tools/cli/commands/table.h"
#include "tools/cli/shared/tree_read.h"
#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

namespace {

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

/* A value that no listed value or range names: it stands for "any other".
** The least from 0 up, else the greatest from -1 down.  The values and
** ranges are merged into disjoint spans first, and the search jumps over a
** span at a time, so that many cases (or a wide range) cost no scan. */
int32_t OtherInt(const std::vector<int32_t>& values,
                 const std::vector<std::pair<int32_t, int32_t>>& ranges) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (int32_t v : values) spans.push_back({v, v});
    for (const auto& r : ranges)
        if (r.first <= r.second) spans.push_back({r.first, r.second});
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int64_t, int64_t>> merged;
    for (const auto& sp : spans) {
        if (!merged.empty() && sp.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, sp.second);
        else
            merged.push_back(sp);
    }
    /* the span that holds v, or null */
    auto spanOf = [&](int64_t v) -> const std::pair<int64_t, int64_t>* {
        auto it = std::upper_bound(merged.begin(), merged.end(),
                                   std::pair<int64_t, int64_t>(v, INT64_MAX));
        if (it == merged.begin() || (it - 1)->second < v) return nullptr;
        return &*(it - 1);
    };
    for (int64_t v = 0;;) {
        const auto* sp = spanOf(v);
        if (sp == nullptr) return static_cast<int32_t>(v);
        if (sp->second >= INT32_MAX) break;
        v = sp->second + 1;
    }
    for (int64_t v = -1;;) {
        const auto* sp = spanOf(v);
        if (sp == nullptr) return static_cast<int32_t>(v);
        if (sp->first <= INT32_MIN) return INT32_MIN; /* every value is named */
        v = sp->first - 1;
    }
}

std::string OtherString(const std::vector<std::string>& values) {
    std::string s = "?";
    while (std::find(values.begin(), values.end(), s) != values.end()) s += '?';
    return s;
}

/* The product of the axes' sizes in decimal, however large. */
std::string ExactCombinations(const std::vector<Axis>& axes) {
    std::vector<uint32_t> digits{1}; /* least significant first */
    for (const Axis& a : axes) {
        uint64_t carry = 0;
        for (uint32_t& d : digits) {
            const uint64_t v = uint64_t{d} * a.Size() + carry;
            d = static_cast<uint32_t>(v % 10);
            carry = v / 10;
        }
        for (; carry != 0; carry /= 10) digits.push_back(static_cast<uint32_t>(carry % 10));
        while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
    }
    std::string text;
    for (size_t i = digits.size(); i-- > 0;) text += static_cast<char>('0' + digits[i]);
    return text;
}

/* "table: 152064 combinations exceed --max-rows 100000: i4 (mode, 4
** values) x i5 (media_type, 11 values) ...", the sign a multiplication
** sign (U+00D7); a parameter without a name is its number alone. */
std::string TooManyRows(const std::vector<Axis>& axes, uint64_t maxRows, const Names& names) {
    std::string factors;
    for (const Axis& a : axes) {
        const std::string id = (a.isString ? "s" : "i") + std::to_string(a.index);
        const std::string name = names.ParamText(a.isString, a.index);
        factors += (factors.empty() ? "" : " \u00D7 ") + id + " (" +
                   (name == id ? "" : EchoText(name) + ", ") +
                   Plural(static_cast<uint32_t>(a.Size()), "value") + ")";
    }
    return "table: " + ExactCombinations(axes) + " combinations exceed --max-rows " +
           std::to_string(maxRows) + ": " + factors + "; vary fewer parameters or raise --max-rows";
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

std::string Pad(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

/* The axes --vary names, or every parameter tested on a branch to one of
** the key's leaves (but the one the option-list handler varies). */
std::vector<Axis> ChooseAxes(const Table& t, const TableOptions& opt, const TestedValues& toLeaves,
                             const Names& names) {
    if (!opt.vary.empty()) return ParseVary(opt.vary, names);
    std::vector<Axis> axes;
    for (const auto& entry : toLeaves.ints)
        if (static_cast<int64_t>(entry.first) != t.handled) {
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
        throw ToolError("the trees of key " + Hex(t.key) + " test no parameter; ask it with query");
    return axes;
}

/* Each axis's values, sorted, and one that no case names ("other"; not
** for the parameter set, whose selector rows name every value that
** answers).  The values on the branches to the key's leaves; for a
** parameter asked for that tests nothing there, every value it is tested
** for. */
void FillAxisValues(Table& t, const TestedValues& toLeaves, const TestedValues& everywhere,
                    const Names& names) {
    const bool parameterSet = RouteOf(t.family, t.key) == ROUTE_PARAMETER_SET;
    for (Axis& a : t.axes) {
        a.name = names.ParamText(a.isString, a.index);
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
            if (!a.ints.empty() && !parameterSet)
                a.ints.push_back(OtherInt(a.ints, r == tv.ranges.end()
                                                      ? std::vector<std::pair<int32_t, int32_t>>()
                                                      : r->second));
        }
        a.hasOther = a.Size() > 0 && !parameterSet;
        if (a.Size() == 0)
            throw ToolError("the trees of key " + Hex(t.key) + " test no value of " + a.name);
    }
}

/* Parameters the trees test that the table neither varies nor takes from
** -i/-s: the answers hold for their value 0 (or NULL) alone. */
std::vector<std::pair<bool, uint32_t>>
ParametersLeftOut(const Table& t, const TestedValues& everywhere, const Query& query) {
    std::vector<std::pair<bool, uint32_t>> leftOut;
    auto varied = [&](bool isString, uint32_t index) {
        return std::any_of(t.axes.begin(), t.axes.end(), [&](const Axis& a) {
            return a.isString == isString && a.index == index;
        });
    };
    for (const auto& entry : everywhere.ints)
        if (!varied(false, entry.first) && static_cast<int64_t>(entry.first) != t.handled &&
            entry.first >= query.ints.size())
            leftOut.push_back({false, entry.first});
    for (const auto& entry : everywhere.strings)
        if (!varied(true, entry.first) &&
            (entry.first >= query.strings.size() || query.isNull[entry.first]))
            leftOut.push_back({true, entry.first});
    return leftOut;
}

/* Every combination asked with one real call, in order (the last axis
** varying fastest): f(position, answer) for each row shown; without --all a
** row that has no answer is counted in *hidden instead.  f returns false
** to stop. */
void AskRows(const Table& t, const Database& db, const Query& query, bool all, uint64_t* hidden,
             const std::function<bool(const std::vector<size_t>&, Answer&)>& f) {
    for (const Axis& a : t.axes)
        if (a.Size() == 0) return;
    std::vector<size_t> pos(t.axes.size(), 0);
    for (;;) {
        Query q = query;
        for (size_t k = 0; k < t.axes.size(); k++) t.axes[k].Apply(q, pos[k]);
        Answer a = Ask(db, t.family, t.key, q);
        if (!all && NoAnswer(a.rc)) {
            ++*hidden;
        } else if (!f(pos, a)) {
            return;
        }
        size_t k = t.axes.size();
        while (k > 0) {
            if (++pos[k - 1] < t.axes[k - 1].Size()) break;
            pos[k - 1] = 0;
            k--;
        }
        if (k == 0) return;
    }
}

/* The last line: the rows left out, the parameters left out. */
std::string Hint(const Table& t, const Names& names) {
    std::string hint;
    if (t.hidden > 0)
        hint = std::to_string(t.hidden) + " of " + std::to_string(t.combinations) +
               " combinations have no answer (--all shows them)";
    if (!t.leftOut.empty()) {
        std::string list;
        for (const auto& [isString, index] : t.leftOut)
            list += (list.empty() ? "" : ", ") + names.ParamText(isString, index);
        hint += (hint.empty() ? "its trees also test " : "; its trees also test ") + list;
    }
    return hint;
}

void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

/* A row as JSON: its parameters, then its answer. */
Json RowJson(const Table& t, const Database& db, const std::vector<size_t>& pos,
             const Answer& answer) {
    const Names& names = db.GetNames();
    Json params = Json::array();
    for (size_t k = 0; k < t.axes.size(); k++) {
        const Axis& a = t.axes[k];
        const size_t v = pos[k];
        params.push_back(a.isString ? StringParamJson(a.index, &a.strings[v], names, a.IsOther(v))
                                    : IntParamJson(a.index, a.ints[v], names, a.IsOther(v)));
    }
    Json row;
    row["params"] = params;
    row.update(AnswerJson(db, answer));
    return row;
}

/* The key, then each row's parameters and answer; the rows left out and
** the parameters left out.  Written as JsonText writes the whole document:
** the key's members, the rows one by one (each indented as a member of
** the array), then the counts. */
void PrintJson(Table& t, const Database& db, const Query& query, bool all) {
    const Names& names = db.GetNames();
    Json head = KeyJson(t.key, names);
    head["rows"] = Json::array();
    const std::string headText = JsonText(head);
    const std::string emptyRows = "\n  \"rows\": []";
    Write(headText.substr(0, headText.rfind(emptyRows)) + "\n  \"rows\": [");
    bool first = true;
    AskRows(t, db, query, all, &t.hidden, [&](const std::vector<size_t>& pos, Answer& answer) {
        std::string row =
            RowJson(t, db, pos, answer).dump(2, ' ', false, Json::error_handler_t::replace);
        std::string indented = first ? "\n    " : ",\n    ";
        for (char ch : row) indented += ch == '\n' ? std::string("\n    ") : std::string(1, ch);
        Write(indented);
        first = false;
        return true;
    });
    Write(first ? "]" : "\n  ]");
    Json tail;
    tail["combinations"] = t.combinations;
    tail["hidden"] = t.hidden;
    Json leftOut = Json::array();
    for (const auto& [isString, index] : t.leftOut)
        leftOut.push_back(ParamJson(isString, index, names));
    tail["alsoTested"] = leftOut;
    Write(",\n" + JsonText(tail).substr(2)); /* the members, without the opening "{\n" */
}

/* One line of the text: the cells padded to their columns' widths, the
** answer last and unpadded. */
std::string TextLine(const std::vector<std::string>& cells, const std::vector<size_t>& width) {
    std::string line;
    for (size_t c = 0; c < cells.size(); c++)
        line += c + 1 < cells.size() ? Pad(cells[c], width[c]) + "  " : cells[c];
    return line + "\n";
}

/* Columns padded to their widest cell among the header and the rows shown,
** the answer last and unpadded.  The widths come first: every value of a
** column is shown with --all; otherwise the rows are asked until each
** column has shown its widest value, or to the end. */
void PrintText(Table& t, const Database& db, const Query& query, bool all) {
    std::vector<size_t> width, widest;
    std::vector<std::string> header;
    for (const Axis& a : t.axes) {
        header.push_back(a.name);
        width.push_back(a.name.size());
        size_t w = a.name.size();
        for (size_t k = 0; k < a.Size(); k++) w = std::max(w, a.ValueText(k).size());
        widest.push_back(w);
    }
    header.push_back("answer");
    if (all) {
        width = widest;
    } else if (width != widest) {
        uint64_t hidden = 0;
        AskRows(t, db, query, false, &hidden, [&](const std::vector<size_t>& pos, Answer&) {
            for (size_t k = 0; k < t.axes.size(); k++)
                width[k] = std::max(width[k], t.axes[k].ValueText(pos[k]).size());
            return width != widest;
        });
    }
    Write(TextLine(header, width));
    AskRows(t, db, query, all, &t.hidden, [&](const std::vector<size_t>& pos, Answer& answer) {
        std::vector<std::string> cells;
        for (size_t k = 0; k < t.axes.size(); k++) cells.push_back(t.axes[k].ValueText(pos[k]));
        cells.push_back(SummariseValue(db, answer));
        Write(TextLine(cells, width));
        return true;
    });
    const std::string hint = Hint(t, db.GetNames());
    if (!hint.empty()) Write(hint + "\n");
}

/* A key's table up to its rows: the axes and their values, the number of
** combinations (within the limit, or a ToolError that says what
** multiplies to it), the parameters left out. */
Table PlanTable(const Database& db, uint16_t key, const Query& query, const TableOptions& opt) {
    Table t;
    t.key = key;
    t.family = FamilyOfKey(key);
    if (t.family == FAMILY_INTERNAL && RootOf(db.img, key) < 0)
        throw ToolError("key " + Hex(key) + " is not in the directory of " + db.name);
    const OptionListRow* row =
        RouteOf(t.family, key) == ROUTE_OPTION_LIST ? OptionListRowOf(key) : nullptr;
    if (row != nullptr && HasVariedParam(*row)) t.handled = row->variedParam;
    const Names& names = db.GetNames();
    const TestedValues toLeaves = TestedValuesOfKey(db.img, t.family, key, true);
    const TestedValues everywhere = TestedValuesOfKey(db.img, t.family, key, false);

    t.axes = ChooseAxes(t, opt, toLeaves, names);
    FillAxisValues(t, toLeaves, everywhere, names);
    t.combinations = Combinations(t.axes, opt.maxRows);
    if (t.combinations > opt.maxRows) throw ToolError(TooManyRows(t.axes, opt.maxRows, names));
    t.leftOut = ParametersLeftOut(t, everywhere, query);
    return t;
}

} // namespace

bool NoAnswer(int32_t rc) {
    return rc == DBR_NOT_FOUND || rc == DBR_NO_PARAM || rc == DBR_NO_STRING_PARAM;
}

Table BuildTable(const Database& db, uint16_t key, const Query& query, const TableOptions& opt) {
    Table t = PlanTable(db, key, query, opt);
    AskRows(t, db, query, opt.all, &t.hidden, [&](const std::vector<size_t>& pos, Answer& a) {
        t.rows.push_back({pos, std::move(a)});
        return true;
    });
    return t;
}

std::vector<Axis> TestedAxes(const TestedValues& tv, const Names& names) {
    Table t;
    for (const auto& entry : tv.ints) {
        Axis a;
        a.index = entry.first;
        t.axes.push_back(a);
    }
    for (const auto& entry : tv.strings) {
        Axis a;
        a.isString = true;
        a.index = entry.first;
        t.axes.push_back(a);
    }
    FillAxisValues(t, tv, tv, names);
    return t.axes;
}

int RunTable(const Database& db, uint16_t key, Query& query, const TableOptions& opt) {
    Table t = PlanTable(db, key, query, opt);
    if (opt.json)
        PrintJson(t, db, query, opt.all);
    else
        PrintText(t, db, query, opt.all);
    return EXIT_ANSWER;
}

} // namespace zel::cli
