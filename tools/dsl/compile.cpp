/*
** compile.cpp - lays a parsed description out into an ImageBuilder.
**
** Layout (what the decompiler reproduces to get the same tables back):
**   - node 0 is the sequence of the top-level roots; root i (from 1) is
**     node i, in declaration order;
**   - then, root by root, each node's body is laid out depth first: a
**     container places its children block and then lays out each child in
**     order; a switch places [its mask node,] its case block, then one label
**     node per string case, then each case target not named elsewhere, in
**     case order, each followed at once by its own body;
**   - a top-level def is laid out where it is first used; one used only by
**     the directory, a composite or as a case target goes after everything
**     else, in order, and a def that is only copied is laid out at its
**     first copy (by the def that copies it, when that comes later);
**   - "@name" in a child position (inside a block, a guard, a guarded list
**     or as a root) is a copy of the named node's two words; as a case
**     target it is the named node itself.
** Pools: a run is stored at the first position where it already occurs,
** possibly overlapping the end of the pool (only the missing tail is
** appended), so an equal run always gets the same position.  Labels are
** stored whole, once each, in the order first met (an empty label sits at
** the pool's end when it is met).  The directory is sorted by key.
** Every node number gets an origin for the tools (CompiledImage::origins):
** where its text was written, a copy where its '@name' was, a named node
** at its name; node 0 is the compiler's own (line 0).  While it runs,
** positions in included files carry the line numbers that Sources gave
** them (one file name for all); CompileDescription turns diagnostics,
** origins and symbols back into their own files and lines at the end, and
** a message that names another place says it through Sources::Where.
**
** Cost: every pass after parsing keeps its stack in memory (layout tasks,
** the cycle search, the chains of copies), so a chain of any number of
** names never deepens the call stack; each name is found by a map lookup
** and each pool run through the pool's index, so layout grows with the
** size of the text, not with its square.
*/
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "drv/drv.h"
#include "tools/common/echo.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/check.h"
#include "tools/dsl/pool_runs.h"

namespace zel {

namespace dsl {

/* Labels are stored whole, each once, in the order first met: an equal
** label takes the stored one's position, any other (the empty one too) is
** appended at the end, never folded into a longer label. */
uint32_t AddLabelRun(std::string* pool, std::map<std::string, uint32_t>* stored,
                     const std::string& label) {
    auto it = stored->find(label);
    if (it != stored->end()) return it->second;
    const uint32_t at = static_cast<uint32_t>(pool->size());
    pool->append(label);
    if (!label.empty()) (*stored)[label] = at;
    return at;
}

namespace {

struct NameInfo {
    AstNode* node = nullptr;
    Pos pos;
    bool isDef = false;
    int64_t slot = -1;
};

class Compiler {
public:
    Compiler(const std::string& file, CompiledImage* out, DiagnosticList* diags, bool partial,
             const Sources* sources)
        : file_(file), b_(out->tables), out_(out), diags_(diags), partial_(partial),
          sources_(sources) {}

    bool Run(AstDescription& d) {
        const size_t before = diags_->Count();
        skipped_ = &d.skippedWords;
        CollectNames(d);
        CheckReferences(d);
        if (d.roots.empty()) {
            if (!partial_)
                Error(d.end, "a description needs at least one root ('root' or 'const')");
            return false;
        }
        FindCycles();

        if (!LayOutNodes(d)) return false;
        Patch();
        /* the pools are complete: their indexes are not needed for the check */
        bytes_ = RunIndex<uint8_t, 4>();
        int16s_ = RunIndex<uint16_t, 2>();
        int32s_ = RunIndex<int32_t, 2>();
        Directory(d);
        Composites(d);
        Options(d);
        ParameterSets(d);
        for (auto& kv : names_)
            if (kv.second.slot >= 0) out_->names[kv.first] = static_cast<uint32_t>(kv.second.slot);
        NameOrigins();
        if (diags_->Count() != before || partial_) return false;
        CheckImage(d);
        return diags_->Count() == before;
    }

private:
    /* Node 0 and the root slots, then every node the roots reach and every
    ** def that needs a node of its own: false when there are too many roots. */
    bool LayOutNodes(AstDescription& d) {
        /* node 0 and the root slots */
        const uint32_t n = static_cast<uint32_t>(d.roots.size());
        if (n > 0xFFFF) {
            Error(d.roots[0].pos, "more than 65535 roots");
            return false;
        }
        b_.nodes.assign(n + 1, Node{0, 0});
        b_.nodes[0] = MakeNode(NODE_SEQUENCE, 1, 0, n);
        Origin(0, Pos{}); /* node 0: made by the compiler */
        for (uint32_t i = 0; i < n; ++i) {
            if (!d.roots[i].name.empty()) names_[d.roots[i].name].slot = i + 1;
        }
        for (uint32_t i = n; i-- > 0;) QueueChild(d.roots[i].node.get(), i + 1);
        Drain();
        /* First the defs that need a node of their own (a key's, a part's or
        ** a case's target); a def that is only copied into child positions
        ** is laid out at its first copy by its user, since a node of its own
        ** would be reached by nothing.  Then anything still unplaced. */
        for (int pass = 0; pass < 2; ++pass) {
            for (AstDef& def : d.defs) {
                NameInfo& ni = names_[def.name];
                if (ni.slot >= 0 || !used_.count(def.name)) continue;
                if (pass == 0 && !ownNode_.count(def.name)) continue;
                uint32_t s = Alloc(1);
                Place(def.node.get(), s);
                Drain();
            }
        }
        return true;
    }

    /* The finished image checked as the library will read it. */
    void CheckImage(AstDescription& d) {
        if (b_.nodes.size() > 0xFFFFFF) {
            Error({1, 1}, "the image needs more than 16777215 nodes");
            return;
        }
        std::vector<std::string> nodeNames(b_.nodes.size());
        for (auto& kv : names_)
            if (kv.second.slot >= 0) nodeNames[static_cast<size_t>(kv.second.slot)] = kv.first;
        ReportImageProblems(
            d, *out_, file_,
            CheckImageProblems(b_.Image(), SHIPPED_MAX_DEPTH, MAX_EVALUATION_COST, &nodeNames),
            diags_);
    }

    const std::string& file_;
    ImageBuilder& b_;
    CompiledImage* out_;
    DiagnosticList* diags_;
    bool partial_; /* the text had syntax errors: report what else is wrong, lay out nothing */
    const Sources* sources_;                         /* the files read: says where a line is */
    const std::set<std::string>* skipped_ = nullptr; /* words of declarations the parser skipped */
    std::vector<std::string> nameList_;              /* every name, for "did you mean" */
    std::map<std::string, NameInfo> names_;
    std::map<std::string, uint32_t> labels_; /* label -> StringPool position */
    std::vector<std::string> order_;         /* names in the order of the text */
    std::set<std::string> used_;             /* names referenced from nodes, keys or composites */
    std::set<std::string> ownNode_;          /* ... as a key, a composite part or a case target */
    struct PendingCopy {
        uint32_t slot;
        std::string name;
        Pos pos;
    };
    std::vector<PendingCopy> copies_;
    struct PendingTarget {
        std::vector<uint32_t> caseSlots;
        std::string name;
    };
    std::vector<PendingTarget> targets_;
    std::map<const AstNode*, NameInfo*> defOf_; /* a def's node -> its name */
    RunIndex<uint8_t, 4> bytes_;
    RunIndex<uint16_t, 2> int16s_;
    RunIndex<int32_t, 2> int32s_;
    /* Layout work still to do, last first: a node to lay out in a slot, or
    ** a case target to resolve once the cases before it are laid out. */
    struct Task {
        AstNode* node; /* the node (child), or the switch (case target) */
        uint32_t slot; /* the child's slot */
        bool isChild;  /* true: a child; false: case `caseIndex` of the switch */
        size_t caseIndex;
        std::vector<uint32_t> caseSlots;
    };
    std::vector<Task> tasks_;

    void Error(Pos p, const std::string& m) { diags_->Add({file_, p.line, p.column, m}); }

    /* "line 3", or "parts/a.zdl:3" when first is in another file than here. */
    std::string Where(Pos first, Pos here) const { return sources_->Where(first, here); }

    uint32_t Alloc(uint32_t n) { return b_.Reserve(n); }

    /* ---- origins: where each node number came from, for the tools ---- */

    void Origin(uint32_t slot, Pos p, const std::string& name = std::string()) {
        std::vector<NodeOrigin>& o = out_->origins;
        if (o.size() <= slot) o.resize(std::max<size_t>(slot + 1, b_.nodes.size()));
        o[slot].file = p.line > 0 ? file_ : std::string();
        o[slot].line = p.line;
        o[slot].column = p.column;
        o[slot].name = name;
    }

    /* Every named node carries its name, at the place the name was given. */
    void NameOrigins() {
        out_->origins.resize(b_.nodes.size());
        for (auto& kv : names_) {
            if (kv.second.slot < 0) continue;
            NodeOrigin& o = out_->origins[static_cast<size_t>(kv.second.slot)];
            o.name = kv.first;
            o.file = file_;
            o.line = kv.second.pos.line;
            o.column = kv.second.pos.column;
        }
    }

    /* ---- names ---- */

    void Name(const std::string& name, Pos pos, AstNode* node, bool isDef) {
        auto it = names_.find(name);
        if (it != names_.end()) {
            Error(pos, "duplicate name '" + EchoText(name) + "' (first defined at " +
                           Where(it->second.pos, pos) + ")");
            return;
        }
        order_.push_back(name);
        NameInfo ni;
        ni.node = node;
        ni.pos = pos;
        ni.isDef = isDef;
        names_[name] = ni;
    }

    void CollectIn(AstNode* n) {
        if (!n) return;
        if (!n->name.empty()) Name(n->name, n->namePos, n, false);
        for (auto& c : n->children) CollectIn(c.get());
        for (auto& c : n->cases) CollectIn(c.target.get());
    }

    void CollectNames(AstDescription& d) {
        for (AstRoot& r : d.roots) {
            if (!r.name.empty()) {
                if (r.node->kind == AstKind::Ref) {
                    Error(r.pos, "a root that is a reference cannot be named");
                } else if (!r.node->name.empty()) {
                    Error(r.node->namePos, "a root can have only one name");
                } else {
                    r.node->name = r.name;
                    r.node->namePos = r.pos;
                }
            }
            CollectIn(r.node.get());
        }
        for (AstDef& def : d.defs) {
            if (!def.node->name.empty()) {
                Error(def.node->namePos, "a def can have only one name");
            } else if (def.node->kind == AstKind::Ref) {
                Error(def.pos, "'def " + EchoText(def.name) + " = @" + EchoText(def.node->ref) +
                                   "' defines a reference; use '@" + EchoText(def.node->ref) +
                                   "' directly");
                continue;
            }
            Name(def.name, def.pos, def.node.get(), true);
            if (names_[def.name].node == def.node.get()) defOf_[def.node.get()] = &names_[def.name];
            def.node->name.clear();
            for (auto& c : def.node->children) CollectIn(c.get());
            for (auto& c : def.node->cases) CollectIn(c.target.get());
        }
    }

    void Use(const std::string& name, Pos pos) {
        if (!names_.count(name)) {
            if (!partial_ || !skipped_->count(name)) {
                if (nameList_.empty())
                    for (const auto& kv : names_) nameList_.push_back(kv.first);
                Error(pos,
                      "unknown name '@" + EchoText(name) + "'" + Suggest(name, nameList_, "@"));
            }
        } else {
            used_.insert(name);
        }
    }

    void RefsIn(AstNode* n) {
        if (!n) return;
        if (n->kind == AstKind::Ref) Use(n->ref, n->pos);
        for (auto& c : n->children) RefsIn(c.get());
        for (auto& c : n->cases) {
            if (c.target && c.target->kind == AstKind::Ref) ownNode_.insert(c.target->ref);
            RefsIn(c.target.get());
        }
    }

    void CheckReferences(AstDescription& d) {
        for (AstRoot& r : d.roots) RefsIn(r.node.get());
        for (AstDef& def : d.defs) RefsIn(def.node.get());
        for (AstKeyEntry& k : d.keys)
            if (!k.top) Use(k.name, k.namePos), ownNode_.insert(k.name);
        for (AstComposite& c : d.composites)
            for (auto& p : c.parts)
                if (!p.first.empty()) Use(p.first, p.second), ownNode_.insert(p.first);
        for (AstDef& def : d.defs) {
            if (!used_.count(def.name) && names_.count(def.name) &&
                names_[def.name].node == def.node.get()) {
                Error(def.pos, "'" + EchoText(def.name) + "' is defined but never used");
            }
        }
    }

    /* name -> the names referenced or named inside its node, with where. */
    typedef std::map<std::string, std::vector<std::pair<std::string, Pos>>> NameEdges;

    NameEdges ReferenceEdges() {
        NameEdges edges;
        std::function<void(const std::string&, AstNode*)> walk = [&](const std::string& owner,
                                                                     AstNode* n) {
            if (!n) return;
            if (n->kind == AstKind::Ref) edges[owner].push_back({n->ref, n->pos});
            auto sub = [&](AstNode* c) {
                if (!c->name.empty()) {
                    edges[owner].push_back({c->name, c->namePos});
                    walk(c->name, c);
                } else {
                    walk(owner, c);
                }
            };
            for (auto& c : n->children) sub(c.get());
            for (auto& c : n->cases) sub(c.target.get());
        };
        for (auto& kv : names_) {
            AstNode* n = kv.second.node;
            for (auto& c : n->children)
                if (c->name.empty()) walk(kv.first, c.get());
            for (auto& c : n->cases)
                if (c.target->name.empty()) walk(kv.first, c.target.get());
            if (n->kind == AstKind::Ref) edges[kv.first].push_back({n->ref, n->pos});
            for (auto& c : n->children)
                if (!c->name.empty()) edges[kv.first].push_back({c->name, c->namePos});
            for (auto& c : n->cases)
                if (!c.target->name.empty())
                    edges[kv.first].push_back({c.target->name, c.target->namePos});
        }
        return edges;
    }

    /* A reference to a name from inside its own node makes a cycle. */
    void FindCycles() {
        NameEdges edges = ReferenceEdges();
        /* depth first over the names, with an explicit stack: a chain of
        ** any number of names costs memory, not call depth */
        std::map<std::string, int> color;
        std::vector<std::string> stack;
        std::set<std::string> reported;
        struct Frame {
            const std::vector<std::pair<std::string, Pos>>* out;
            size_t at;
        };
        std::vector<Frame> frames;
        auto enter = [&](const std::string& v) {
            color[v] = 1;
            stack.push_back(v);
            frames.push_back({&edges[v], 0});
        };
        for (const std::string& name : order_) {
            if (color[name] != 0) continue;
            enter(name);
            while (!frames.empty()) {
                Frame& f = frames.back();
                if (f.at == f.out->size()) {
                    color[stack.back()] = 2;
                    stack.pop_back();
                    frames.pop_back();
                    continue;
                }
                const std::pair<std::string, Pos>& e = (*f.out)[f.at++];
                int& c = color[e.first];
                if (c == 1) {
                    if (!reported.count(e.first)) {
                        std::string path;
                        auto it = std::find(stack.begin(), stack.end(), e.first);
                        for (; it != stack.end(); ++it) path += *it + " -> ";
                        path += e.first;
                        reported.insert(e.first);
                        Error(e.second, "cycle: '" + e.first + "' contains itself (" + path + ")");
                    }
                } else if (c == 0) {
                    enter(e.first);
                }
            }
        }
    }

    /* ---- layout ---- */

    /* Lays out the queued work, each node's body before the next sibling's,
    ** as a depth-first walk would, but with the stack in tasks_ so that no
    ** chain of names, however long, deepens the call stack. */
    void Drain() {
        while (!tasks_.empty()) {
            Task t = std::move(tasks_.back());
            tasks_.pop_back();
            if (t.isChild)
                PlaceChild(t.node, t.slot);
            else
                CaseTarget(t.node, t.caseIndex, t.caseSlots);
        }
    }

    void QueueChild(AstNode* n, uint32_t slot) { tasks_.push_back({n, slot, true, 0, {}}); }

    /* A node in a child position: placed in slot, or a copy of a name. */
    void PlaceChild(AstNode* n, uint32_t slot) {
        if (n->kind == AstKind::Ref) {
            if (!names_.count(n->ref)) return;
            NameInfo& ni = names_[n->ref];
            if (ni.slot < 0 && ni.isDef) {
                Place(ni.node, slot);
            } else {
                copies_.push_back({slot, n->ref, n->pos});
                Origin(slot, n->pos, n->ref); /* a copy: where '@name' was written */
            }
            return;
        }
        Place(n, slot);
    }

    /* Fills slot with node n and reserves its block; the block's members
    ** are queued, to be laid out in order after this returns. */
    void Place(AstNode* n, uint32_t slot) {
        Origin(slot, n->pos);
        if (!n->name.empty()) names_[n->name].slot = slot;
        auto def = defOf_.find(n);
        if (def != defOf_.end()) def->second->slot = slot;
        switch (n->kind) {
        case AstKind::Leaf: b_.nodes[slot] = Leaf(n); break;
        case AstKind::Sequence:
        case AstKind::GuardedList:
        case AstKind::Guard: {
            const uint32_t kind = n->kind == AstKind::Sequence      ? NODE_SEQUENCE
                                  : n->kind == AstKind::GuardedList ? NODE_GUARDED_LIST
                                                                    : NODE_GUARD;
            const char* what = n->kind == AstKind::Sequence      ? "a sequence"
                               : n->kind == AstKind::GuardedList ? "a guarded list"
                                                                 : "a guard";
            const uint32_t count = static_cast<uint32_t>(n->children.size());
            if (count == 0) Error(n->pos, std::string(what) + " needs at least one node");
            if (count > 0xFFFF) Error(n->pos, std::string(what) + " holds more than 65535 nodes");
            const uint32_t first = count ? Alloc(count) : 0;
            b_.nodes[slot] = MakeNode(kind, first, kind == NODE_SEQUENCE ? 0 : n->tag, count);
            for (uint32_t i = count; i-- > 0;) QueueChild(n->children[i].get(), first + i);
            break;
        }
        case AstKind::Switch: Switch(n, slot); break;
        case AstKind::Ref: break; /* handled by the callers */
        }
    }

    /* A node reaches its pool run through a 24-bit index: a run that
    ** starts further on could not be found by the library. */
    void PoolFull(uint32_t at, const char* pool, Pos pos) {
        if (at <= 0xFFFFFF) return;
        if (!poolFull_)
            Error(pos, std::string("the ") + pool +
                           " is full: a value cannot start beyond position 16777215");
        poolFull_ = true;
    }
    bool poolFull_ = false;

    /* Where number i stands and how the author wrote it ("-0x10", not
    ** -16), for messages: the parser keeps both for the numbers that do
    ** not fit. */
    static const AstNumberAt* Misfit(const AstNode* n, size_t i) {
        if (n->misfits)
            for (const AstNumberAt& m : *n->misfits)
                if (m.index == i) return &m;
        return nullptr;
    }
    static Pos NumberPos(const AstNode* n, size_t i) {
        const AstNumberAt* m = Misfit(n, i);
        return m ? m->pos : n->pos;
    }
    static std::string NumberText(const AstNode* n, size_t i) {
        const AstNumberAt* m = Misfit(n, i);
        return m ? EchoText(m->text) : std::to_string(n->numbers[i]);
    }

    /* The kind of a numeric leaf: its own, or the narrowest that holds every
    ** number; 0, with the error, when a number does not fit. */
    uint32_t NumericKind(const AstNode* n) {
        const uint32_t kind = n->leafKind != 0 ? n->leafKind : NarrowestKind(n->numbers);
        const uint32_t tested = kind != 0 ? kind : NODE_INT32;
        for (size_t i = 0; i < n->numbers.size(); ++i) {
            if (FitsKind(tested, n->numbers[i])) continue;
            static const char* ranges[] = {
                "",       "",        "-2147483648..2147483647", "-128..127", "-32768..32767",
                "0..255", "0..65535"};
            Error(NumberPos(n, i),
                  "value " + NumberText(n, i) + " is out of range for " +
                      (kind != 0 ? std::string(LeafKindName(kind)) + " (" + ranges[kind] + ")"
                                 : std::string("any numeric kind (") + ranges[NODE_INT32] + ")"));
            return 0;
        }
        return kind;
    }

    /* The numbers added to the pool of their kind: where they start. */
    uint32_t StoreNumbers(const AstNode* n, uint32_t kind, Pos pos) {
        uint32_t at = 0;
        if (kind == NODE_INT8 || kind == NODE_UINT8) {
            std::vector<uint8_t> run;
            for (int64_t v : n->numbers) run.push_back(static_cast<uint8_t>(v));
            at = bytes_.Add(&b_.bytePool, run);
        } else if (kind == NODE_INT16 || kind == NODE_UINT16) {
            std::vector<uint16_t> run;
            for (int64_t v : n->numbers) run.push_back(static_cast<uint16_t>(v));
            at = int16s_.Add(&b_.int16Pool, run);
        } else {
            std::vector<int32_t> run;
            for (int64_t v : n->numbers) run.push_back(static_cast<int32_t>(v));
            at = int32s_.Add(&b_.int32Pool, run);
        }
        PoolFull(at,
                 kind == NODE_INT8 || kind == NODE_UINT8 ? "BytePool"
                 : kind == NODE_INT32                    ? "Int32Pool"
                                                         : "Int16Pool",
                 pos);
        return at;
    }

    Node Leaf(AstNode* n) {
        uint32_t kind = n->leafKind;
        if (kind == NODE_COMPUTED)
            return MakeNode(NODE_COMPUTED, 0, n->key, static_cast<uint32_t>(n->numbers[0]));
        if (kind == NODE_TEXT || kind == NODE_BYTES) {
            std::vector<uint8_t> run = n->bytes;
            if (kind == NODE_TEXT) run.push_back(0);
            if (run.size() > 0xFFFF) Error(n->pos, "a value holds at most 65535 bytes");
            const uint32_t at = bytes_.Add(&b_.bytePool, run);
            PoolFull(at, "BytePool", n->pos);
            return MakeNode(kind, at, n->key, static_cast<uint32_t>(run.size()));
        }
        kind = NumericKind(n);
        if (kind == 0) return Node{0, 0};
        const uint32_t count = static_cast<uint32_t>(n->numbers.size());
        if (count > 0xFFFF) Error(n->pos, "a value holds at most 65535 numbers");
        return MakeNode(kind, StoreNumbers(n, kind, n->pos), n->key, count);
    }

    /* Switch n in slot: the switch node (a mask switch's mask node after
    ** it), its block of case nodes, the label nodes after that block; the
    ** targets are queued, each to be laid out in full before the next. */
    void Switch(AstNode* n, uint32_t slot) {
        uint32_t labelCount = 0;
        const uint32_t caseCount = CountCases(n, &labelCount);
        const uint32_t first = SwitchNodes(n, slot, caseCount);
        std::vector<std::vector<uint32_t>> caseSlots = CaseNodes(n, first);
        if (labelCount) LabelNodes(n, caseSlots, labelCount);
        for (size_t ci = n->cases.size(); ci-- > 0;)
            tasks_.push_back({n, 0, false, ci, std::move(caseSlots[ci])});
    }

    /* The case nodes of switch n, one per item and one per default, and how
    ** many of them are string cases; errors on the cases it cannot take. */
    uint32_t CountCases(AstNode* n, uint32_t* labelCount) {
        const bool isString = n->switchKind == NODE_STRING_SWITCH;
        uint32_t caseCount = 0;
        for (size_t ci = 0; ci < n->cases.size(); ++ci) {
            AstCase& c = n->cases[ci];
            if (c.isDefault) {
                ++caseCount;
                if (ci + 1 != n->cases.size())
                    Error(c.pos, "'default' must be the last case of its switch");
                continue;
            }
            for (CaseItem& it : c.items) {
                ++caseCount;
                if (isString && it.type != CaseItem::Label)
                    Error(it.pos, "a string switch takes labels in double quotes");
                if (!isString && it.type == CaseItem::Label)
                    Error(it.pos, "only a string switch ('switch sN') takes labels");
                if (it.type == CaseItem::Label) ++*labelCount;
                if (it.type == CaseItem::Range && isString)
                    Error(it.pos, "ranges are for integer switches");
            }
        }
        if (caseCount == 0) Error(n->pos, "a switch needs at least one case");
        if (n->switchKind == NODE_LOCALE_SWITCH && n->tag != LOCALE_SELECTOR_COUNTRY)
            Error(n->pos, Fmt("a locale switch takes the selector 0x%04X (the user's country code)",
                              static_cast<uint32_t>(LOCALE_SELECTOR_COUNTRY)));
        if (caseCount > 0xFFFF) Error(n->pos, "a switch holds at most 65535 cases");
        return caseCount;
    }

    /* The switch node in slot, a mask switch's mask node, and the block of
    ** caseCount case nodes reserved: the number of the first case. */
    uint32_t SwitchNodes(AstNode* n, uint32_t slot, uint32_t caseCount) {
        uint32_t maskSlot = 0;
        if (n->switchKind == NODE_MASK_SWITCH) maskSlot = Alloc(1);
        const uint32_t first = caseCount ? Alloc(caseCount) : 0;
        if (n->switchKind == NODE_MASK_SWITCH) {
            Origin(maskSlot, n->pos);
            b_.nodes[maskSlot] = MakeNodeWide(NODE_MASK, first, n->mask);
            b_.nodes[slot] = MakeNode(NODE_MASK_SWITCH, maskSlot, n->tag, caseCount);
        } else {
            b_.nodes[slot] = MakeNode(n->switchKind, first, n->tag, caseCount);
        }
        return first;
    }

    /* The case nodes from first, in order, their targets still to come (a
    ** range case's pair goes to the Int32Pool): the slots of each case. */
    std::vector<std::vector<uint32_t>> CaseNodes(AstNode* n, uint32_t first) {
        std::vector<std::vector<uint32_t>> caseSlots(n->cases.size());
        uint32_t at = first;
        for (size_t ci = 0; ci < n->cases.size(); ++ci) {
            AstCase& c = n->cases[ci];
            if (c.isDefault) {
                Origin(at, c.pos);
                b_.nodes[at] = MakeNodeWide(NODE_DEFAULT, 0, 0);
                caseSlots[ci].push_back(at++);
                continue;
            }
            for (CaseItem& it : c.items) {
                Origin(at, it.pos);
                b_.nodes[at] = CaseNode(it);
                caseSlots[ci].push_back(at++);
            }
        }
        return caseSlots;
    }

    Node CaseNode(const CaseItem& it) {
        if (it.type == CaseItem::Label)
            return MakeNodeWide(NODE_STRING_CASE, 0, 0); /* label later */
        if (it.type == CaseItem::Value) {
            if (it.value < INT32_MIN || it.value > UINT32_MAX)
                Error(it.pos, "case value " +
                                  (it.text.empty() ? std::to_string(it.value) : EchoText(it.text)) +
                                  " is out of range (32 bits)");
            return MakeNodeWide(NODE_CASE, 0, static_cast<uint32_t>(it.value));
        }
        if (!FitsKind(NODE_INT32, it.value) || !FitsKind(NODE_INT32, it.high))
            Error(it.pos, "range bounds are signed 32-bit numbers (-2147483648..2147483647)");
        else if (it.value > it.high)
            Error(it.pos, "the range's low bound is above its high bound");
        const uint32_t pair =
            int32s_.Add(&b_.int32Pool, std::vector<int32_t>{static_cast<int32_t>(it.value),
                                                            static_cast<int32_t>(it.high)});
        return MakeNodeWide(NODE_RANGE_CASE, 0, pair);
    }

    /* The label nodes after the case block, in case order, each naming its
    ** run in the StringPool; each string case names its label node. */
    void LabelNodes(AstNode* n, const std::vector<std::vector<uint32_t>>& caseSlots,
                    uint32_t labelCount) {
        const uint32_t label = Alloc(labelCount);
        uint32_t k = 0;
        for (size_t ci = 0; ci < n->cases.size(); ++ci) {
            if (n->cases[ci].isDefault) continue;
            for (size_t ii = 0; ii < n->cases[ci].items.size(); ++ii) {
                const CaseItem& it = n->cases[ci].items[ii];
                if (it.type != CaseItem::Label) continue;
                if (it.label.size() > 0xFFFF) Error(it.pos, "a label holds at most 65535 bytes");
                Origin(label + k, it.pos);
                const uint32_t off = AddLabelRun(&b_.stringPool, &labels_, it.label);
                PoolFull(off, "StringPool", it.pos);
                b_.nodes[label + k] =
                    MakeNode(NODE_BYTES, off, 0, static_cast<uint32_t>(it.label.size()));
                b_.nodes[caseSlots[ci][ii]].info = label + k;
                ++k;
            }
        }
    }

    /* Case ci of switch n: its target laid out here, or the named node. */
    void CaseTarget(AstNode* n, size_t ci, const std::vector<uint32_t>& caseSlots) {
        AstNode* t = n->cases[ci].target.get();
        uint32_t target = 0;
        if (t->kind == AstKind::Ref) {
            if (!names_.count(t->ref)) return;
            NameInfo& ni = names_[t->ref];
            if (ni.slot < 0 && ni.isDef) {
                target = Alloc(1);
                Place(ni.node, target);
            } else if (ni.slot < 0) {
                targets_.push_back({caseSlots, t->ref});
                return;
            } else {
                target = static_cast<uint32_t>(ni.slot);
            }
        } else {
            target = Alloc(1);
            Place(t, target);
        }
        for (uint32_t cs : caseSlots) b_.nodes[cs].ref |= target;
    }

    /* Resolves forward case targets and the copies of named nodes. */
    bool Patch() {
        for (PendingTarget& p : targets_) {
            int64_t s = names_[p.name].slot;
            if (s < 0) continue;
            for (uint32_t cs : p.caseSlots) b_.nodes[cs].ref |= static_cast<uint32_t>(s);
        }
        std::map<uint32_t, const PendingCopy*> bySlot;
        for (const PendingCopy& c : copies_) bySlot[c.slot] = &c;
        /* A copy may copy a slot that is itself a copy: each chain is
        ** followed to its end and filled from there backwards. */
        std::set<uint32_t> done;
        std::vector<uint32_t> chain;
        for (const PendingCopy& c : copies_) {
            chain.clear();
            uint32_t cur = c.slot;
            for (;;) {
                auto it = bySlot.find(cur);
                if (it == bySlot.end() || done.count(cur)) break;
                if (chain.size() > copies_.size()) {
                    Error(it->second->pos,
                          "cycle: '@" + EchoText(it->second->name) + "' copies itself");
                    return false;
                }
                auto named = names_.find(it->second->name);
                if (named == names_.end() || named->second.slot < 0) break;
                chain.push_back(cur);
                cur = static_cast<uint32_t>(named->second.slot);
            }
            for (size_t i = chain.size(); i-- > 0;) {
                b_.nodes[chain[i]] = b_.nodes[i + 1 < chain.size() ? chain[i + 1] : cur];
                done.insert(chain[i]);
            }
        }
        return true;
    }

    void Directory(AstDescription& d) {
        std::map<uint32_t, std::pair<uint32_t, Pos>> dir;
        auto add = [&](const KeyAt& k, uint32_t node) {
            auto it = dir.find(k.key);
            if (it != dir.end()) {
                Error(k.pos, Fmt("duplicate key 0x%04X (first given at %s)", k.key,
                                 Where(it->second.second, k.pos).c_str()));
                return;
            }
            dir[k.key] = {node, k.pos};
        };
        for (size_t i = 0; i < d.roots.size(); ++i)
            for (const KeyAt& k : d.roots[i].keys) add(k, static_cast<uint32_t>(i + 1));
        for (const AstKeyEntry& e : d.keys) {
            if (!e.top && !names_.count(e.name)) continue;
            add(e.key, e.top ? 0 : static_cast<uint32_t>(names_[e.name].slot));
        }
        for (auto& kv : dir) {
            b_.directoryKeys.push_back(static_cast<uint16_t>(kv.first));
            b_.directoryNodes.push_back(kv.second.first);
        }
    }

    void Composites(AstDescription& d) {
        std::map<uint32_t, Pos> seen;
        for (const AstComposite& c : d.composites) {
            if (seen.count(c.key.key)) {
                Error(c.key.pos, Fmt("duplicate composite key 0x%04X (first given at %s)",
                                     c.key.key, Where(seen[c.key.key], c.key.pos).c_str()));
                continue;
            }
            seen[c.key.key] = c.key.pos;
            std::vector<uint32_t> parts;
            for (auto& p : c.parts) {
                const bool top = p.first.empty();
                if (!top && (!names_.count(p.first) || names_[p.first].slot < 0)) continue;
                const uint32_t node = top ? 0 : static_cast<uint32_t>(names_[p.first].slot);
                if (!partial_ && !HoldsLeafOfKey(b_.Image(), node, DRV_KEY_COMMAND_PART))
                    Error(p.second, "composite part '" + (top ? "top" : "@" + p.first) +
                                        "' holds no leaf of key " +
                                        Fmt("0x%04X", DRV_KEY_COMMAND_PART) + " (the command key)");
                parts.push_back(node);
            }
            b_.AddComposite(static_cast<uint16_t>(c.key.key), parts);
        }
    }

    void Options(AstDescription& d) {
        std::map<uint32_t, Pos> seen;
        for (const AstOptions& o : d.options) {
            if (seen.count(o.category)) {
                Error(o.pos, "duplicate option category " + std::to_string(o.category) +
                                 " (first given at " + Where(seen[o.category], o.pos) + ")");
                continue;
            }
            seen[o.category] = o.pos;
            if (o.items.empty()) Error(o.pos, "an option category needs at least one item");
            std::vector<std::pair<uint16_t, uint32_t>> items;
            for (auto& it : o.items) items.push_back({static_cast<uint16_t>(it.first), it.second});
            b_.AddOptionCategory(static_cast<uint16_t>(o.category), items);
        }
    }

    void ParameterSets(AstDescription& d) {
        for (const AstSelector& s : d.selectors) {
            b_.AddParameterSetSelector(
                static_cast<int16_t>(s.fields[0]), static_cast<int16_t>(s.fields[1]),
                static_cast<int16_t>(s.fields[2]), static_cast<int16_t>(s.fields[3]),
                static_cast<int16_t>(s.fields[4]), static_cast<uint16_t>(s.fields[5]),
                static_cast<uint16_t>(s.fields[6]), static_cast<uint16_t>(s.fields[7]),
                static_cast<uint16_t>(s.fields[8]));
        }
        std::vector<uint8_t>* tables[4] = {&b_.parameterSetPartA, &b_.parameterSetPartB,
                                           &b_.parameterSetPartC, &b_.parameterSetPartD};
        for (int k = 0; k < 4; ++k)
            for (auto& rec : d.parts[k])
                tables[k]->insert(tables[k]->end(), rec.second.begin(), rec.second.end());
        /* record numbers, reported where the row was written */
        const size_t counts[4] = {d.parts[0].size(), d.parts[1].size(), d.parts[2].size(),
                                  d.parts[3].size()};
        for (const AstSelector& s : d.selectors) {
            for (int k = 0; k < 4; ++k) {
                if (static_cast<size_t>(s.fields[5 + k]) >= counts[k]) {
                    Error(s.pos, std::string("record number ") + std::to_string(s.fields[5 + k]) +
                                     " is beyond part " + static_cast<char>('A' + k) + " (" +
                                     std::to_string(counts[k]) + " records)");
                }
            }
        }
    }
};

} // namespace
} // namespace dsl

bool CompileDescription(const std::string& text, const std::string& fileName, CompiledImage* out,
                        std::vector<Diagnostic>* diags, const IncludeReader& readInclude,
                        const std::string& topIdentity) {
    const size_t before = diags->size();
    out->tables = ImageBuilder();
    out->names.clear();
    out->origins.clear();
    out->keySymbols.clear();
    out->paramSymbols.clear();
    out->mainFile = fileName;
    dsl::AstDescription d;
    dsl::Sources sources(fileName, text, readInclude, topIdentity);
    dsl::DiagnosticList list(diags, fileName);
    const bool parsed = dsl::Parse(text, fileName, &d, &list, &sources);
    dsl::Compiler c(fileName, out, &list, !parsed, &sources);
    bool ok = c.Run(d) && list.Errors() == 0;
    /* the same search indexes as the emitted tables, so that the tools walk
    ** an image compiled in memory as fast as the library walks its own */
    if (ok) out->tables.BuildIndexes();
    for (const dsl::AstKeySymbol& k : d.keySymbols)
        out->keySymbols.push_back(
            {static_cast<uint16_t>(k.key), k.name, k.description, k.unit, fileName, k.pos.line});
    for (const dsl::AstParamSymbol& p : d.paramSymbols)
        out->paramSymbols.push_back(
            {p.isString, p.index, p.name, p.description, fileName, p.pos.line});
    if (ok) dsl::Warn(d, *out, fileName, &list);
    if (ok) dsl::WarnLists(d, *out, fileName, &list);
    if (ok) dsl::WarnExcludedCases(d, *out, fileName, &list);
    if (ok) dsl::WarnComputedParams(d, *out, fileName, &list);
    list.Close();
    /* in the order of the text; problems of the whole image last; then each
    ** in its own file, at its own line */
    dsl::OrderDiagnostics(diags, before);
    sources.Resolve(diags, before, out);
    return ok;
}

} // namespace zel
