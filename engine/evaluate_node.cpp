/*
** evaluate_node.cpp - EvaluateNode, the library's instance of the evaluator
** of evaluate_walk.h, and BytesEqual.
**
** The library walks with a tracer whose hooks are empty: it has internal
** linkage, so the compiler removes every hook and the tracer argument, and
** the walk costs what an evaluator without hooks would.  It searches the
** image's indexed blocks instead of scanning them.
*/
#include "engine/evaluate_walk.h"

namespace zel {

int BytesEqual(const void* a, const void* b, uint16_t length) {
    if (a == nullptr || b == nullptr) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(a);
    const uint8_t* q = static_cast<const uint8_t*>(b);
    for (uint16_t i = 0; i < length; i++)
        if (p[i] != q[i]) return 0;
    return 1;
}

namespace {

typedef EvaluateNoTrace NoTrace;

} // namespace

int32_t EvaluateNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                     LeafNode* pLeaf) {
    NoTrace trace;
    return Walk(img, dwKey, pQuery, node, pLeaf, trace);
}

} // namespace zel
