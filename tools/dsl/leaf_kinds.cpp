/*
** leaf_kinds.cpp - the kinds of leaves: their names in the language and
** the numbers each holds.
*/
#include "tools/dsl/ast.h"

namespace zel {
namespace dsl {

// Tries the kinds from narrowest to widest and returns the first that holds every number, or 0
// when none does; an empty list yields NODE_INT8. For {-1, 200}, int8 fails on 200, uint8 fails on
// -1, and int16 is chosen.
uint32_t NarrowestKind(const std::vector<int64_t>& numbers) {
    static const uint32_t order[5] = {NODE_INT8, NODE_UINT8, NODE_INT16, NODE_UINT16, NODE_INT32};
    for (uint32_t k : order) {
        bool all = true;
        for (int64_t v : numbers) all = all && FitsKind(k, v);
        if (all) return k;
    }
    return 0;
}

bool FitsKind(uint32_t kind, int64_t v) {
    switch (kind) {
    case NODE_INT8: return v >= -128 && v <= 127;
    case NODE_UINT8: return v >= 0 && v <= 255;
    case NODE_INT16: return v >= -32768 && v <= 32767;
    case NODE_UINT16: return v >= 0 && v <= 65535;
    case NODE_INT32: return v >= INT32_MIN && v <= INT32_MAX;
    default: return false;
    }
}

const char* LeafKindName(uint32_t kind) {
    return IsLeafKind(kind) ? NodeKindSpelling(kind) : nullptr;
}

uint32_t LeafKindFromName(const std::string& name) {
    // Scans every kind from 1 and returns the first leaf kind spelled as name, or 0 when none
    // matches.
    for (uint32_t k = 1; k <= NODE_KIND_LAST; ++k) {
        const char* n = LeafKindName(k);
        if (n && name == n) return k;
    }
    return 0;
}

} // namespace dsl

std::string NodeKindName(uint32_t kind) {
    const char* spelling = NodeKindSpelling(kind);
    // A kind with no spelling still gets a name, for example "kind 42".
    return spelling ? std::string(spelling) : "kind " + std::to_string(kind);
}

} // namespace zel
