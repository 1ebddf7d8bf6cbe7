/*
** steps.cpp - the library's instances of the engine's steps: the walk and
** the two ways into it of evaluate_walk.h (EvaluateRoot, EvaluateRootNode),
** each compiled here once with NoTrace, whose hooks are empty and compile
** away; EvaluateNode; and BytesEqual.  ResolveKey's instance lies in
** lookup.cpp, beside the directory search it inlines.
**
** A step that hands NoTrace down calls these functions (through the
** overloads at the foot of evaluate_walk.h), never a template instance of
** its own, so the library holds one copy of each.
*/
#include "engine/evaluate_walk.h"

namespace zel {

int32_t WalkNodes(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                  LeafNode* pLeaf) {
    NoTrace trace;
    return WalkNodes<NoTrace>(img, dwKey, pQuery, node, pLeaf, trace);
}

int32_t EvaluateRoot(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                     uint32_t number, LeafNode* pLeaf) {
    NoTrace trace;
    return EvaluateRoot<NoTrace>(img, dwKey, pQuery, number, pLeaf, trace);
}

int32_t EvaluateRootNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                         uint32_t number, Node node, LeafNode* pLeaf) {
    NoTrace trace;
    return EvaluateRootNode<NoTrace>(img, dwKey, pQuery, number, node, pLeaf, trace);
}

/* A node that need not lie in the table: its number only names it to a
** tracer, and the library's has none. */
int32_t EvaluateNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                     LeafNode* pLeaf) {
    return EvaluateRootNode(img, dwKey, pQuery, 0, node, pLeaf);
}

int BytesEqual(const void* a, const void* b, uint16_t length) {
    if (a == nullptr || b == nullptr) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(a);
    const uint8_t* q = static_cast<const uint8_t*>(b);
    for (uint16_t i = 0; i < length; i++)
        if (p[i] != q[i]) return 0;
    return 1;
}

} // namespace zel
