/*
** steps.cpp - the library's instances of the engine's steps: the walk,
** EvaluateNode and ResolveKey of evaluate_walk.h, each compiled here once
** with NoTrace, whose hooks are empty and compile away; and BytesEqual.
*/
#include "engine/evaluate_walk.h"

namespace zel {

template int32_t WalkNodes<NoTrace>(const DataBaseImage*, DWORD, const DataBaseQuery*, Node,
                                    LeafNode*, NoTrace&);
template int32_t EvaluateNode<NoTrace>(const DataBaseImage*, DWORD, const DataBaseQuery*, Node,
                                       LeafNode*, NoTrace&);
template int32_t ResolveKey<NoTrace>(const DataBaseImage*, DWORD, const DataBaseQuery*, LeafNode*,
                                     NoTrace&);

int32_t EvaluateNode(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery, Node node,
                     LeafNode* pLeaf) {
    NoTrace trace;
    return EvaluateNode(img, dwKey, pQuery, node, pLeaf, trace);
}

int32_t ResolveKey(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                   LeafNode* pLeaf) {
    NoTrace trace;
    return ResolveKey(img, dwKey, pQuery, pLeaf, trace);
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
