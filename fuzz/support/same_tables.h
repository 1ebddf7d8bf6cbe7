/*
** same_tables.h - whether two built images hold the same tables, element
** for element, over every table of engine/image_tables.def; the first table
** that differs is named.
*/
#ifndef ZELDB_FUZZ_SAME_TABLES_H
#define ZELDB_FUZZ_SAME_TABLES_H

#include <cstdio>
#include <string>

#include "tools/builder/image_builder.h"

namespace zel {
namespace fuzz {

inline std::string NodeDifference(const ImageBuilder& a, const ImageBuilder& b) {
    char line[160];
    for (size_t i = 0; i < a.nodes.size() && i < b.nodes.size(); i++) {
        if (a.nodes[i].ref != b.nodes[i].ref || a.nodes[i].info != b.nodes[i].info) {
            std::snprintf(line, sizeof line, "node %zu: %08X %08X, then %08X %08X", i,
                          a.nodes[i].ref, a.nodes[i].info, b.nodes[i].ref, b.nodes[i].info);
            return line;
        }
    }
    std::snprintf(line, sizeof line, "%zu nodes, then %zu", a.nodes.size(), b.nodes.size());
    return line;
}

inline bool SameElements(const std::vector<Node>& a, const std::vector<Node>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].ref != b[i].ref || a[i].info != b[i].info) return false;
    return true;
}
template <class Table>
bool SameElements(const Table& a, const Table& b) {
    return a == b;
}

/* The first table (engine/image_tables.def) that differs, by its field name
** ("nodes", "directoryKeys", ...), or null. */
inline const char* FirstDifferentTable(const ImageBuilder& a, const ImageBuilder& b) {
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex) \
    if (!SameElements(a.field, b.field)) return #field;
#include "engine/image_tables.def"
    return nullptr;
}

} // namespace fuzz
} // namespace zel

#endif
