/*
** image_problems.cpp - the checker's problems with a compiled image, told
** where the author wrote what causes them.
**
** A description that compiles without errors can still give an image that
** the checker rejects: a tree nested deeper than the library evaluates,
** sharing that makes one evaluation visit too many nodes, a value too long
** for the option record that reads it, a description without any key, two
** parameter-set rows for the same parameter values.  Each of these is
** reported at its place in the text (the image's origins map node numbers
** to positions), with the key's name and in the author's terms: nesting is
** counted in written levels, never in the image's evaluations, and no
** message shows a node number.  A problem of any other kind cannot come
** from a compiled text; should one appear, it is shown as the checker words
** it, every node number replaced by the node's position.
*/
#include <algorithm>
#include <set>

#include "drv/drv.h"
#include "tools/common/echo.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/check.h"
#include "tools/dsl/text_report.h"

namespace zel {
namespace dsl {

namespace {

class ProblemReporter : TextReport {
public:
    ProblemReporter(const AstDescription& d, const CompiledImage& ci, const std::string& file,
                    DiagnosticList* diags)
        : TextReport(d, ci, file, diags) {}

    void Report(const ImageProblem& p) {
        switch (p.kind) {
        case PROBLEM_DEPTH: Depth(p); break;
        case PROBLEM_COST: Cost(p); break;
        case PROBLEM_VALUE_SIZE: ValueSize(p); break;
        case PROBLEM_NO_DIRECTORY: NoDirectory(); break;
        case PROBLEM_SELECTOR_REPEAT: SelectorRepeat(p); break;
        case PROBLEM_OTHER: Other(p); break;
        }
    }

private:
    /* A place in the text: of a node, in the file its origin names. */
    struct Place {
        Pos pos;
        std::string file;
        Place(Pos p = Pos{}) : pos(p) {}
    };

    void Error(const Place& p, const std::string& m) {
        Add(p.file, p.pos.line, p.pos.column, m, DIAG_ERROR);
    }
    void Note(const Place& p, const std::string& m) {
        Add(p.file, p.pos.line, p.pos.column, m, DIAG_NOTE);
    }

    Place At(uint32_t node) const {
        Place p;
        if (node >= ci_.origins.size()) return p;
        p.pos = Pos{ci_.origins[node].line, ci_.origins[node].column};
        p.file = ci_.origins[node].file;
        return p;
    }

    /* What the text wrote for a node, as a reader of it would name it. */
    std::string What(uint32_t node) const {
        const Node n = img_.nodes[node];
        const uint32_t kind = NodeKindOf(n);
        if (IsLeafKind(kind)) return "leaf of " + KeyText(NodeTag(n));
        if (kind == NODE_SEQUENCE) return "block";
        return NodeKindName(kind);
    }

    /* Where a directory key is given: its root's 'for' or its 'key' entry. */
    Pos KeyPos(uint32_t key) const {
        for (const AstRoot& r : d_.roots)
            for (const KeyAt& k : r.keys)
                if (k.key == key) return k.pos;
        for (const AstKeyEntry& e : d_.keys)
            if (e.key.key == key) return e.key.pos;
        return Pos{};
    }

    /* The entry point a tree starting at node is evaluated for: its first
    ** directory key, else its first composite, else "". */
    std::string EntryOf(uint32_t node) const {
        for (uint32_t i = 0; i < img_.directoryCount; ++i)
            if (img_.directoryNodes[i] == node) return KeyText(img_.directoryKeys[i]);
        for (uint32_t i = 0; i < img_.compositeCount; ++i)
            for (uint32_t l = 0; l < img_.compositePartCounts[i]; ++l)
                if (img_.compositeParts[img_.compositeFirstParts[i] + l] == node)
                    return Fmt("composite 0x%04X", img_.compositeKeys[i]) +
                           KeyName(img_.compositeKeys[i]);
        return std::string();
    }

    /* The deepest chain, counted in the levels the author wrote.  Every
    ** root is also a member of the list of all roots (node 0), which the
    ** library evaluates for a 'top' entry: that list is one evaluation
    ** more, so a root's own tree may nest one level less than the limit. */
    void Depth(const ImageProblem& p) {
        if (p.path.empty()) return Other(p);
        const bool underRoots = p.path.size() > 1 && p.path[0] == 0;
        const size_t first = underRoots ? 1 : 0;
        const size_t levels = p.path.size() - first;
        const uint64_t limit = underRoots ? p.limit - 1 : p.limit;
        const uint32_t start = p.path[first];
        const uint32_t over = p.path[first + std::min<size_t>(limit, levels - 1)];
        std::string entry = EntryOf(start);
        if (entry.empty() && underRoots && start - 1 < d_.roots.size() &&
            !d_.roots[start - 1].name.empty())
            entry = "root '" + EchoText(d_.roots[start - 1].name) + "'";
        const std::string tree = entry.empty() ? "this tree" : "the tree of " + entry;
        Place at = At(over);
        if (at.pos.line == 0) at = At(start);
        Error(at,
              Fmt("%s nests %llu levels deep, more than the %llu ", tree.c_str(),
                  static_cast<unsigned long long>(levels), static_cast<unsigned long long>(limit)) +
                  (underRoots ? "a root's tree may" : "a tree that no root holds may") +
                  Fmt(": this %s is level %llu", What(over).c_str(),
                      static_cast<unsigned long long>(std::min<uint64_t>(limit + 1, levels))));
        Note(At(start),
             "level 1 is here; every block, guarded list, guard, switch, '@name' standing for a "
             "node, and leaf below it is one level more (cases are not levels)");
    }

    void Cost(const ImageProblem& p) {
        Pos at;
        std::string entry;
        if (p.composite) {
            for (const AstComposite& c : d_.composites)
                if (c.key.key == p.key) at = c.key.pos;
            entry = Fmt("composite 0x%04X", p.key) + KeyName(p.key);
        } else {
            at = KeyPos(p.key);
            entry = KeyText(p.key);
        }
        Error(at, Fmt("one evaluation of %s can visit %llu nodes, more than the limit of %llu: "
                      "a node shared through '@name' is evaluated again on every path that "
                      "reaches it",
                      entry.c_str(), static_cast<unsigned long long>(p.amount),
                      static_cast<unsigned long long>(p.limit)));
        /* the costliest path, each place the text wrote once, a few of them */
        std::set<std::pair<int, int>> shown;
        for (uint32_t n : p.path) {
            const Place np = At(n);
            if (np.pos.line == 0 || !shown.insert({np.pos.line, np.pos.column}).second) continue;
            if (shown.size() > 4) {
                Note(np, "... and further down this " + What(n));
                break;
            }
            Note(np, "the costliest path goes through this " + What(n));
        }
    }

    void ValueSize(const ImageProblem& p) {
        const Node n = img_.nodes[p.node];
        const uint32_t kind = NodeKindOf(n), count = NodeCount(n);
        std::string written;
        if (kind == NODE_TEXT)
            written = Fmt("a text of %u character(s) and its NUL", count - 1);
        else if (kind == NODE_BYTES)
            written = Fmt("%u byte(s)", count);
        else
            written = Fmt("%u number(s)", count);
        bool defaultEntry = false;
        OptionListValueLimit(static_cast<uint16_t>(p.key), &defaultEntry);
        std::string readers;
        uint32_t rows = 0;
        const OptionListRow* row = OptionListRows(&rows);
        for (uint32_t r = 0; r < rows; ++r) {
            const bool reads = row[r].defaultKey == p.key || row[r].itemKeys[0] == p.key ||
                               row[r].itemKeys[1] == p.key || row[r].itemKeys[2] == p.key;
            if (reads) readers += (readers.empty() ? "" : ", ") + Fmt("0x%04X", row[r].key);
        }
        Error(At(p.node),
              "this leaf of " + KeyText(p.key) + " holds " + written +
                  Fmt(", %llu bytes as read; ", static_cast<unsigned long long>(p.amount)) +
                  (defaultEntry ? Fmt("the option list (%s) reads a default entry as %llu bytes "
                                      "(the item and its mark)",
                                      readers.c_str(), static_cast<unsigned long long>(p.limit))
                                : Fmt("the option list (%s) reads a per-item value into one "
                                      "%llu-byte word of the item's record",
                                      readers.c_str(), static_cast<unsigned long long>(p.limit))) +
                  ", so it would answer failed");
    }

    void NoDirectory() {
        Error(d_.roots.empty() ? Pos{1, 1} : d_.roots[0].pos,
              "no root and no 'key' entry gives a key, so the library answers no key from this "
              "description ('root for KEY = ...' or 'const KEY VALUE' gives one)");
    }

    void SelectorRepeat(const ImageProblem& p) {
        if (p.row >= d_.selectors.size() || p.otherRow >= d_.selectors.size()) return Other(p);
        const Pos at = d_.selectors[p.row].pos, first = d_.selectors[p.otherRow].pos;
        const std::string where =
            d_.sources ? d_.sources->Where(first, at) : "line " + std::to_string(first.line);
        Error(at, "this selector row repeats the parameter values of the row at " + where +
                      "; the first row of those values is always chosen");
        Note(first, "the first row of those values is here");
    }

    /* The checker's words, each "node N" replaced by where the node was
    ** written. */
    void Other(const ImageProblem& p) {
        const std::string& t = p.text;
        std::string out;
        size_t i = 0;
        while (i < t.size()) {
            const size_t at = t.find("node ", i);
            if (at == std::string::npos) break;
            size_t e = at + 5;
            while (e < t.size() && t[e] >= '0' && t[e] <= '9') ++e;
            out.append(t, i, at - i);
            if (e == at + 5) {
                out += "node ";
            } else {
                const uint32_t n = static_cast<uint32_t>(std::stoul(t.substr(at + 5, e - at - 5)));
                const Pos np = n < img_.nodeCount ? At(n).pos : Pos{};
                const std::string line = d_.sources && np.line > 0
                                             ? d_.sources->Where(np, Pos{1, 1})
                                             : "line " + std::to_string(np.line);
                out += np.line > 0 ? Fmt("the node at %s:%d", line.c_str(), np.column)
                       : n == 0    ? std::string("the list of roots")
                                   : std::string("a node the compiler made");
            }
            i = e;
        }
        out.append(t, i, std::string::npos);
        Error(Pos{}, "the compiled image is invalid: " + out);
    }
};

} // namespace

void ReportImageProblems(const AstDescription& d, const CompiledImage& img, const std::string& file,
                         const std::vector<ImageProblem>& problems, DiagnosticList* diags) {
    ProblemReporter r(d, img, file, diags);
    for (const ImageProblem& p : problems) r.Report(p);
}

} // namespace dsl
} // namespace zel
