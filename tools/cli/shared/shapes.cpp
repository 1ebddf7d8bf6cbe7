/*
** shapes.cpp - the shape of an answer (numbers, text, bytes, printable
** area, option list, parameter set), learnt from the key's route or from
** the leaf the key resolves to.  Only for showing an answer: the shape
** never changes what is asked or what comes back.  An ordinary key's leaf
** is found by the library's own entry sequence, run with a tracer that
** records the leaf its lookup reached.
*/
#include <vector>

#include "tools/cli/shared/cli.h"

#include "computed/computed.h"
#include "tools/cli/shared/step_trace.h"

namespace zel::cli {

using namespace zel;

const char* ShapeName(Shape s) {
    switch (s) {
    case SHAPE_NUMBERS: return "numbers";
    case SHAPE_TEXT: return "text";
    case SHAPE_BYTES: return "bytes";
    case SHAPE_AREA: return "printable area";
    case SHAPE_OPTION_LIST: return "option list";
    case SHAPE_PARAMETER_SET: return "parameter set";
    default: return "unknown";
    }
}

Shape ShapeOfLeaf(Node leaf) {
    switch (NodeKindOf(leaf)) {
    case NODE_BYTES: return SHAPE_BYTES;
    case NODE_INT32:
    case NODE_INT8:
    case NODE_INT16:
    case NODE_UINT8:
    case NODE_UINT16: return SHAPE_NUMBERS;
    case NODE_TEXT: return SHAPE_TEXT;
    case NODE_COMPUTED:
        switch (NodeCount(leaf)) {
        case COMPUTED_PAGE_FORMAT_COMMAND:
        case COMPUTED_CLOCK_COMMAND: return SHAPE_BYTES;
        case COMPUTED_CUSTOM_AREA:
        case COMPUTED_PAPER_AREA: return SHAPE_AREA;
        case COMPUTED_PAGE_LENGTH: return SHAPE_NUMBERS;
        default: return SHAPE_UNKNOWN;
        }
    default: return SHAPE_UNKNOWN;
    }
}

Shape ShapeOfAnswer(const Database& db, int family, uint16_t key, Query& query) {
    switch (RouteOf(family, key)) {
    case ROUTE_OPTION_LIST: return SHAPE_OPTION_LIST;
    case ROUTE_COMPOSITE: return SHAPE_BYTES;
    case ROUTE_PARAMETER_SET: return SHAPE_PARAMETER_SET;
    case ROUTE_ORDINARY: break;
    }
    /* A size query through the entry sequence (its working copy, its
    ** printer), which walks to the leaf whatever the buffer. */
    const DataBaseQuery q = query.Record();
    LeafRecorder tracer;
    DWORD needed = 0;
    AccessTraced(db, family, key, &q, 0, nullptr, &needed, tracer);
    return tracer.leaf >= 0 ? ShapeOfLeaf(tracer.leafNode) : SHAPE_UNKNOWN;
}

} // namespace zel::cli
