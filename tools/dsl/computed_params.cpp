/*
** computed_params.cpp - computed leaves that a query can reach with fewer
** integer parameters than their builder reads.
**
** A computed leaf's builder answers DBR_NO_PARAM unless the query carries
** more integer parameters than the highest it reads (computed.h:
** ComputedParamsNeeded).  What a description says of the count a query
** carries when it reaches a leaf:
**   - every switch on its way reads its parameter, and so does a guarded
**     list from its first guard on, so a query that reaches the leaf
**     carries one more parameter than the highest of these;
**   - its `param` declarations name the parameters its callers set, so
**     callers pass one more than the highest declared.
** A leaf for which the larger of the two falls short of its builder's need
** is reported, at the leaf, with a note at the test that bounds the count.
** Walked from the roots of the leaf's key and, for the command pieces, from
** the composite parts: a leaf shared by several ways counts its weakest.
** Keys an option list reads per item are left out: the handler reads them
** from a record of its own, which carries every parameter a builder reads.
*/
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "computed/computed.h"
#include "drv/drv.h"
#include "tools/dsl/ast.h"
#include "tools/dsl/text_report.h"

namespace zel {
namespace dsl {

namespace {

const uint32_t kNoCause = UINT32_MAX;

/* The count a walk has proved, and the test that proved it. */
struct Bound {
    uint32_t count = 0;
    uint32_t cause = kNoCause;
};

class ComputedParamWarner : TextReport {
public:
    ComputedParamWarner(const AstDescription& d, const CompiledImage& ci, const std::string& file,
                        DiagnosticList* diags)
        : TextReport(d, ci, file, diags) {
        for (const AstParamSymbol& p : d.paramSymbols)
            if (!p.isString && p.index + 1 > declared_) declared_ = p.index + 1;
    }

    void Run() {
        std::set<uint32_t> keys; /* keys with a computed leaf that may fall short */
        for (uint32_t n = 0; n < img_.nodeCount; ++n) {
            const Node node = img_.nodes[n];
            if (NodeKindOf(node) == NODE_COMPUTED &&
                ComputedParamsNeeded(NodeCount(node)) > declared_)
                keys.insert(NodeTag(node));
        }
        for (uint32_t key : keys) {
            if (ReadPerItem(key)) continue;
            best_.clear();
            for (uint32_t i = 0; i < img_.directoryCount; ++i)
                if (img_.directoryKeys[i] == key) Walk(img_.directoryNodes[i]);
            if (key == DRV_KEY_COMMAND_PART)
                for (uint32_t i = 0; i < img_.compositePartCount; ++i) Walk(img_.compositeParts[i]);
            for (const auto& b : best_) Check(b.first, b.second);
        }
    }

private:
    static bool ReadPerItem(uint32_t key) {
        uint32_t rows = 0;
        const OptionListRow* row = OptionListRows(&rows);
        for (uint32_t r = 0; r < rows; ++r)
            for (uint16_t k : row[r].itemKeys)
                if (k != 0 && k == key) return true;
        return false;
    }

    /* The weakest bound with which each node is reached; a node is walked
    ** again only when reached with a weaker one. */
    void Walk(uint32_t root) {
        std::vector<std::pair<uint32_t, Bound>> stack{{root, Bound()}};
        while (!stack.empty()) {
            const auto top = stack.back();
            stack.pop_back();
            const uint32_t n = top.first;
            if (n >= img_.nodeCount) continue;
            const auto known = best_.find(n);
            if (known != best_.end() && known->second.count <= top.second.count) continue;
            best_[n] = top.second;
            const Node node = img_.nodes[n];
            const uint32_t kind = NodeKindOf(node);
            if (IsLeafKind(kind)) continue;
            Bound inner = top.second;
            if (kind == NODE_SWITCH || kind == NODE_MASK_SWITCH) Raise(&inner, NodeTag(node), n);
            if (kind != NODE_GUARDED_LIST) {
                ForEachChildNode(&img_, node, [&](uint32_t c) { stack.push_back({c, inner}); });
                continue;
            }
            /* the list's parameter is read at its first guard, and from then on:
            ** inside a guard, that guard is the test that bounds the count */
            const uint32_t first = NodeIndex(node), end = first + NodeCount(node);
            const Bound before = inner;
            for (uint32_t c = first; c < end && c < img_.nodeCount; ++c) {
                Bound member = inner;
                if (NodeKindOf(img_.nodes[c]) == NODE_GUARD) {
                    Raise(&inner, NodeTag(node), c);
                    member = before;
                    Raise(&member, NodeTag(node), c);
                }
                stack.push_back({c, member});
            }
        }
    }

    static void Raise(Bound* b, uint32_t param, uint32_t cause) {
        if (param + 1 <= b->count) return;
        b->count = param + 1;
        b->cause = cause;
    }

    void Check(uint32_t n, const Bound& b) {
        const Node leaf = img_.nodes[n];
        if (NodeKindOf(leaf) != NODE_COMPUTED) return;
        const uint32_t kind = NodeCount(leaf), needed = ComputedParamsNeeded(kind);
        const uint32_t carried = b.count > declared_ ? b.count : declared_;
        if (carried >= needed) return;
        const std::string test =
            b.cause == kNoCause ? std::string("no test on its way reads an integer parameter")
                                : Fmt("the tests on its way read parameters up to %u", b.count - 1);
        const std::string declared = declared_ == 0
                                         ? std::string("no integer parameter is declared")
                                         : Fmt("none above %u is declared", declared_ - 1);
        Diagnose(n, DIAG_WARNING,
                 Fmt("this computed leaf (kind %u) of ", kind) + KeyText(NodeTag(leaf)) +
                     Fmt(" reads integer parameters up to %u, so it answers DBR_NO_PARAM to a "
                         "query with fewer than %u; a query may reach it with %u: ",
                         needed - 1, needed, carried) +
                     test + ", and " + declared +
                     Fmt(" (declare parameter %u with `param`, or test it on the way, to say "
                         "that callers pass it)",
                         needed - 1));
        if (b.cause != kNoCause)
            Diagnose(b.cause, DIAG_NOTE,
                     Fmt("past this test a query is known to carry only %u integer parameters",
                         b.count));
    }

    void Diagnose(uint32_t node, Severity s, const std::string& m) {
        const NodeOrigin* o = node < ci_.origins.size() ? &ci_.origins[node] : nullptr;
        Add(std::string(), o ? o->line : 0, o ? o->column : 0, m, s,
            s == DIAG_WARNING ? WARN_COMPUTED_PARAMS : WARN_NONE);
    }

    uint32_t declared_ = 0;          /* one more than the highest declared integer parameter */
    std::map<uint32_t, Bound> best_; /* node -> the weakest bound it is reached with */
};

} // namespace

void WarnComputedParams(const AstDescription& d, const CompiledImage& img, const std::string& file,
                        DiagnosticList* diags) {
    ComputedParamWarner(d, img, file, diags).Run();
}

} // namespace dsl
} // namespace zel
