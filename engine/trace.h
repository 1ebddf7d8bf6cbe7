/*
** trace.h - the tracer of the library's steps: the hooks of
** trace_hooks.def, expanded twice.
**
** NoTrace is the library's tracer: every hook an empty inline function, so
** the library's instance of each step (the one compiled into the library)
** costs what a step without hooks would.  StepTracer is the tools' recording
** base: the same hooks, virtual and empty; a tool's tracer overrides those
** it records.  The tools run one instance of the steps with it
** (AccessTraced, api/query.h).  Both take every branch the same way: a
** tracer only observes.
*/
#ifndef ZELDB_ENGINE_TRACE_H
#define ZELDB_ENGINE_TRACE_H

#include "engine/image.h"

namespace zel {

struct NoTrace {
#define TRACE_HOOK(name, types, names, reports) \
    void name types {}
#include "engine/trace_hooks.def"
};

class StepTracer {
public:
    virtual ~StepTracer() = default;
#define TRACE_HOOK(name, types, names, reports) \
    virtual void name types {}
#include "engine/trace_hooks.def"
};

} // namespace zel

#endif /* ZELDB_ENGINE_TRACE_H */
