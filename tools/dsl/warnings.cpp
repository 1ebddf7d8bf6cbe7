/*
** warnings.cpp - content that compiles but silently breaks answers.
**
** Runs on a description that compiled without errors, over its image and
** the origins of its nodes, so that every warning stands where the author
** wrote the text.  Warned about:
**   - a case that can never be chosen: its value, label or range is given
**     again in the same switch after an earlier case that covers it (the
**     first matching case is final), or a mask-switch value with bits
**     outside the mask (the masked value never has them);
**   - a guard value given twice in one guarded list;
**   - a root (or `key` entry) declared for a key whose tree holds no leaf of
**     that key;
**   - leaves of a key that nothing asks for: no entry point, no Drv handler
**     and no composite part ever resolves it;
**   - a composite for a key that the Drv never answers from composites
**     (drv/routes.cpp: DrvRouteOf);
**   - an option category that no option list reads, and an item id given
**     twice in one category (a lookup by id finds the first);
**   - a guard that is not a member of a guarded list: evaluated anywhere
**     else, it reads as a plain block and its value is never tested;
**   - a leaf of a key after a leaf of the same key in the same block: the
**     first one answers every query for that key.
** A warning whose cause lies elsewhere in the text is followed by a note
** there.
** Every walk uses explicit stacks and visits a node once per root, and the
** case tests are n log n per switch, so large descriptions stay fast.
** The image is valid here (the compiler checked it), so node numbers and
** pool positions are in bounds.
*/
#include <algorithm>
#include <map>
#include <set>

#include "api/query.h"
#include "drv/drv.h"
#include "tools/common/echo.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/text_report.h"

namespace zel {
namespace dsl {

namespace {

/* The family whose entry point accepts the key (kFamilyRanges), or -1. */
int FamilyOf(uint32_t key) {
    for (int f = 0; f < kFamilyCount; f++)
        if (key >= kFamilyRanges[f].first && key <= kFamilyRanges[f].last) return f;
    return -1;
}

class Warner : TextReport {
public:
    Warner(const AstDescription& d, const CompiledImage& ci, const std::string& file,
           DiagnosticList* diags)
        : TextReport(d, ci, file, diags) {}

    void Run() {
        Switches();
        RootsWithoutLeaves();
        LeavesNobodyAsksFor();
        CompositesNeverBuilt();
        OptionCategories();
        GuardsOutsideLists();
        ShadowedLeaves();
    }

private:
    void Warning(WarningKind kind, int line, int column, const std::string& m) {
        Add(std::string(), line, column, m, DIAG_WARNING, kind);
    }
    void Note(int line, int column, const std::string& m) {
        Add(std::string(), line, column, m, DIAG_NOTE);
    }
    void Warning(WarningKind kind, uint32_t node, const std::string& m) {
        const NodeOrigin* o = node < ci_.origins.size() ? &ci_.origins[node] : nullptr;
        Warning(kind, o ? o->line : 0, o ? o->column : 0, m);
    }
    int LineOf(uint32_t node) const {
        return node < ci_.origins.size() ? ci_.origins[node].line : 0;
    }
    /* The line as a message says it: in its own file (included or not). */
    int ShownLine(uint32_t node) const {
        return d_.sources ? d_.sources->LineIn(LineOf(node)) : LineOf(node);
    }
    static std::string ValueText(int64_t v) {
        return v >= -255 && v <= 255 ? std::to_string(v)
                                     : std::to_string(v) + Fmt(" (0x%X)", static_cast<uint32_t>(v));
    }

    /* ---- cases and guards ---- */

    /* Disjoint closed intervals, adjacent ones merged. */
    struct Coverage {
        std::map<int64_t, int64_t> iv; /* low -> high */
        bool Covers(int64_t lo, int64_t hi) const {
            auto it = iv.upper_bound(lo);
            if (it == iv.begin()) return false;
            --it;
            return it->second >= hi;
        }
        void Add(int64_t lo, int64_t hi) {
            auto it = iv.upper_bound(lo);
            if (it != iv.begin()) {
                auto prev = std::prev(it);
                if (prev->second + 1 >= lo) {
                    lo = prev->first;
                    hi = std::max(hi, prev->second);
                    it = iv.erase(prev);
                }
            }
            while (it != iv.end() && it->first <= hi + 1) {
                hi = std::max(hi, it->second);
                it = iv.erase(it);
            }
            iv[lo] = hi;
        }
    };

    void Switches() {
        std::set<std::pair<uint32_t, uint32_t>> seen; /* (kind, first case): shared blocks once */
        for (uint32_t n = 0; n < img_.nodeCount; ++n) {
            const Node node = img_.nodes[n];
            const uint32_t kind = NodeKindOf(node);
            if (kind == NODE_GUARDED_LIST) {
                if (seen.insert({kind, NodeIndex(node)}).second) Guards(node);
            } else if (IsSwitch(kind)) {
                uint32_t first = NodeIndex(node);
                uint32_t mask = 0xFFFFFFFFu;
                if (kind == NODE_MASK_SWITCH) {
                    mask = img_.nodes[first].info;
                    first = NodeIndex(img_.nodes[first]);
                }
                if (seen.insert({kind, first}).second) Cases(kind, first, NodeCount(node), mask);
            }
        }
    }

    void Guards(Node list) {
        std::map<uint32_t, uint32_t> byValue; /* guard value -> first guard node */
        for (uint32_t c = NodeIndex(list); c < NodeIndex(list) + NodeCount(list); ++c) {
            const Node g = img_.nodes[c];
            if (NodeKindOf(g) != NODE_GUARD) continue;
            auto ins = byValue.insert({NodeTag(g), c});
            if (!ins.second)
                Warning(WARN_DUPLICATE_GUARD, c,
                        Fmt("guard %u is given twice in this guarded list (first at line %d)",
                            NodeTag(g), ShownLine(ins.first->second)));
        }
    }

    /* A string switch's cases: a label given twice. */
    void StringCases(uint32_t first, uint32_t count) {
        std::map<std::string, uint32_t> labels;
        for (uint32_t c = first; c < first + count; ++c) {
            const Node cs = img_.nodes[c];
            if (NodeKindOf(cs) != NODE_STRING_CASE) continue;
            const Node label = img_.nodes[cs.info];
            const std::string text(img_.stringPool + NodeIndex(label), NodeCount(label));
            auto ins = labels.insert({text, c});
            if (!ins.second)
                Warning(WARN_UNREACHABLE_CASE, c,
                        "case \"" + text +
                            "\" can never be chosen: the same label is given "
                            "at line " +
                            std::to_string(ShownLine(ins.first->second)));
        }
    }

    /* The ranges met so far in a switch, each with its case node. */
    typedef std::vector<std::pair<std::pair<int64_t, int64_t>, uint32_t>> CaseRanges;

    /* Case node c, of value v, when the cases before it already cover v. */
    void CaseCovered(uint32_t c, int64_t v, const std::map<int64_t, uint32_t>& values,
                     const CaseRanges& ranges) {
        auto same = values.find(v);
        if (same != values.end()) {
            Warning(WARN_UNREACHABLE_CASE, c,
                    "case " + ValueText(v) +
                        " can never be chosen: the same value is given at line " +
                        std::to_string(ShownLine(same->second)));
            return;
        }
        for (const auto& r : ranges)
            if (r.first.first <= v && v <= r.first.second) {
                Warning(WARN_UNREACHABLE_CASE, c,
                        "case " + ValueText(v) +
                            " can never be chosen: it lies in "
                            "the range " +
                            std::to_string(r.first.first) + ".." + std::to_string(r.first.second) +
                            " at line " + std::to_string(ShownLine(r.second)));
                return;
            }
    }

    void Cases(uint32_t kind, uint32_t first, uint32_t count, uint32_t mask) {
        if (kind == NODE_STRING_SWITCH) return StringCases(first, count);
        /* values as the switch compares them: signed 32-bit words */
        std::map<int64_t, uint32_t> values; /* value -> case node */
        CaseRanges ranges;
        Coverage covered;
        for (uint32_t c = first; c < first + count; ++c) {
            const Node cs = img_.nodes[c];
            const uint32_t ck = NodeKindOf(cs);
            if (ck == NODE_CASE) {
                const int64_t v = static_cast<int32_t>(cs.info);
                if (kind == NODE_MASK_SWITCH && (cs.info & ~mask) != 0)
                    Warning(WARN_UNREACHABLE_CASE, c,
                            Fmt("case 0x%X can never be chosen: it has bits outside the mask "
                                "0x%X",
                                cs.info, mask));
                else if (values.count(v) || covered.Covers(v, v))
                    CaseCovered(c, v, values, ranges);
                values.insert({v, c});
                covered.Add(v, v);
            } else if (ck == NODE_RANGE_CASE) {
                const int64_t lo = img_.int32Pool[cs.info], hi = img_.int32Pool[cs.info + 1];
                if (lo <= hi && covered.Covers(lo, hi))
                    Warning(WARN_UNREACHABLE_CASE, c,
                            "range " + std::to_string(lo) + ".." + std::to_string(hi) +
                                " can never be chosen: the cases before it cover every value "
                                "in it");
                if (lo <= hi) {
                    ranges.push_back({{lo, hi}, c});
                    covered.Add(lo, hi);
                }
            }
        }
    }

    /* ---- keys and leaves ---- */

    /* Every key that a leaf below node carries. */
    const std::set<uint32_t>& LeafKeysBelow(uint32_t root) {
        auto cached = leafKeys_.find(root);
        if (cached != leafKeys_.end()) return cached->second;
        std::set<uint32_t>& keys = leafKeys_[root];
        /* a node is visited in this walk when its stamp is this walk's */
        if (stamp_.empty()) stamp_.assign(img_.nodeCount, 0);
        const uint32_t walk = ++walks_;
        std::vector<uint32_t> stack{root};
        stamp_[root] = walk;
        auto push = [&](uint32_t n) {
            if (n < img_.nodeCount && stamp_[n] != walk) {
                stamp_[n] = walk;
                stack.push_back(n);
            }
        };
        while (!stack.empty()) {
            const Node node = img_.nodes[stack.back()];
            stack.pop_back();
            const uint32_t kind = NodeKindOf(node);
            if (IsLeafKind(kind))
                keys.insert(NodeTag(node));
            else
                ForEachChildNode(&img_, node, push);
        }
        return keys;
    }
    std::map<uint32_t, std::set<uint32_t>> leafKeys_;
    std::vector<uint32_t> stamp_;
    uint32_t walks_ = 0;

    void RootsWithoutLeaves() {
        auto check = [&](uint32_t node, const KeyAt& k, const std::string& what) {
            if (!LeafKeysBelow(node).count(k.key))
                Warning(WARN_ROOT_WITHOUT_LEAF, k.pos.line, k.pos.column,
                        what + " is declared for " + KeyText(k.key) +
                            ", but its tree holds no leaf of that key: the key always answers "
                            "not found");
        };
        for (size_t i = 0; i < d_.roots.size(); ++i) {
            const AstRoot& r = d_.roots[i];
            const std::string what = r.name.empty() ? "this root" : "root '" + r.name + "'";
            for (const KeyAt& k : r.keys) check(static_cast<uint32_t>(i + 1), k, what);
        }
        for (const AstKeyEntry& e : d_.keys) {
            if (e.top) {
                check(0, e.key, "'top'");
            } else {
                auto it = ci_.names.find(e.name);
                if (it != ci_.names.end()) check(it->second, e.key, "'@" + e.name + "'");
            }
        }
    }

    /* The keys of the directory that something asks for: an entry point,
    ** the Drv's ordinary route or a list of its own leaf, a per-item,
    ** reference or default key of an option list, the composites' parts. */
    std::set<uint32_t> KeysAskedFor(const std::set<uint32_t>& directory) const {
        std::set<uint32_t> asked;
        for (uint32_t key : directory) {
            const int family = FamilyOf(key);
            const bool plain = family >= 0 && family != FAMILY_DRV;
            bool drv = false;
            if (family == FAMILY_DRV) {
                const DrvRoute route = DrvRouteOf(static_cast<uint16_t>(key));
                const OptionListRow* row = FindOptionListRow(static_cast<uint16_t>(key));
                drv = route == DRV_ROUTE_ORDINARY ||
                      (route == DRV_ROUTE_OPTION_LIST && row && row->listCategory == 0);
            }
            if (plain || drv) asked.insert(key);
        }
        uint32_t rows = 0;
        const OptionListRow* row = OptionListRows(&rows);
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint16_t k : {row[r].itemKeys[0], row[r].itemKeys[1], row[r].itemKeys[2],
                               row[r].referenceKey, row[r].defaultKey})
                if (k != 0 && directory.count(k)) asked.insert(k);
        }
        if (img_.compositeCount > 0) asked.insert(DRV_KEY_COMMAND_PART);
        return asked;
    }

    void LeavesNobodyAsksFor() {
        std::set<uint32_t> directory(img_.directoryKeys, img_.directoryKeys + img_.directoryCount);
        const std::set<uint32_t> asked = KeysAskedFor(directory);

        /* label nodes are kind 1 but no leaves */
        std::vector<bool> label(img_.nodeCount, false);
        for (uint32_t n = 0; n < img_.nodeCount; ++n)
            if (NodeKindOf(img_.nodes[n]) == NODE_STRING_CASE) label[img_.nodes[n].info] = true;
        struct Dead {
            uint32_t node = 0, count = 0;
            int line = 0, column = 0;
        };
        std::map<uint32_t, Dead> dead; /* key -> its first leaf in the text */
        for (uint32_t n = 0; n < img_.nodeCount; ++n) {
            const Node node = img_.nodes[n];
            if (!IsLeafKind(NodeKindOf(node)) || label[n] || asked.count(NodeTag(node))) continue;
            const int line = LineOf(n);
            const int column = n < ci_.origins.size() ? ci_.origins[n].column : 0;
            Dead& dk = dead[NodeTag(node)];
            if (dk.count == 0 ||
                std::make_pair(line, column) < std::make_pair(dk.line, dk.column)) {
                dk.node = n;
                dk.line = line;
                dk.column = column;
            }
            ++dk.count;
        }
        for (const auto& kv : dead) {
            const uint32_t key = kv.first;
            std::string why;
            if (!directory.count(key))
                why = "no directory entry names it";
            else if (FamilyOf(key) == FAMILY_DRV)
                why = "its Drv handler reads no leaf of its own";
            else
                why = "no entry point accepts it and no Drv handler reads it";
            const uint32_t more = kv.second.count - 1;
            Warning(WARN_UNREAD_LEAF, kv.second.line, kv.second.column,
                    "nothing asks for " + KeyText(key) + " (" + why + "), so this leaf" +
                        (more ? Fmt(" and %u more are", more) : std::string(" is")) +
                        " never read");
        }
    }

    /* ---- the Drv's tables ---- */

    /* "0x1018 to 0x101D": the keys the Drv answers from composites, as
    ** runs. */
    static std::string CompositeKeysText() {
        std::string text;
        const uint32_t last = kFamilyRanges[FAMILY_DRV].last;
        for (uint32_t k = kFamilyRanges[FAMILY_DRV].first; k <= last; ++k) {
            if (DrvRouteOf(static_cast<uint16_t>(k)) != DRV_ROUTE_COMPOSITE) continue;
            uint32_t e = k;
            while (e + 1 <= last && DrvRouteOf(static_cast<uint16_t>(e + 1)) == DRV_ROUTE_COMPOSITE)
                ++e;
            text += (text.empty() ? "" : ", ") +
                    (e == k ? Fmt("0x%04X", k) : Fmt("0x%04X to 0x%04X", k, e));
            k = e;
        }
        return text;
    }

    void CompositesNeverBuilt() {
        for (const AstComposite& c : d_.composites) {
            const uint32_t key = c.key.key;
            if (FamilyOf(key) == FAMILY_DRV &&
                DrvRouteOf(static_cast<uint16_t>(key)) == DRV_ROUTE_COMPOSITE)
                continue;
            Warning(WARN_COMPOSITE_NEVER_BUILT, c.key.pos.line, c.key.pos.column,
                    "this composite is never built: only keys " + CompositeKeysText() +
                        " are answered from composites, and " + KeyText(key) +
                        " is looked up in the directory like any other key");
        }
    }

    /* Categories that an option list reads: its items or its item values. */
    static std::set<uint32_t> CategoriesRead() {
        std::set<uint32_t> read;
        uint32_t rows = 0;
        const OptionListRow* row = OptionListRows(&rows);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c : {row[r].listCategory, row[r].category})
                if (c != 0) read.insert(c);
        return read;
    }

    void OptionCategories() {
        const std::set<uint32_t> read = CategoriesRead();
        std::string readText;
        size_t i = 0;
        for (uint32_t c : read)
            readText += (i++ == 0 ? "" : i == read.size() ? " and " : ", ") + std::to_string(c);
        for (const AstOptions& o : d_.options) {
            if (!read.count(o.category))
                Warning(WARN_UNREAD_CATEGORY, o.categoryPos.line, o.categoryPos.column,
                        "no option list reads category " + std::to_string(o.category) +
                            ", so its items are never read (the option lists read categories " +
                            readText + ")");
            std::map<uint32_t, size_t> first; /* item id -> its first place */
            for (size_t k = 0; k < o.items.size() && k < o.itemPos.size(); ++k) {
                auto ins = first.insert({o.items[k].first, k});
                if (ins.second) continue;
                const Pos& p = o.itemPos[k];
                const Pos& f = o.itemPos[ins.first->second];
                Warning(WARN_DUPLICATE_ITEM, p.line, p.column,
                        "item " + std::to_string(o.items[k].first) +
                            " is given twice in category " + std::to_string(o.category) +
                            "; a lookup by item id finds the first, so the value given here is "
                            "never read");
                Note(f.line, f.column, "the item's first entry is here");
            }
        }
    }

    /* ---- guards ---- */

    std::map<std::string, const AstNode*> named_;

    void NameNodes(const AstNode* n) {
        if (!n->name.empty()) named_[n->name] = n;
        for (const AstPtr& c : n->children) NameNodes(c.get());
        for (const AstCase& c : n->cases) NameNodes(c.target.get());
    }

    /* A node written where a node goes: a guard there (or '@name' naming
    ** one) is evaluated as a plain block unless a guarded list holds it. */
    void GuardAt(const AstNode* n, const Pos& at, bool inGuardedList) {
        if (inGuardedList) return;
        const AstNode* g = n;
        if (n->kind == AstKind::Ref) {
            auto it = named_.find(n->ref);
            g = it != named_.end() ? it->second : nullptr;
        }
        if (!g || g->kind != AstKind::Guard) return;
        Warning(WARN_GUARD_OUTSIDE_LIST, at.line, at.column,
                (g == n ? std::string("this guard") : "'@" + EchoText(n->ref) + "', a guard,") +
                    " stands outside a guarded list, so its value " + std::to_string(g->tag) +
                    " is never tested: its nodes are read whatever the query's parameters");
        if (g != n) Note(g->pos.line, g->pos.column, "the guard is written here");
    }

    void GuardsIn(const AstNode* n) {
        for (const AstPtr& c : n->children) {
            GuardAt(c.get(), c->pos, n->kind == AstKind::GuardedList);
            GuardsIn(c.get());
        }
        for (const AstCase& c : n->cases) {
            GuardAt(c.target.get(), c.target->pos, false);
            GuardsIn(c.target.get());
        }
    }

    void GuardsOutsideLists() {
        for (const AstRoot& r : d_.roots) NameNodes(r.node.get());
        for (const AstDef& def : d_.defs) {
            named_[def.name] = def.node.get();
            NameNodes(def.node.get());
        }
        for (const AstRoot& r : d_.roots) {
            GuardAt(r.node.get(), r.node->pos, false);
            GuardsIn(r.node.get());
        }
        for (const AstDef& def : d_.defs) GuardsIn(def.node.get());
        AstNode ref;
        ref.kind = AstKind::Ref;
        for (const AstKeyEntry& e : d_.keys) {
            if (e.top) continue;
            ref.ref = e.name;
            GuardAt(&ref, e.namePos, false);
        }
        for (const AstComposite& c : d_.composites)
            for (const auto& part : c.parts) {
                if (part.first.empty()) continue;
                ref.ref = part.first;
                GuardAt(&ref, part.second, false);
            }
    }

    /* ---- leaves behind a leaf of their key ---- */

    /* In a block (of a sequence, a guard or a guarded list) the members
    ** are tried in order and a leaf of the asked key answers at once: a
    ** later leaf of that key in the same block is never reached.  The list
    ** of roots (node 0) is left out: each root is also its own entry. */
    void ShadowedLeaves() {
        std::set<std::pair<uint32_t, uint32_t>> seen; /* (first, count): shared blocks once */
        for (uint32_t n = 1; n < img_.nodeCount; ++n) {
            const Node node = img_.nodes[n];
            const uint32_t kind = NodeKindOf(node);
            if (kind != NODE_SEQUENCE && kind != NODE_GUARD && kind != NODE_GUARDED_LIST) continue;
            const uint32_t first = NodeIndex(node), count = NodeCount(node);
            if (!seen.insert({first, count}).second) continue;
            std::map<uint32_t, uint32_t> answering; /* key -> its first leaf in the block */
            for (uint32_t c = first; c < first + count; ++c) {
                const Node leaf = img_.nodes[c];
                if (!IsLeafKind(NodeKindOf(leaf))) continue;
                auto ins = answering.insert({NodeTag(leaf), c});
                if (ins.second) continue;
                const NodeOrigin* o = c < ci_.origins.size() ? &ci_.origins[c] : nullptr;
                const NodeOrigin* f = ins.first->second < ci_.origins.size()
                                          ? &ci_.origins[ins.first->second]
                                          : nullptr;
                Warning(WARN_SHADOWED_LEAF, o ? o->line : 0, o ? o->column : 0,
                        "this leaf of " + KeyText(NodeTag(leaf)) +
                            " is never read: the leaf of the same key before it in this block "
                            "answers every query for the key");
                Note(f ? f->line : 0, f ? f->column : 0, "the leaf that answers is here");
            }
        }
    }
};

} // namespace

void Warn(const AstDescription& d, const CompiledImage& img, const std::string& file,
          DiagnosticList* diags) {
    Warner(d, img, file, diags).Run();
}

} // namespace dsl
} // namespace zel
