/*
** step_trace.h - the library's own steps run with a tracer that records
** them: zel::StepTracer (engine/trace.h), the one recording base, whose
** hooks (engine/trace_hooks.def) are virtual and empty; a tool's tracer
** overrides those it records.  The steps take the library's branches
** whatever the tracer, searches included: a tracer can only observe, and
** the answers are the library's.
**
** LeafRecorder is the one recorder of leaves: the leaf each walk answered
** with, and each part of a composite as the handler evaluated, sized and
** copied it.  `diff`, the answers' shapes and the report record through it.
*/
#ifndef ZELDB_TOOLS_CLI_STEP_TRACE_H
#define ZELDB_TOOLS_CLI_STEP_TRACE_H

#include <functional>
#include <vector>

#include "api/query.h"
#include "tools/cli/shared/cli.h"

namespace zel::cli {

using zel::StepTracer;

/* One call of the entry sequence on the database's image, with a tracer: a
** family's key as its exported function answers it, an internal key
** (FAMILY_INTERNAL) looked up and read with the same working copy and
** printer. */
inline int32_t AccessTraced(const Database& db, int family, DWORD key, const DataBaseQuery* q,
                            DWORD cbBuf, void* pBuf, DWORD* pcbNeeded, StepTracer& trace) {
    return zel::AccessTraced(db.img, family, key, q, cbBuf, pBuf, pcbNeeded, trace);
}

/* Ask's size negotiation over any one call (database.cpp). */
using AccessCall = std::function<int32_t(const DataBaseQuery*, DWORD, void*, DWORD*)>;
Answer AskThrough(const AccessCall& call, Query& query, int64_t buffer);

/* Ask with a tracer: every call it makes runs the library's steps with it.
** The answer's shape is left SHAPE_UNKNOWN. */
Answer AskTraced(const Database& db, int family, uint16_t key, Query& query, StepTracer& trace,
                 int64_t buffer = -1);

/* One part of a composite as the handler took it: its result, the leaf its
** walk answered with (a node number, -1 for none) and its bytes. */
struct PartRecord {
    int32_t rc = DBR_NOT_FOUND;
    int64_t leaf = -1;
    std::vector<uint8_t> bytes;
    bool operator==(const PartRecord& o) const { return rc == o.rc && bytes == o.bytes; }
};

/* Records the leaf the outermost walk of a call answered with (the last
** such walk's; -1 when it answered no leaf) and, for a composite, every
** part.  A tracer that records more derives from it and calls its Enter,
** Leave and composite hooks from its own. */
class LeafRecorder : public StepTracer {
public:
    int64_t leaf = -1; /* node number */
    Node leafNode{};
    std::vector<PartRecord> parts;

    void Enter(uint32_t number, Node n) override { open_.push_back({number, n}); }
    void Leave(int32_t rc) override;
    void OutsideTable(uint32_t) override { leaf = -1; }
    void CompositeRow(int32_t, uint32_t, uint32_t) override { parts.clear(); }
    void PartLeaf(uint32_t l, int32_t rc, const LeafNode&) override;
    void PartSize(uint32_t l, int32_t rc, DWORD) override;
    void PartBytes(uint32_t l, int32_t rc, const uint8_t* bytes, DWORD size) override;

    /* Whether the handler evaluated every part of the composite. */
    bool AllPartsEvaluated() const { return parts.empty() || parts.back().rc == DBR_OK; }

protected:
    /* The node entered last and still open, or null. */
    const Node* OpenNode() const { return open_.empty() ? nullptr : &open_.back().second; }

private:
    std::vector<std::pair<uint32_t, Node>> open_;
    int64_t walkLeaf_ = -1;
    Node walkNode_{};
};

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_STEP_TRACE_H */
